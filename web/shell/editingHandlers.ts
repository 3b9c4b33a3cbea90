// The callbacks the panels get: each turns a panel's report into editor
// commands (through the command runner, which refuses what the editor core
// would refuse) or into a change of the shell's playback state. Every handler
// reads the runner's newest state when it is called, not the state the panels
// were drawn with: an agent's command can land between a drawing and the
// user's edit, and a record built from the drawing would silently undo it.

import { findElementPath, getElementsBounds } from '../model/commands'
import {
  createAccentBlockElement,
  createArrowElement,
  createEllipseElement,
  createGroupElement,
  createHeadlineElement,
  createLineElement,
  createMarker,
  createPolygonElement,
  createScene,
} from '../model/factories'
import { createPresetAnimation } from '../model/presets'
import { MARKER_TIME_MS, SCENE_DURATION_MS, clampToRange, fitElementTiming } from '../model/validation'
import type { Animation, AudioTrack, EditorState, Element, GroupElement, Marker, Scene, Timing } from '../model/types'
import type { CommandRunner } from './commandRunner'
import { getActiveScene, getEditorView } from './shellDerived'

export interface SelectModifiers {
  shift?: boolean
  meta?: boolean
}

export interface LoopRegion {
  startMs: number
  endMs: number
}

/** What the handlers read and set of the shell. */
export interface EditingContext {
  runner: CommandRunner
  currentTimeMs: number
  isPlaying: boolean
  selectedAnimationId: string | null
  setIsPlaying: (value: boolean | ((current: boolean) => boolean)) => void
  setCurrentTimeMs: (value: number) => void
  setLoopRegion: (region: LoopRegion | null) => void
  setIsLooping: (value: boolean) => void
  setSelectedAnimationId: (id: string | null) => void
  /** Tells the user why an edit was not made. */
  report: (message: string) => void
  /** Runs a function on the next turn of the event loop (group refits climb one level per turn). */
  defer?: (task: () => void) => void
}

export const GROUP_NEEDS_TOP_LEVEL = 'Only top-level elements can be grouped'

/**
 * A document time as a scene and a time in it; past the end, the last scene at
 * its end; before the start (or not a number), the first scene at 0.
 */
export function globalToSceneTime(scenes: readonly Scene[], globalTimeMs: number): { scene: Scene; timeMs: number } | null {
  if (!(globalTimeMs > 0)) return scenes[0] ? { scene: scenes[0], timeMs: 0 } : null
  let offset = 0
  for (const scene of scenes) {
    if (globalTimeMs < offset + scene.durationMs) return { scene, timeMs: globalTimeMs - offset }
    offset += scene.durationMs
  }
  const last = scenes[scenes.length - 1]
  return last ? { scene: last, timeMs: last.durationMs } : null
}

/** The group that directly holds the element, searched through groups at any depth. */
export function findParentGroup(elements: readonly Element[], elementId: string): GroupElement | null {
  for (const element of elements) {
    if (element.type !== 'group') continue
    if (element.children.some((child) => child.id === elementId)) return element
    const deeper = findParentGroup(element.children, elementId)
    if (deeper) return deeper
  }
  return null
}

const finiteOrZero = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

export function createEditingHandlers(ctx: EditingContext) {
  const { runner } = ctx
  const latest = () => getEditorView(runner.state())
  const defer = ctx.defer ?? ((task: () => void) => setTimeout(task, 0))
  const stop = () => ctx.setIsPlaying(false)

  const addElement = (element: Element) => {
    const { activeScene } = latest()
    if (!activeScene) return
    runner.run({ type: 'element.add', sceneId: activeScene.id, element })
  }
  const replaceElement = (element: Element) => {
    const { activeScene } = latest()
    if (!activeScene) return
    runner.run({ type: 'element.replace', sceneId: activeScene.id, element })
  }
  const findInScene = (elementId: string) => {
    const { activeScene } = latest()
    return activeScene ? findElementPath(activeScene.elements, elementId) : null
  }
  const withAnimations = (change: (animations: Animation[]) => Animation[]) => {
    const { activeElement } = latest()
    if (activeElement) replaceElement({ ...activeElement, animations: change(activeElement.animations) })
  }
  const replaceMarkers = (change: (markers: Marker[]) => Marker[]) => {
    const { document } = latest()
    const globalTimeline = { ...document.globalTimeline, markers: change(document.globalTimeline.markers) }
    runner.run({ type: 'document.replace', document: { ...document, globalTimeline } })
  }

  /** Refits a group to its children, then each enclosing group, one per turn. */
  const refitGroup = (source: EditorState, groupId: string) => {
    const scene = getActiveScene(source.document, source.selection.sceneId)
    if (!scene) return
    const group = findElementPath(scene.elements, groupId)
    if (!group || group.type !== 'group') return
    const bounds = getElementsBounds(group.children)
    const children = group.children.map((child) => ({
      ...child,
      transform: { ...child.transform, x: child.transform.x - bounds.x, y: child.transform.y - bounds.y },
    }))
    const transform = {
      ...group.transform,
      x: group.transform.x + bounds.x,
      y: group.transform.y + bounds.y,
      width: bounds.width,
      height: bounds.height,
    }
    if (!runner.run({ type: 'element.replace', sceneId: scene.id, element: { ...group, children, transform } })) return
    const parent = findParentGroup(scene.elements, groupId)
    if (parent) defer(() => refitGroup(runner.state(), parent.id))
  }

  return {
    // ---- scenes
    onAddScene: () => {
      const { document } = latest()
      runner.run({ type: 'scene.add', scene: createScene(`Scene ${document.scenes.length + 1}`) })
    },
    onSelectScene: (sceneId: string) => {
      stop()
      ctx.setCurrentTimeMs(0)
      runner.run({ type: 'selection.set', selection: { sceneId, elementIds: [] } })
    },
    onUpdateScene: (scene: Scene) => {
      runner.run({ type: 'scene.replace', scene })
    },
    onUpdateSceneDuration: (sceneId: string, durationMs: number) => {
      const scene = latest().document.scenes.find((candidate) => candidate.id === sceneId)
      // A drag past the longest scene stops there rather than being refused.
      if (scene) runner.run({ type: 'scene.replace', scene: { ...scene, durationMs: clampToRange(finiteOrZero(durationMs), SCENE_DURATION_MS) } })
    },

    // ---- elements
    onSelectElement: (elementId: string | null, modifiers: SelectModifiers = {}) => {
      const { state, activeScene } = latest()
      if (!activeScene) return
      stop()
      let elementIds: string[]
      if (elementId === null) elementIds = []
      else if (modifiers.shift || modifiers.meta) {
        const current = state.selection.elementIds
        elementIds = current.includes(elementId) ? current.filter((id) => id !== elementId) : [...current, elementId]
      } else elementIds = [elementId]
      runner.run({ type: 'selection.set', selection: { sceneId: activeScene.id, elementIds } })
    },
    onAddText: () => addElement(createHeadlineElement('New headline')),
    onAddShape: () => addElement(createAccentBlockElement()),
    onAddEllipse: () => addElement(createEllipseElement('Ellipse')),
    onAddLine: () => addElement(createLineElement('Line')),
    onAddArrow: () => addElement(createArrowElement('Arrow')),
    onAddPolygon: () => addElement(createPolygonElement('Polygon', 6)),
    onRemoveElement: (elementId: string) => {
      const { activeScene } = latest()
      if (!activeScene) return
      runner.run({ type: 'element.remove', sceneId: activeScene.id, elementId })
    },
    onToggleVisibility: (elementId: string) => {
      const element = findInScene(elementId)
      if (element) replaceElement({ ...element, visible: !element.visible })
    },
    onRenameElement: (elementId: string, name: string) => {
      const element = findInScene(elementId)
      if (element) replaceElement({ ...element, name })
    },
    onReorderElement: (elementId: string, toIndex: number, parentId?: string | null) => {
      const { activeScene } = latest()
      if (!activeScene) return
      runner.run({ type: 'element.reorder', sceneId: activeScene.id, elementId, toIndex, toParentId: parentId ?? null })
    },
    onUpdateElement: (element: Element) => replaceElement(element),
    onReflowGroup: (groupId: string) => {
      if (latest().activeScene) refitGroup(runner.state(), groupId)
    },
    onGroup: () => {
      const { activeScene, selectedElements } = latest()
      if (!activeScene || selectedElements.length < 2) return
      // A child of a group would end up both in the new group and where it was.
      const topLevel = new Set(activeScene.elements.map((element) => element.id))
      if (!selectedElements.every((element) => topLevel.has(element.id))) {
        ctx.report(GROUP_NEEDS_TOP_LEVEL)
        return
      }
      const { x: left, y: top, width, height } = getElementsBounds(selectedElements)
      let start = Infinity
      let end = -Infinity
      for (const e of selectedElements) {
        start = Math.min(start, e.timing.startMs)
        end = Math.max(end, e.timing.startMs + e.timing.durationMs)
      }
      const children = selectedElements.map((e) => ({ ...e, transform: { ...e.transform, x: e.transform.x - left, y: e.transform.y - top } }))
      const base = createGroupElement('Group', children)
      const group: GroupElement = {
        ...base,
        transform: { x: left, y: top, width, height, rotation: 0 },
        timing: { startMs: start, durationMs: end - start },
        animations: [],
        effects: [],
      }
      runner.run({ type: 'element.group', sceneId: activeScene.id, elementIds: selectedElements.map((e) => e.id), group })
    },
    onUngroup: () => {
      const { activeScene, selectedElements } = latest()
      if (!activeScene || selectedElements.length !== 1) return
      const group = selectedElements[0]
      if (group.type !== 'group') return
      const elements = group.children.map((child) => ({
        ...child,
        transform: { ...child.transform, x: child.transform.x + group.transform.x, y: child.transform.y + group.transform.y },
      }))
      const insertIndex = activeScene.elements.findIndex((element) => element.id === group.id)
      runner.run({ type: 'element.ungroup', sceneId: activeScene.id, groupId: group.id, elements, insertIndex })
    },
    onUpdateElementTiming: (element: Element, timing: Timing) => {
      const { activeScene } = latest()
      if (!activeScene) return
      // At least 0, and within the longest scene: a drag carried past it is applied at its end.
      const { startMs, durationMs } = fitElementTiming(Math.max(0, finiteOrZero(timing.startMs)), Math.max(0, finiteOrZero(timing.durationMs)))
      // Only the timing is the bar's to change; the rest is the element as it now stands.
      const current = findElementPath(activeScene.elements, element.id) ?? element
      if (!runner.run({ type: 'element.replace', sceneId: activeScene.id, element: { ...current, timing: { ...timing, startMs, durationMs } } })) return
      const end = startMs + durationMs
      // The end is compared with the scene as the panels showed it: the timeline
      // reports a lengthened scene (end + 500) first, and this sets the final length.
      const shown = getActiveScene(runner.drawn().document, runner.drawn().selection.sceneId)
      if (shown?.id === activeScene.id ? end > shown.durationMs : end > activeScene.durationMs) {
        // The scene as the element change left it, lengthened to hold the element.
        const changed = runner.state().document.scenes.find((scene) => scene.id === activeScene.id)
        if (changed) runner.run({ type: 'scene.replace', scene: { ...changed, durationMs: Math.min(end + 100, SCENE_DURATION_MS.max) } })
      }
    },

    // ---- animations
    onAddAnimation: (preset: string) => {
      withAnimations((animations) => [...animations, createPresetAnimation(preset)])
    },
    onRemoveAnimation: (animationId: string) => {
      if (!latest().activeElement) return
      if (ctx.selectedAnimationId === animationId) ctx.setSelectedAnimationId(null)
      withAnimations((animations) => animations.filter((animation) => animation.id !== animationId))
    },
    onUpdateAnimation: (animationId: string, changes: Partial<Animation>) => {
      withAnimations((animations) => animations.map((animation) => (animation.id === animationId ? { ...animation, ...changes } : animation)))
    },
    onSelectAnimation: (animationId: string | null) => ctx.setSelectedAnimationId(animationId),

    // ---- markers
    onAddMarker: (globalTimeMs: number, name: string, color?: string) => {
      // A marker lies within the document: at 0 or later and no later than its end.
      const { document } = latest()
      let endMs = 0
      for (const scene of document.scenes) endMs += scene.durationMs
      const timeMs = clampToRange(Math.min(finiteOrZero(globalTimeMs), endMs), MARKER_TIME_MS)
      const marker = createMarker(timeMs, name, color ?? '#FBBF24')
      replaceMarkers((markers) => [...markers, marker])
    },
    onDeleteMarker: (markerId: string) => {
      replaceMarkers((markers) => markers.filter((marker) => marker.id !== markerId))
    },
    onNavigateToMarker: (globalTimeMs: number) => {
      const target = globalToSceneTime(latest().document.scenes, globalTimeMs)
      if (!target) return
      runner.run({ type: 'selection.set', selection: { sceneId: target.scene.id, elementIds: [] } })
      ctx.setCurrentTimeMs(target.timeMs)
    },

    // ---- audio tracks
    onUpdateAudioTrack: (audioTrack: AudioTrack) => {
      runner.run({ type: 'audioTrack.update', audioTrack })
    },
    onRemoveAudioTrack: (audioTrackId: string) => {
      runner.run({ type: 'audioTrack.remove', audioTrackId })
    },
    onToggleAudioTrackMute: (audioTrackId: string) => {
      const track = latest().document.globalTimeline.audioTracks.find((candidate) => candidate.id === audioTrackId)
      if (track) runner.run({ type: 'audioTrack.update', audioTrack: { ...track, muted: !track.muted } })
    },

    // ---- playhead
    onTogglePlay: () => {
      const { document, activeScene } = latest()
      if (!activeScene) return
      if (!ctx.isPlaying && ctx.currentTimeMs >= activeScene.durationMs) {
        const scenes = document.scenes
        if (scenes[scenes.length - 1]?.id === activeScene.id && scenes[0]) {
          runner.run({ type: 'selection.set', selection: { sceneId: scenes[0].id, elementIds: [] } })
        }
        ctx.setCurrentTimeMs(0)
      }
      ctx.setIsPlaying((playing) => !playing)
    },
    onScrub: (sceneTimeMs: number) => {
      stop()
      const { activeScene } = latest()
      if (!activeScene) return
      ctx.setCurrentTimeMs(Math.min(Math.max(finiteOrZero(sceneTimeMs), 0), activeScene.durationMs))
    },
    onGlobalScrub: (globalTimeMs: number) => {
      stop()
      const { document, activeScene } = latest()
      const target = globalToSceneTime(document.scenes, globalTimeMs)
      if (!target) return
      if (target.scene.id !== activeScene?.id) {
        runner.run({ type: 'selection.set', selection: { sceneId: target.scene.id, elementIds: [] } })
      }
      ctx.setCurrentTimeMs(target.timeMs)
    },
    onSetLoopRegion: (region: LoopRegion | null) => {
      ctx.setLoopRegion(region)
      if (region) ctx.setIsLooping(true)
    },
  }
}

export type EditingHandlers = ReturnType<typeof createEditingHandlers>
