// The editor's preview of a scene transition during playback: two read-only stages,
// the outgoing scene underneath and the incoming one on top, blended by the eased
// progress.

import type { CSSProperties } from 'react'
import type { Asset, CanvasSize, Element, Scene } from '../../model/types'
import { CanvasStage } from '../stage/CanvasStage'
import type { SelectModifiers } from '../stage/stageTypes'
import { transitionLayers, type TransitionLayer } from '../../model/drawing'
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

function LayersOf(props: TransitionLayersProps & { type: string; direction?: string }) {
  const layers = transitionLayers(props.type, props.direction, props.progress)!
  if (props.type === 'slide') {
    const offsets = slideOffsets(props.direction ?? 'left', props.progress)
    return <TwoLayers {...props} fromStyle={{ transform: offsets.from }} toStyle={{ transform: offsets.to }} />
  }
  const blurs = props.type === 'diffuse'
  const style = (layer: TransitionLayer): CSSProperties => (blurs ? { filter: `blur(${layer.blur}px)`, opacity: layer.opacity } : { opacity: layer.opacity })
  return <TwoLayers {...props} fromStyle={style(layers.from)} toStyle={style(layers.to)} />
}

export function FadeTransition(props: TransitionLayersProps) {
  return <LayersOf {...props} type="fade" />
}

export function DiffuseTransition(props: TransitionLayersProps) {
  return <LayersOf {...props} type="diffuse" />
}

/** Each layer moves by a share of its own size; an unknown direction moves neither. */
export function slideOffsets(direction: string, e: number): { from: string | undefined; to: string | undefined } {
  const { from, to } = transitionLayers('slide', direction, e)!
  const move = (layer: TransitionLayer) => {
    if (direction === 'left' || direction === 'right') return `translateX(${layer.x * 100}%)`
    if (direction === 'up' || direction === 'down') return `translateY(${layer.y * 100}%)`
    return undefined
  }
  return { from: move(from), to: move(to) }
}

export function SlideTransition(props: TransitionLayersProps & { direction: string }) {
  return <LayersOf {...props} type="slide" />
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
