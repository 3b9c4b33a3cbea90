import { describe, expect, it } from 'vitest'
import type { Element, ShapeElement } from '../../model/types'
import {
  buildGridSnapPoints,
  buildSnapPoints,
  findNearestSnap,
  getGridIntervalMs,
  nearestGridSnapPoint,
  pixelsToMs,
  snapThresholdMs,
  snapWithPriority,
  type SnapPoint,
} from './snapping'

function element(id: string, name: string, startMs: number, durationMs: number): ShapeElement {
  return {
    id,
    name,
    type: 'shape',
    shape: 'rect',
    fill: '#000000',
    stroke: null,
    strokeWidth: 0,
    transform: { x: 0, y: 0, width: 10, height: 10, rotation: 0 },
    timing: { startMs, durationMs },
    animations: [],
    visible: true,
  }
}

const elements: Element[] = [element('el_a', 'Title', 100, 900), element('el_b', 'Logo', 400, 600), element('el_c', 'Drag me', 0, 2000)]

describe('buildSnapPoints', () => {
  it('lists playhead, scene start and end, then each other element start and end', () => {
    expect(buildSnapPoints(elements, 'el_c', 0, 0)).toEqual([
      { timeMs: 0, label: 'Playhead', type: 'playhead' },
      { timeMs: 0, label: 'Scene start', type: 'scene-start' },
      { timeMs: 0, label: 'Scene end', type: 'scene-end' },
      { timeMs: 100, label: 'Title start', type: 'element-start' },
      { timeMs: 1000, label: 'Title end', type: 'element-end' },
      { timeMs: 400, label: 'Logo start', type: 'element-start' },
      { timeMs: 1000, label: 'Logo end', type: 'element-end' },
    ])
    expect(buildSnapPoints(elements, null, 0, 0)).toHaveLength(9)
  })
})

describe('snapWithPriority', () => {
  const points = [...buildSnapPoints(elements, 'el_c', 1509, 5000), ...buildGridSnapPoints(5000, 500)]

  it.each<[string, number, number, SnapPoint | null]>([
    ['playhead 9 ms away beats a grid point at 0', 1500, 9, { timeMs: 1509, label: 'Playhead', type: 'playhead' }],
    ['the grid when the playhead is out of reach', 1500, 8, { timeMs: 1500, type: 'grid' }],
    ['the earlier of two elements ending together', 1000, 5, { timeMs: 1000, label: 'Title end', type: 'element-end' }],
    ['an element start before a nearer element end', 995, 10, { timeMs: 1000, label: 'Title end', type: 'element-end' }],
    ['scene start before a grid point', 3, 5, { timeMs: 0, label: 'Scene start', type: 'scene-start' }],
    ['nothing out of reach', 1250, 10, null],
  ])('%s', (_, time, threshold, target) => {
    const result = snapWithPriority(time, points, threshold)
    expect(result.snapTarget).toEqual(target)
    expect(result.didSnap).toBe(target !== null)
    expect(result.snappedTimeMs).toBe(target ? target.timeMs : time)
  })

  it('prefers an element start over a closer element end', () => {
    const starts = [
      { timeMs: 90, type: 'element-start' as const, label: 'A start' },
      { timeMs: 101, type: 'element-end' as const, label: 'B end' },
    ]
    expect(snapWithPriority(100, starts, 10).snapTarget?.label).toBe('A start')
  })

  it('snaps at exactly the threshold, not a hair beyond', () => {
    const only: SnapPoint[] = [{ timeMs: 100, type: 'grid' }]
    expect(snapWithPriority(110, only, 10).didSnap).toBe(true)
    expect(snapWithPriority(110.0001, only, 10).didSnap).toBe(false)
  })

  it('with a zero threshold only snaps a point at exactly the time', () => {
    const threshold = snapThresholdMs(0, 5000)
    expect(threshold).toBe(0)
    expect(snapWithPriority(1000, points, threshold).snapTarget?.label).toBe('Title end')
    expect(snapWithPriority(1001, points, threshold).didSnap).toBe(false)
  })
})

describe('findNearestSnap', () => {
  it('keeps the first of equally distant points and gives nothing for an empty list', () => {
    const points: SnapPoint[] = [
      { timeMs: 90, type: 'grid' },
      { timeMs: 110, type: 'grid' },
    ]
    expect(findNearestSnap(100, points, 10).snappedTimeMs).toBe(90)
    expect(findNearestSnap(100, [], 10)).toEqual({ snappedTimeMs: 100, didSnap: false, snapTarget: null })
  })
})

describe('grid', () => {
  it.each([
    [2000, 50],
    [500, 50],
    [499, 100],
    [200, 100],
    [199, 500],
    [100, 500],
  ])('zoom %i%% gives a %i ms grid', (zoom, interval) => {
    expect(getGridIntervalMs(zoom)).toBe(interval)
  })

  it.each([
    [1200, 500, [0, 500, 1000]],
    [1000, 500, [0, 500, 1000]],
    [0, 500, [0]],
    [-10, 500, []],
    // A non-positive interval must not loop forever.
    [1000, 0, []],
    [1000, -50, []],
    [1000, NaN, []],
  ])('duration %f every %f', (duration, interval, times) => {
    const points = buildGridSnapPoints(duration, interval)
    expect(points.map((p) => p.timeMs)).toEqual(times)
    expect(points.every((p) => p.type === 'grid' && !('label' in p))).toBe(true)
  })
})

describe('nearestGridSnapPoint', () => {
  it('takes the point the nearest snap over the whole grid would take', () => {
    const cases: Array<[number, number, number]> = [
      [1200, 500, 0],
      [1200, 500, 249],
      [1200, 500, 250],
      [1200, 500, 251],
      [1200, 500, 1199],
      [1200, 500, 5000],
      [1200, 500, -300],
      [1000, 500, 750],
      [0, 500, 30],
      [5000, 100, 1449.99],
      [5000, 50, 2475],
    ]
    for (const [duration, interval, time] of cases) {
      const whole = findNearestSnap(time, buildGridSnapPoints(duration, interval), Infinity).snapTarget
      expect(nearestGridSnapPoint(time, duration, interval), `${time} on ${duration}/${interval}`).toEqual(whole)
    }
  })

  it.each([
    [1000, 0],
    [1000, -50],
    [1000, NaN],
    [-10, 500],
    [Infinity, 500],
  ])('gives no grid for duration %f every %f', (duration, interval) => {
    expect(nearestGridSnapPoint(100, duration, interval)).toBeNull()
  })

  it('snaps along a six-hour scene at the finest grid in one step', () => {
    const sixHours = 21_600_000
    expect(nearestGridSnapPoint(sixHours - 26, sixHours, 50)).toEqual({ timeMs: sixHours - 50, type: 'grid' })
    expect(nearestGridSnapPoint(1e12, sixHours, 50)).toEqual({ timeMs: sixHours, type: 'grid' })
  })
})

describe('pixelsToMs and snapThresholdMs', () => {
  it.each([
    [10, 1000, 5000, 50],
    [10, 0, 5000, 0],
    [10, -5, 5000, 0],
    [10, 1000, 0, 0],
  ])('%i px on %i px showing %i ms is %f ms', (px, width, duration, expected) => {
    expect(pixelsToMs(px, width, duration)).toBe(expected)
  })

  it('defaults to a 10 px threshold', () => {
    expect(snapThresholdMs(1000, 5000)).toBe(50)
    expect(snapThresholdMs(1000, 5000, 4)).toBe(20)
  })
})
