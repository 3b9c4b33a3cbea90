// Times that an earlier version of the editor let into a saved project but
// that lie outside today's bounds: an element dragged past the longest scene
// (its timing was stored before its scene's growth was refused), keyframes
// past it, a marker before the document's start. Opening such a file fits
// those times into the bounds instead of refusing the user's work; anything
// else out of shape is still refused by the document check that follows.

import { MAX_RECORD_DEPTH, isRecordValue } from './schema'
import { KEYFRAME_TIME_MS, MARKER_TIME_MS, clampToRange, fitElementTiming } from './validation'

const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)

function fitElements(elements: unknown, depth: number): void {
  if (!Array.isArray(elements) || depth > MAX_RECORD_DEPTH) return
  for (const element of elements) {
    if (!isRecordValue(element)) continue
    const timing = element.timing
    if (isRecordValue(timing) && isFiniteNumber(timing.startMs) && isFiniteNumber(timing.durationMs) && timing.durationMs >= 0) {
      const fitted = fitElementTiming(timing.startMs, timing.durationMs)
      timing.startMs = fitted.startMs
      timing.durationMs = fitted.durationMs
    }
    if (Array.isArray(element.animations)) {
      for (const animation of element.animations) {
        if (!isRecordValue(animation) || !Array.isArray(animation.keyframes)) continue
        for (const keyframe of animation.keyframes) {
          if (isRecordValue(keyframe) && isFiniteNumber(keyframe.timeMs)) keyframe.timeMs = clampToRange(keyframe.timeMs, KEYFRAME_TIME_MS)
        }
      }
    }
    fitElements(element.children, depth + 1)
  }
}

/** Fits the times of a freshly read document (changed in place: the reader owns it) into the bounds. */
export function fitStoredTimes(document: unknown): void {
  if (!isRecordValue(document)) return
  if (Array.isArray(document.scenes)) {
    for (const scene of document.scenes) if (isRecordValue(scene)) fitElements(scene.elements, 0)
  }
  const timeline = document.globalTimeline
  if (isRecordValue(timeline) && Array.isArray(timeline.markers)) {
    for (const marker of timeline.markers) {
      if (isRecordValue(marker) && isFiniteNumber(marker.globalTimeMs)) marker.globalTimeMs = clampToRange(marker.globalTimeMs, MARKER_TIME_MS)
    }
  }
}
