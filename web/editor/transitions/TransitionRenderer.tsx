// The editor's preview of a scene transition during playback: two read-only stages,
// the outgoing scene underneath and the incoming one on top, blended by the eased
// progress.

import type { CSSProperties } from 'react'
import type { Asset, CanvasSize, Element, Scene } from '../../model/types'
import { CanvasStage } from '../stage/CanvasStage'
import type { SelectModifiers } from '../stage/stageTypes'
import { easeTransitionProgress } from './transitionProgress'
import type { TransitionState } from './transitionState'
import './transitions.css'

const NO_SELECTION: readonly string[] = []
const ignoreSelect = (_id: string | null, _modifiers: SelectModifiers) => {}
const ignoreUpdate = (_element: Element) => {}

export interface TransitionLayersProps {
  fromScene: Scene
  toScene: Scene
  assets: readonly Asset[]
  fromSceneTimeMs: number
  toSceneTimeMs: number
  /** Eased progress. */
  progress: number
  canvas?: CanvasSize | null
}

function Layer({ scene, assets, timeMs, canvas, style, role }: {
  scene: Scene
  assets: readonly Asset[]
  timeMs: number
  canvas?: CanvasSize | null
  style: CSSProperties
  role: 'from' | 'to'
}) {
  return (
    <div className="transition-layer" data-layer={role} style={style}>
      <CanvasStage
        scene={scene}
        assets={assets}
        selectedElementIds={NO_SELECTION}
        currentTimeMs={timeMs}
        canvas={canvas ?? undefined}
        onSelectElement={ignoreSelect}
        onUpdateElement={ignoreUpdate}
      />
    </div>
  )
}

function TwoLayers(props: TransitionLayersProps & { fromStyle: CSSProperties; toStyle: CSSProperties }) {
  return (
    <>
      <Layer role="from" scene={props.fromScene} assets={props.assets} timeMs={props.fromSceneTimeMs} canvas={props.canvas} style={props.fromStyle} />
      <Layer role="to" scene={props.toScene} assets={props.assets} timeMs={props.toSceneTimeMs} canvas={props.canvas} style={props.toStyle} />
    </>
  )
}

export function FadeTransition(props: TransitionLayersProps) {
  const e = props.progress
  return <TwoLayers {...props} fromStyle={{ opacity: 1 - e }} toStyle={{ opacity: e }} />
}

export function DiffuseTransition(props: TransitionLayersProps) {
  const e = props.progress
  return (
    <TwoLayers
      {...props}
      fromStyle={{ filter: `blur(${e * 20}px)`, opacity: 1 - e }}
      toStyle={{ filter: `blur(${(1 - e) * 20}px)`, opacity: e }}
    />
  )
}

/** Each layer moves by a share of its own size; an unknown direction moves neither. */
export function slideOffsets(direction: string, e: number): { from: string | undefined; to: string | undefined } {
  switch (direction) {
    case 'left':
      return { from: `translateX(${-e * 100}%)`, to: `translateX(${(1 - e) * 100}%)` }
    case 'right':
      return { from: `translateX(${e * 100}%)`, to: `translateX(${-(1 - e) * 100}%)` }
    case 'up':
      return { from: `translateY(${-e * 100}%)`, to: `translateY(${(1 - e) * 100}%)` }
    case 'down':
      return { from: `translateY(${e * 100}%)`, to: `translateY(${-(1 - e) * 100}%)` }
    default:
      return { from: undefined, to: undefined }
  }
}

export function SlideTransition(props: TransitionLayersProps & { direction: string }) {
  const offsets = slideOffsets(props.direction, props.progress)
  return <TwoLayers {...props} fromStyle={{ transform: offsets.from }} toStyle={{ transform: offsets.to }} />
}

export interface TransitionRendererProps {
  transitionState: TransitionState
  assets: readonly Asset[]
  fromSceneTimeMs: number
  toSceneTimeMs: number
  canvas?: CanvasSize | null
}

export function TransitionRenderer({ transitionState, assets, fromSceneTimeMs, toSceneTimeMs, canvas }: TransitionRendererProps) {
  const { fromScene, toScene, transition } = transitionState
  const progress = easeTransitionProgress(transitionState.progress, transition.easing)
  const layers: TransitionLayersProps = { fromScene, toScene, assets, fromSceneTimeMs, toSceneTimeMs, progress, canvas }
  let content = null
  if (transition.type === 'fade') content = <FadeTransition {...layers} />
  else if (transition.type === 'slide') content = <SlideTransition {...layers} direction={transition.direction ?? 'left'} />
  else if (transition.type === 'diffuse') content = <DiffuseTransition {...layers} />
  return (
    <div className="transition-renderer" data-transition={transition.type}>
      {content}
    </div>
  )
}
