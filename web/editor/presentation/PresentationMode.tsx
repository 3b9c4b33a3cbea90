// Full-window presentation of a document, one scene at a time, with its own
// playhead. It only reads the document: no audio, no transitions, no edits.

import { useCallback, useEffect, useReducer, useRef, useState } from 'react'
import type { Asset, Element, VideoDocument } from '../../model/types'
import { CanvasStage } from '../stage/CanvasStage'
import type { SelectModifiers } from '../stage/stageTypes'
import { useEscapeLayer } from '../ui/useEscapeLayer'
import {
  initialPresentationState,
  presentationReducer,
  sceneProgressPercent,
  shownSceneIndex,
  type PresentationAction,
  type PresentationState,
} from './presentationState'
import './presentation.css'

export interface PresentationModeProps {
  videoDocument: VideoDocument
  assets: readonly Asset[]
  initialSceneIndex?: number
  autoPlay?: boolean
  onExit: () => void
}

const NO_SELECTION: readonly string[] = []
const ignoreSelect = (_id: string | null, _modifiers: SelectModifiers) => {}
const ignoreUpdate = (_element: Element) => {}

const FORWARD_KEYS = new Set(['ArrowRight', 'ArrowDown', 'PageDown', ' '])
const BACK_KEYS = new Set(['ArrowLeft', 'ArrowUp', 'PageUp'])

/** Leaves fullscreen only while the page still holds it: the browser may have left already. */
async function leaveFullscreen(): Promise<void> {
  if (typeof document === 'undefined' || !document.fullscreenElement || typeof document.exitFullscreen !== 'function') return
  try {
    await document.exitFullscreen()
  } catch (error) {
    console.error('Fullscreen error:', error)
  }
}

export function PresentationMode({ videoDocument, assets, initialSceneIndex = 0, autoPlay = false, onExit }: PresentationModeProps) {
  const scenes = videoDocument.scenes
  const scenesRef = useRef(scenes)
  scenesRef.current = scenes
  const [state, dispatch] = useReducer(
    (current: PresentationState, action: PresentationAction) => presentationReducer(current, action, scenesRef.current),
    undefined,
    () => initialPresentationState(scenes.length, initialSceneIndex, autoPlay),
  )
  const [isFullscreen, setIsFullscreen] = useState(false)
  const root = useRef<HTMLDivElement>(null)

  const index = shownSceneIndex(state, scenes.length)
  const scene = scenes[index] ?? null
  const hasNext = index < scenes.length - 1
  const hasPrevious = index > 0

  // The playback clock restarts whenever playing starts, the scene changes or a next scene appears or goes.
  const sceneId = scene?.id
  useEffect(() => {
    if (!state.isPlaying || sceneId === undefined) return
    let last = performance.now()
    let frame = 0
    const tick = (now: number) => {
      const elapsed = now - last
      last = now
      dispatch({ type: 'tick', elapsedMs: elapsed })
      frame = requestAnimationFrame(tick)
    }
    frame = requestAnimationFrame(tick)
    return () => cancelAnimationFrame(frame)
  }, [state.isPlaying, sceneId, index, hasNext])

  const toggleFullscreen = useCallback(() => {
    if (document.fullscreenElement) {
      void leaveFullscreen().then(() => setIsFullscreen(false))
      return
    }
    const element = root.current
    if (!element || typeof element.requestFullscreen !== 'function') {
      console.error('Fullscreen error:', new Error('Fullscreen is not available'))
      return
    }
    element
      .requestFullscreen()
      .then(() => setIsFullscreen(true))
      .catch((error: unknown) => console.error('Fullscreen error:', error))
  }, [])

  useEffect(() => {
    const onChange = () => setIsFullscreen(document.fullscreenElement !== null && document.fullscreenElement !== undefined)
    document.addEventListener('fullscreenchange', onChange)
    return () => document.removeEventListener('fullscreenchange', onChange)
  }, [])

  const latest = useRef({ isFullscreen, onExit, toggleFullscreen, sceneCount: scenes.length })
  latest.current = { isFullscreen, onExit, toggleFullscreen, sceneCount: scenes.length }

  // Escape belongs to the presentation alone: it leaves fullscreen, else the
  // presentation, and the editor underneath keeps its selection.
  useEscapeLayer(true, () => {
    const current = latest.current
    if (current.isFullscreen) void leaveFullscreen().then(() => setIsFullscreen(false))
    else current.onExit()
  })

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const key = event.key
      const current = latest.current
      let handled = true
      if (FORWARD_KEYS.has(key)) dispatch({ type: 'forward' })
      else if (BACK_KEYS.has(key)) dispatch({ type: 'previous' })
      else if (key === 'Home') dispatch({ type: 'goTo', index: 0 })
      else if (key === 'End') dispatch({ type: 'goTo', index: current.sceneCount - 1 })
      else if (key === 'f' || key === 'F') current.toggleFullscreen()
      else if (key === 'p' || key === 'P') dispatch({ type: 'togglePlay' })
      else handled = false
      if (handled) event.preventDefault()
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [])

  const duration = scene?.durationMs ?? 0
  return (
    <div
      ref={root}
      className="presentation-mode"
      data-playing={state.isPlaying}
      onClick={(event) => {
        if (event.target === event.currentTarget) dispatch({ type: 'togglePlay' })
      }}
    >
      <div className="presentation-header">
        <div className="presentation-title">
          <span className="presentation-doc-name">{videoDocument.name}</span>
          <span className="presentation-scene-indicator">
            {index + 1} / {scenes.length}
          </span>
        </div>
        <div className="presentation-header-actions">
          <button
            type="button"
            className="presentation-btn"
            title={isFullscreen ? 'Exit fullscreen (F)' : 'Fullscreen (F)'}
            onClick={toggleFullscreen}
          >
            {isFullscreen ? 'Exit Fullscreen' : 'Fullscreen'}
          </button>
          <button type="button" className="presentation-btn presentation-btn-exit" title="Exit presentation (Esc)" onClick={onExit}>
            Exit
          </button>
        </div>
      </div>

      <div className="presentation-stage-container">
        <CanvasStage
          scene={scene}
          assets={assets}
          selectedElementIds={NO_SELECTION}
          currentTimeMs={state.currentTimeMs}
          canvas={videoDocument.canvas}
          onSelectElement={ignoreSelect}
          onUpdateElement={ignoreUpdate}
        />
      </div>

      <div className="presentation-controls">
        <div className="presentation-navigation">
          <button
            type="button"
            className="presentation-btn presentation-nav-btn"
            title="Previous scene (Left Arrow)"
            disabled={!hasPrevious}
            onClick={() => dispatch({ type: 'previous' })}
          >
            Prev
          </button>
          <button
            type="button"
            className="presentation-btn presentation-play-btn"
            title={state.isPlaying ? 'Pause (P)' : 'Play (P)'}
            onClick={() => dispatch({ type: 'togglePlay' })}
          >
            {state.isPlaying ? 'Pause' : 'Play'}
          </button>
          <button
            type="button"
            className="presentation-btn presentation-nav-btn"
            title="Next scene (Right Arrow)"
            disabled={!hasNext}
            onClick={() => dispatch({ type: 'next' })}
          >
            Next
          </button>
        </div>
        <div className="presentation-timeline">
          <div className="presentation-progress-bar">
            <div className="presentation-progress-fill" style={{ width: `${sceneProgressPercent(state.currentTimeMs, duration)}%` }} />
          </div>
          <div className="presentation-scene-name">{scene?.name}</div>
        </div>
        <div className="presentation-scene-thumbnails">
          {scenes.map((item, itemIndex) => (
            <button
              key={item.id}
              type="button"
              className={`presentation-thumbnail${itemIndex === index ? ' active' : ''}`}
              title={item.name}
              onClick={() => dispatch({ type: 'goTo', index: itemIndex })}
            >
              <span className="thumbnail-number">{itemIndex + 1}</span>
            </button>
          ))}
        </div>
      </div>

      <div className="presentation-keyboard-hints">
        <span>Space/P: Play/Pause</span>
        <span>←/→: Navigate</span>
        <span>F: Fullscreen</span>
        <span>Esc: Exit</span>
      </div>
    </div>
  )
}
