// The timeline's two clocks and its time-code text. Global time runs over all
// scenes back to back in list order; scene time from 0 in one scene.

import type { Scene } from '../../model/types'

export const PLAYHEAD_HANDLE_SIZE = 14
export const TIMELINE_MIN_ZOOM = 100
export const TIMELINE_MAX_ZOOM = 2000
export const TIMELINE_ZOOM_STEP = 25
export const TIMELINE_WHEEL_ZOOM_FACTOR = 0.1
export const PLAYBACK_SPEEDS: readonly number[] = [0.25, 0.5, 1, 1.5, 2]
export const MIN_SCENE_DURATION_MS = 500
export const SCENE_RESIZE_HANDLE_WIDTH = 8

/** What an empty time-code field shows. */
export const EMPTY_TIMECODE = '00:00.00'

export interface SceneTimePosition {
  sceneIndex: number
  localTimeMs: number
}

export function getTotalDuration(scenes: readonly Scene[]): number {
  let total = 0
  for (const scene of scenes) total += scene.durationMs
  return total
}

/**
 * The scene that a global time falls in and the time within it. A time exactly
 * at a scene's end belongs to the next scene; at or past the end of the last
 * scene it is that scene's end.
 */
export function globalToSceneTime(scenes: readonly Scene[], globalTimeMs: number): SceneTimePosition {
  if (scenes.length === 0) return { sceneIndex: 0, localTimeMs: 0 }
  let passed = 0
  for (let i = 0; i < scenes.length; i++) {
    const duration = scenes[i].durationMs
    if (globalTimeMs < passed + duration) return { sceneIndex: i, localTimeMs: globalTimeMs - passed }
    passed += duration
  }
  const last = scenes.length - 1
  return { sceneIndex: last, localTimeMs: scenes[last].durationMs }
}

/** Global time of a scene time; the scene time is not limited to the scene's duration. */
export function sceneToGlobalTime(scenes: readonly Scene[], sceneIndex: number, localTimeMs: number): number {
  const before = Math.min(Math.max(sceneIndex, 0), scenes.length)
  let passed = 0
  for (let i = 0; i < before; i++) passed += scenes[i].durationMs
  return passed + localTimeMs
}

function twoDigits(value: number): string {
  return value < 10 ? `0${value}` : String(value)
}

/** "MM:SS.hh"; hundredths are cut, never rounded up (1999 ms reads 00:01.99). */
export function formatTimecode(ms: number): string {
  const time = Number.isFinite(ms) && ms > 0 ? ms : 0
  const wholeSeconds = Math.floor(time / 1000)
  const minutes = Math.floor(wholeSeconds / 60)
  const seconds = wholeSeconds % 60
  const hundredths = Math.floor((time % 1000) / 10)
  return `${twoDigits(minutes)}:${twoDigits(seconds)}.${twoDigits(hundredths)}`
}

const TIMECODE = /^(\d+):(\d{1,2})(?:\.(\d{1,3}))?$/

/** Milliseconds of "M:SS[.fff]"; 0 for any text that is not exactly that. */
export function parseTimecode(text: string): number {
  return readTimecode(text) ?? 0
}

/** Milliseconds of "M:SS[.fff]", or null for text that is not a time code. */
export function readTimecode(text: string): number | null {
  const match = TIMECODE.exec(text)
  if (!match) return null
  const minutes = Number(match[1])
  const seconds = Number(match[2])
  const fraction = match[3] === undefined ? 0 : Number(match[3].padEnd(3, '0'))
  const ms = minutes * 60000 + seconds * 1000 + fraction
  // Digits past what a number holds ("999…9:00") read as no time at all, like any
  // other unreadable text, rather than as 0.
  if (!Number.isFinite(ms)) return null
  return ms > 0 ? ms : 0
}
