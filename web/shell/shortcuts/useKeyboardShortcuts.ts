// The shell's one "keydown" handler: resolves each key with the table in
// shortcutRules.ts against the editor as it was last drawn, blocks the
// platform's handling where the table says so, and runs the operation.
import { useEffect, useLayoutEffect, useRef, type Dispatch } from 'react'
import type { EditorAction, Element, Scene } from '../../model/types'
import type { ElementClipboardApi } from '../clipboard/useElementClipboard'
import { resolveShortcut, type ShortcutAction, type ShortcutContext } from './shortcutRules'

export const MARKER_COLOR = '#FBBF24'
const ZOOM_STEP = 25
const ZOOM_MIN = 100
const ZOOM_MAX = 2000

type Update<T> = (value: T | ((previous: T) => T)) => void

export interface KeyboardShortcutOptions {
  activeScene: Scene | null | undefined
  selectedElements: readonly Element[]
  activeElement: Element | null | undefined
  selectedAnimationId: string | null
  markerCount: number
  currentTimeMs: number
  currentGlobalTimeMs: number
  dispatch: Dispatch<EditorAction>
  setIsPlaying: Update<boolean>
  setCurrentTimeMs: Update<number>
  setIsLooping: Update<boolean>
  setIsSnapping: Update<boolean>
  setZoomLevel: Update<number>
  /** Space: the timeline's play button (it rewinds at an end before playing). */
  onTogglePlay: () => void
  onNewProject: () => void
  onSave: () => void
  onOpenProject: () => void
  onRemoveElement: (elementId: string) => void
  onRemoveAnimation: (animationId: string) => void
  onGroup: () => void
  onUngroup: () => void
  onAddMarker: (globalTimeMs: number, name: string, color?: string) => void
  clipboard: ElementClipboardApi
}

function contextOf(options: KeyboardShortcutOptions): ShortcutContext {
  return {
    hasActiveScene: !!options.activeScene,
    selectedElementCount: options.selectedElements.length,
    hasActiveElement: !!options.activeElement,
    activeElementAnimationCount: options.activeElement?.animations.length ?? 0,
    hasSelectedAnimation: options.selectedAnimationId !== null,
    hasElementClipboard: options.clipboard.hasClipboard,
    activeSceneElementCount: options.activeScene?.elements.length ?? 0,
  }
}

function perform(action: ShortcutAction, stepMs: number, o: KeyboardShortcutOptions): void {
  const scene = o.activeScene
  const command = (c: Parameters<typeof o.dispatch>[0]) => o.dispatch(c)
  const stopAt = (timeMs: number) => {
    o.setIsPlaying(false)
    o.setCurrentTimeMs(timeMs)
  }
  switch (action) {
    case 'newProject':
      return o.onNewProject()
    case 'save':
      return o.onSave()
    case 'open':
      return o.onOpenProject()
    case 'undo':
      return command({ type: 'undo' })
    case 'redo':
      return command({ type: 'redo' })
    case 'removeAnimation':
      return o.onRemoveAnimation(o.selectedAnimationId!)
    case 'removeElement':
      return o.onRemoveElement(o.activeElement!.id)
    case 'clearSelection':
      return command({ type: 'command', command: { type: 'selection.set', selection: { sceneId: scene?.id ?? null, elementIds: [] } } })
    case 'group':
      return o.onGroup()
    case 'ungroup':
      return o.onUngroup()
    case 'stepBack':
      return stopAt(Math.max(0, o.currentTimeMs - stepMs))
    case 'stepForward':
      return stopAt(Math.min(scene!.durationMs, o.currentTimeMs + stepMs))
    case 'home':
      return stopAt(0)
    case 'end':
      return stopAt(scene!.durationMs)
    case 'togglePlay':
      return o.onTogglePlay()
    case 'toggleLoop':
      return o.setIsLooping((looping) => !looping)
    case 'addMarker':
      return o.onAddMarker(o.currentGlobalTimeMs, `Marker ${o.markerCount + 1}`, MARKER_COLOR)
    case 'toggleSnap':
      return o.setIsSnapping((snapping) => !snapping)
    case 'zoomIn':
      return o.setZoomLevel((zoom) => Math.min(zoom + ZOOM_STEP, ZOOM_MAX))
    case 'zoomOut':
      return o.setZoomLevel((zoom) => Math.max(zoom - ZOOM_STEP, ZOOM_MIN))
    case 'zoomReset':
      return o.setZoomLevel(ZOOM_MIN)
    case 'copyAnimations':
      return o.clipboard.onCopyAnimations()
    case 'copyAnimation':
      return o.clipboard.copySelectedAnimation()
    case 'copyElements':
      return o.clipboard.onCopy()
    case 'cut':
      return o.clipboard.onCut()
    case 'paste':
      return o.clipboard.onPaste()
    case 'pasteAnimations':
      return o.clipboard.pasteAnimationsOrOne()
    case 'duplicate':
      return o.clipboard.onDuplicate()
    case 'selectAll':
      return command({
        type: 'command',
        command: { type: 'selection.set', selection: { sceneId: scene!.id, elementIds: scene!.elements.map((e) => e.id) } },
      })
  }
}

export function useKeyboardShortcuts(options: KeyboardShortcutOptions): void {
  // The handler stays registered from mount to unmount and reads the latest options.
  const latest = useRef(options)
  useLayoutEffect(() => {
    latest.current = options
  })
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const o = latest.current
      const result = resolveShortcut(event, contextOf(o))
      if (result.preventDefault) event.preventDefault()
      if (result.action) perform(result.action, result.stepMs ?? 0, o)
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [])
}
