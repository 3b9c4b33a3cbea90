// What each drag on an audio track row makes of the track: move, trim start,
// trim end (converted over the row's width) and the two fades (over the clip's).

import type { AudioTrack, Marker, Scene } from '../../model/types'
import { clamp } from './timelineFormat'

export type AudioDragKind = 'move' | 'trim-start' | 'trim-end' | 'fade-in' | 'fade-out'

/** The track's values at the press. */
export interface AudioDragStart {
  kind: AudioDragKind
  startTimeMs: number
  trimStartMs: number
  /** `trimEndMs` when set, else the audio's duration. */
  trimEndMs: number
  fadeInMs: number
  fadeOutMs: number
}

export interface AudioSnapContext {
  totalDuration: number
  /** Snapping on and Shift not held. */
  snapping: boolean
  points: readonly number[]
}

/** Shortest clip that a trim leaves, and the gap that the two fades always keep. */
const MIN_CLIP_MS = 100
const FADE_GAP_MS = 50

/** Room the waveform leaves at each side of the clip, inside its 1 px border. */
const WAVEFORM_INSET_PX = 4

/**
 * Waveform bars of a clip: twenty a second, at least ten, and no more than fit its
 * width as 1 px bars with 1 px gaps, so that they spread across the clip and never
 * run past it. `clipInnerPx` is the clip's width inside its border, null until known.
 */
export function waveformBarCount(lengthMs: number, clipInnerPx: number | null): number {
  const wanted = Math.max(10, Math.round((lengthMs / 1000) * 20))
  if (clipInnerPx === null) return wanted
  const room = clipInnerPx - 2 * WAVEFORM_INSET_PX
  return Math.max(0, Math.min(wanted, Math.floor((room + 1) / 2)))
}

/** Width the clip's controls need: mute, volume and remove with their padding; the name may shrink to nothing. */
export const AUDIO_CONTROLS_MIN_PX = 96
/** Room for the name in a strip of controls beside a clip: about a dozen characters, the whole name on hover. */
const AUDIO_NAME_ROOM_PX = 72
/** The move area's inset from each end of a clip, leaving the trim handles free. */
export const AUDIO_CONTROLS_INSET_PX = 8
/** How far a clip's handles reach past its ends (a fade handle: 8 px in, 12 px wide). */
const AUDIO_HANDLE_REACH_PX = 20

export interface AudioControlsPlace {
  leftPx: number
  widthPx: number
  /** Some of the clip lies past the document's end, outside the row. */
  pastEnd: boolean
}

/**
 * Where a clip's controls go when the clip cannot hold them inside the row: a clip
 * too narrow for them, or one that runs past the document's end (shortening a scene
 * leaves a later clip there). Over the part of the clip the row shows when that is
 * wide enough; otherwise a strip of their own beside the clip, with room for the
 * name, after it when the row has room there, else before it, clear of the handles
 * on the clip's ends; always inside the row, so that they can be clicked. Null while
 * they fit inside a clip that lies wholly in the row (or the row's width is not known
 * yet). All lengths in px from the row's left inner edge.
 */
export function audioControlsPlace(clipLeftPx: number, clipWidthPx: number, rowPx: number | null): AudioControlsPlace | null {
  if (rowPx === null) return null
  const clipRightPx = clipLeftPx + clipWidthPx
  // Half a pixel of slack: a clip that ends at the document's end does not lie past it.
  const pastEnd = clipRightPx > rowPx + 0.5
  const roomy = (widthPx: number) => widthPx - 2 * AUDIO_CONTROLS_INSET_PX >= AUDIO_CONTROLS_MIN_PX
  if (!pastEnd && clipLeftPx >= 0 && roomy(clipWidthPx)) return null
  const shownLeftPx = Math.max(0, clipLeftPx)
  const shownWidthPx = Math.min(rowPx, clipRightPx) - shownLeftPx
  if (roomy(shownWidthPx)) return { leftPx: shownLeftPx + AUDIO_CONTROLS_INSET_PX, widthPx: shownWidthPx - 2 * AUDIO_CONTROLS_INSET_PX, pastEnd }
  const widthPx = Math.min(AUDIO_CONTROLS_MIN_PX + AUDIO_NAME_ROOM_PX, rowPx)
  const inRow = (leftPx: number) => ({ leftPx: Math.max(0, Math.min(rowPx - widthPx, leftPx)), widthPx, pastEnd })
  const after = clipRightPx + AUDIO_HANDLE_REACH_PX
  if (after + widthPx <= rowPx) return inRow(after)
  const before = Math.min(clipLeftPx, rowPx) - AUDIO_HANDLE_REACH_PX - widthPx
  if (before >= 0) return inRow(before)
  return inRow(clipLeftPx)
}

export function effectiveTrimEnd(track: AudioTrack, audioDurationMs: number): number {
  return track.trimEndMs > 0 ? track.trimEndMs : audioDurationMs
}

export function clipLength(track: AudioTrack, audioDurationMs: number): number {
  return effectiveTrimEnd(track, audioDurationMs) - track.trimStartMs
}

/** Document start, document end, each scene end before it, then each marker. */
export function audioSnapPoints(totalDuration: number, scenes: readonly Scene[], markers: readonly Marker[]): number[] {
  const points = [0, totalDuration]
  let end = 0
  for (const scene of scenes) {
    end += scene.durationMs
    if (end < totalDuration) points.push(end)
  }
  for (const marker of markers) points.push(marker.globalTimeMs)
  return points
}

/** The point strictly nearer than 1 % of the total (first in order on a tie), or t itself. */
export function snapAudioTime(timeMs: number, context: AudioSnapContext): number {
  if (!context.snapping) return timeMs
  let best = timeMs
  let bestDistance = context.totalDuration * 0.01
  for (const point of context.points) {
    const distance = Math.abs(point - timeMs)
    if (distance < bestDistance) {
      best = point
      bestDistance = distance
    }
  }
  return best
}

export function beginAudioDrag(kind: AudioDragKind, track: AudioTrack, audioDurationMs: number): AudioDragStart {
  return {
    kind,
    startTimeMs: track.startTimeMs,
    trimStartMs: track.trimStartMs,
    trimEndMs: effectiveTrimEnd(track, audioDurationMs),
    fadeInMs: track.fadeInMs,
    fadeOutMs: track.fadeOutMs,
  }
}

/**
 * The whole track after the pointer has travelled `deltaMs` since the press
 * (row reference for move and trims, clip reference for fades).
 */
export function applyAudioDrag(
  track: AudioTrack,
  audioDurationMs: number,
  start: AudioDragStart,
  deltaMs: number,
  context: AudioSnapContext,
): AudioTrack {
  const d = Number.isFinite(deltaMs) ? deltaMs : 0
  const total = context.totalDuration
  const length = clipLength(track, audioDurationMs)
  const snap = (t: number) => snapAudioTime(t, context)
  switch (start.kind) {
    case 'move': {
      const limit = (t: number) => (length > total ? 0 : clamp(t, 0, total - length))
      let startMs = snap(limit(start.startTimeMs + d))
      const snappedEnd = snap(startMs + length)
      if (snappedEnd !== startMs + length) startMs = snappedEnd - length
      return { ...track, startTimeMs: Math.round(limit(startMs)) }
    }
    case 'trim-start': {
      const largest = start.trimEndMs - MIN_CLIP_MS
      const shift = clamp(start.trimStartMs + d, 0, largest) - start.trimStartMs
      const startMs = snap(Math.max(0, start.startTimeMs + shift))
      const trimStart = clamp(start.trimStartMs + (startMs - start.startTimeMs), 0, largest)
      return { ...track, trimStartMs: Math.round(trimStart), startTimeMs: Math.round(startMs) }
    }
    case 'trim-end': {
      const smallest = track.trimStartMs + MIN_CLIP_MS
      const limit = (t: number) => Math.max(smallest, Math.min(t, audioDurationMs))
      let trimEnd = limit(start.trimEndMs + d)
      const end = track.startTimeMs + (trimEnd - track.trimStartMs)
      const snappedEnd = snap(end)
      if (snappedEnd !== end) trimEnd = limit(track.trimStartMs + (snappedEnd - track.startTimeMs))
      return { ...track, trimEndMs: Math.round(trimEnd) }
    }
    case 'fade-in': {
      const fade = clamp(start.fadeInMs + d, 0, Math.max(0, length - track.fadeOutMs - FADE_GAP_MS))
      return { ...track, fadeInMs: Math.round(fade) }
    }
    case 'fade-out': {
      const fade = clamp(start.fadeOutMs - d, 0, Math.max(0, length - track.fadeInMs - FADE_GAP_MS))
      return { ...track, fadeOutMs: Math.round(fade) }
    }
  }
}
