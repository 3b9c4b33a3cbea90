// The arithmetic of the timeline's drags, kept apart from the views so each
// rule reads in one place. Travel is converted with the scale taken at the
// press: a drag that grows the scene (and with it the total or the visible
// span) would otherwise be worth more the further it goes, without end.

import type { Keyframe, Timing } from '../../model/types'
import { ELEMENT_END_MS, KEYFRAME_TIME_MS, SCENE_DURATION_MS, clampToRange } from '../../model/validation'
import { MIN_SCENE_DURATION_MS } from './timeModel'

export const MIN_ELEMENT_DURATION_MS = 100
export const MIN_ANIMATION_SPAN_MS = 50
/** Room left after an element that a drag carries past the scene's end. */
const SCENE_GROWTH_MARGIN_MS = 500

const finite = (value: number, fallback = 0) => (Number.isFinite(value) ? value : fallback)

/**
 * A move with the primary button up: the drag's release went astray (let go outside
 * the window, or the capture was lost). Such a move ends the drag instead of going on
 * editing, each hover an undo step.
 */
export function primaryButtonUp(event: { buttons: number }): boolean {
  return (event.buttons & 1) === 0
}

/** Pointer travel in px as ms, at the scale of the press. */
export function travelMs(dxPx: number, trackWidthPx: number, spanMs: number): number {
  if (!(trackWidthPx > 0) || !(spanMs > 0)) return 0
  return finite((dxPx / trackWidthPx) * spanMs)
}

/** Nearest multiple of 100 ms, halves up. */
export function toHundred(ms: number): number {
  return Math.round(ms / 100) * 100
}

/**
 * A scene duration dragged by its handle: whole ms, at least the minimum, then
 * on the 100 ms grid, and no longer than a scene may be (a multiple of 100).
 */
export function draggedSceneDuration(pressDurationMs: number, deltaMs: number): number {
  const duration = Math.max(MIN_SCENE_DURATION_MS, Math.round(finite(pressDurationMs + deltaMs, pressDurationMs)))
  return Math.min(toHundred(duration), SCENE_DURATION_MS.max)
}

/** The earliest and latest keyframe times; 0 and 0 for none. A loop, not a spread: a list may be long. */
function keyframeTimeSpan(keyframes: readonly Keyframe[]): { first: number; last: number } {
  if (keyframes.length === 0) return { first: 0, last: 0 }
  let first = Infinity
  let last = -Infinity
  for (const { timeMs } of keyframes) {
    if (timeMs < first) first = timeMs
    if (timeMs > last) last = timeMs
  }
  return { first, last }
}

/** A keyframe time the editor writes, within the bounds a keyframe may take. */
const keyframeTime = (ms: number) => clampToRange(ms, KEYFRAME_TIME_MS)

export type BarDragKind = 'move' | 'resize-start' | 'resize-end'

export interface ElementDragStart {
  kind: BarDragKind
  startMs: number
  durationMs: number
}

export interface ElementDragReport {
  /** When set, the scene must first grow to this duration. */
  sceneDurationMs: number | null
  timing: Timing
}

/** `snap(t, sceneEnd)`: the snapped scene time (or t when snapping is off). */
export type SceneSnap = (timeMs: number, sceneEndMs: number) => number

export function elementDragReport(
  start: ElementDragStart,
  deltaMs: number,
  sceneDurationMs: number,
  snap: SceneSnap,
): ElementDragReport {
  const pressEnd = start.startMs + start.durationMs
  // No window ends past the longest scene, and no scene grows past it: a drag
  // carried to the far end stops there and is applied.
  const grow = (end: number) => (end > sceneDurationMs ? Math.min(Math.round(end + SCENE_GROWTH_MARGIN_MS), SCENE_DURATION_MS.max) : null)
  switch (start.kind) {
    case 'move': {
      const latest = Math.max(0, ELEMENT_END_MS - start.durationMs)
      let startMs = Math.min(Math.max(start.startMs + deltaMs, 0), latest)
      const end = startMs + start.durationMs
      const sceneGrowth = grow(end)
      startMs = Math.min(Math.max(snap(startMs, Math.max(sceneDurationMs, end)), 0), latest)
      return { sceneDurationMs: sceneGrowth, timing: { startMs: Math.round(startMs), durationMs: start.durationMs } }
    }
    case 'resize-start': {
      // The upper limit wins, so an element ending before 100 ms gets a start below 0.
      const limit = (t: number) => Math.min(Math.max(t, 0), pressEnd - MIN_ELEMENT_DURATION_MS)
      const startMs = limit(snap(limit(start.startMs + deltaMs), sceneDurationMs))
      return {
        sceneDurationMs: null,
        timing: { startMs: Math.round(startMs), durationMs: Math.round(pressEnd - startMs) },
      }
    }
    case 'resize-end': {
      const least = start.startMs + MIN_ELEMENT_DURATION_MS
      const limit = (t: number) => Math.min(Math.max(t, least), ELEMENT_END_MS)
      let end = limit(pressEnd + deltaMs)
      const sceneGrowth = grow(end)
      end = limit(snap(end, Math.max(sceneDurationMs, end)))
      return {
        sceneDurationMs: sceneGrowth,
        timing: { startMs: start.startMs, durationMs: Math.max(0, Math.round(end - start.startMs)) },
      }
    }
  }
}

/**
 * Keyframes after an animation-bar drag of `deltaMs`; `snapElementTime` snaps an
 * element time (or returns it when snapping is off). Null when nothing changes
 * (a resize of keyframes that span no time). Runs on every move of the drag, so
 * it makes the new keyframes in one pass and nothing else as long as the list.
 */
export function animationDragKeyframes(
  pressKeyframes: readonly Keyframe[],
  kind: BarDragKind,
  deltaMs: number,
  snapElementTime: (timeMs: number) => number,
): Keyframe[] | null {
  const { first, last } = keyframeTimeSpan(pressKeyframes)
  const length = last - first
  let moved: (timeMs: number) => number
  if (kind === 'move') {
    const d = snapElementTime(first + deltaMs) - first
    moved = (t) => Math.max(0, t + d)
  } else {
    if (!(length > 0)) return null
    if (kind === 'resize-start') {
      // Keyframe times never go below the element's start, even for a span shorter than the minimum.
      const s = Math.max(0, Math.min(snapElementTime(first + deltaMs), last - MIN_ANIMATION_SPAN_MS))
      moved = (t) => s + ((t - first) / length) * (last - s)
    } else {
      const e = Math.max(snapElementTime(last + deltaMs), first + MIN_ANIMATION_SPAN_MS)
      moved = (t) => first + ((t - first) / length) * (e - first)
    }
  }
  return pressKeyframes.map((keyframe) => ({ ...keyframe, timeMs: keyframeTime(Math.round(finite(moved(keyframe.timeMs), keyframe.timeMs))) }))
}

/** The whole number a field's text begins with, or null. */
export function leadingInteger(text: string): number | null {
  const match = /^\s*([+-]?\d+)/.exec(text)
  return match ? Number(match[1]) : null
}

function spanOf(keyframes: readonly Keyframe[]): { startMs: number; durationMs: number } {
  const { first, last } = keyframeTimeSpan(keyframes)
  return { startMs: first, durationMs: last - first }
}

/** The start field: every keyframe shifted so the earliest sits at the typed start. */
export function shiftKeyframesTo(keyframes: readonly Keyframe[], text: string): Keyframe[] {
  const span = spanOf(keyframes)
  // Moved late, the whole span keeps its shape: its latest keyframe stops at the bound.
  const startMs = Math.min(leadingInteger(text) ?? 0, Math.max(0, KEYFRAME_TIME_MS.max - span.durationMs))
  const shift = startMs - span.startMs
  return keyframes.map((keyframe) => ({ ...keyframe, timeMs: keyframeTime(keyframe.timeMs + shift) }))
}

/**
 * The duration field: keyframes stretched about the earliest to the typed
 * duration (at least 50 ms). Null with fewer than two keyframes. Callers pass the
 * keyframes as they were when editing began, so that passing through a short
 * duration on the way to a long one merges nothing.
 */
export function stretchKeyframesTo(keyframes: readonly Keyframe[], text: string): Keyframe[] | null {
  if (keyframes.length < 2) return null
  const typed = leadingInteger(text)
  const duration = Math.max(MIN_ANIMATION_SPAN_MS, typed === null || typed === 0 ? MIN_ANIMATION_SPAN_MS : typed)
  const span = spanOf(keyframes)
  const factor = Math.min(duration, Math.max(0, KEYFRAME_TIME_MS.max - span.startMs)) / (span.durationMs === 0 ? 1 : span.durationMs)
  if (span.durationMs === 0) return keyframes.map((keyframe) => ({ ...keyframe }))
  return keyframes.map((keyframe) => ({
    ...keyframe,
    timeMs: keyframeTime(Math.round((keyframe.timeMs - span.startMs) * factor + span.startMs)),
  }))
}
