// Snapping of dragged timeline times (element bar edges, keyframes, the
// playhead) to points of interest, tried kind by kind in a fixed priority.

import type { Element } from '../../model/types'

export type SnapPointType = 'playhead' | 'scene-start' | 'scene-end' | 'element-start' | 'element-end' | 'grid'

export interface SnapPoint {
  timeMs: number
  /** What the point is, for the snap indicator; absent on grid points. */
  label?: string
  type: SnapPointType
}

export interface SnapResult {
  snappedTimeMs: number
  didSnap: boolean
  snapTarget: SnapPoint | null
}

/** The snap distance in screen pixels. */
export const TIMELINE_SNAP_THRESHOLD_PX = 10

/** Highest priority first. */
export const SNAP_PRIORITY: readonly SnapPointType[] = [
  'playhead',
  'scene-start',
  'scene-end',
  'element-start',
  'element-end',
  'grid',
]

/** Grid spacing for a timeline zoom in per cent. */
export function getGridIntervalMs(zoomPercent: number): number {
  if (zoomPercent >= 500) return 50
  if (zoomPercent >= 200) return 100
  return 500
}

/**
 * Grid points at every multiple of the interval from 0 up to the duration.
 * An interval that is not a positive number gives no grid at all (instead of
 * never finishing).
 */
export function buildGridSnapPoints(durationMs: number, intervalMs: number): SnapPoint[] {
  const points: SnapPoint[] = []
  if (!(intervalMs > 0) || !Number.isFinite(intervalMs) || !Number.isFinite(durationMs)) return points
  // Multiples are computed, not accumulated, so no rounding drift creeps in.
  for (let k = 0; k * intervalMs <= durationMs; k++) points.push({ timeMs: k * intervalMs, type: 'grid' })
  return points
}

/**
 * The grid point that the nearest snap over `buildGridSnapPoints(durationMs,
 * intervalMs)` would take, worked out by arithmetic: a six-hour scene at a fine
 * grid has hundreds of thousands of points, and a drag snaps on every pointer
 * move. Halfway between two points the earlier wins, as in that list. Null when
 * there is no grid (an interval or duration that is not a positive number).
 */
export function nearestGridSnapPoint(timeMs: number, durationMs: number, intervalMs: number): SnapPoint | null {
  if (!(intervalMs > 0) || !Number.isFinite(intervalMs) || !Number.isFinite(durationMs) || !(durationMs >= 0)) return null
  if (!Number.isFinite(timeMs)) return null
  const last = Math.floor(durationMs / intervalMs)
  // Round half down: of two points at equal distance the earlier is kept.
  const k = Math.min(last, Math.max(0, Math.ceil(timeMs / intervalMs - 0.5)))
  return { timeMs: k * intervalMs, type: 'grid' }
}

/** Playhead, scene start and end, then each element's start and end in list order. */
export function buildSnapPoints(
  elements: readonly Element[],
  excludeElementId: string | null,
  playheadMs: number,
  sceneDurationMs: number,
): SnapPoint[] {
  const points: SnapPoint[] = [
    { timeMs: playheadMs, label: 'Playhead', type: 'playhead' },
    { timeMs: 0, label: 'Scene start', type: 'scene-start' },
    { timeMs: sceneDurationMs, label: 'Scene end', type: 'scene-end' },
  ]
  for (const element of elements) {
    if (element.id === excludeElementId) continue
    const { startMs, durationMs } = element.timing
    points.push({ timeMs: startMs, label: `${element.name} start`, type: 'element-start' })
    points.push({ timeMs: startMs + durationMs, label: `${element.name} end`, type: 'element-end' })
  }
  return points
}

function noSnap(timeMs: number): SnapResult {
  return { snappedTimeMs: timeMs, didSnap: false, snapTarget: null }
}

/** The nearest point within the threshold (equal distance: the earlier point in the list). */
export function findNearestSnap(timeMs: number, points: readonly SnapPoint[], thresholdMs: number): SnapResult {
  let best: SnapPoint | null = null
  let bestDistance = Infinity
  for (const point of points) {
    const distance = Math.abs(point.timeMs - timeMs)
    if (distance < bestDistance) {
      best = point
      bestDistance = distance
    }
  }
  if (best !== null && bestDistance <= thresholdMs) return { snappedTimeMs: best.timeMs, didSnap: true, snapTarget: best }
  return noSnap(timeMs)
}

/** Pixels to milliseconds on a track of that width showing that duration; 0 when either is not positive. */
export function pixelsToMs(pixels: number, trackWidthPx: number, durationMs: number): number {
  if (trackWidthPx <= 0 || durationMs <= 0) return 0
  return (pixels / trackWidthPx) * durationMs
}

export function snapThresholdMs(
  trackWidthPx: number,
  durationMs: number,
  thresholdPx: number = TIMELINE_SNAP_THRESHOLD_PX,
): number {
  return pixelsToMs(thresholdPx, trackWidthPx, durationMs)
}

/** The first kind, in priority order, that has a point within the threshold wins, even over a closer point of a later kind. */
export function snapWithPriority(timeMs: number, points: readonly SnapPoint[], thresholdMs: number): SnapResult {
  for (const type of SNAP_PRIORITY) {
    const ofType = points.filter((point) => point.type === type)
    if (ofType.length === 0) continue
    const result = findNearestSnap(timeMs, ofType, thresholdMs)
    if (result.didSnap) return result
  }
  return noSnap(timeMs)
}
