import { describe, expect, it } from 'vitest'
import type { Animation, Marker } from '../../model/types'
import { keyframeMarkPercents, sceneMarkersInView } from './SceneTimelineView'

const animation = (times: number[]): Animation => ({
  id: 'a',
  property: 'opacity',
  keyframes: times.map((timeMs, i) => ({ id: `k${i}`, timeMs, value: 1 })),
  easing: { type: 'preset', preset: 'linear' },
})

describe('keyframe marks', () => {
  it('draws one mark per spot of the bar and none outside the window', () => {
    // Window 1000 .. 3000 ms of the element's time.
    const percentOf = (timeMs: number) => ((timeMs - 1000) / 2000) * 100
    expect(keyframeMarkPercents([animation([1000, 1001, 2000]), animation([2000, 3000, 5000, 0])], percentOf)).toEqual([0, 50, 100])
  })

  it('keeps the marks of ten thousand keyframes to a few hundred', () => {
    const times = Array.from({ length: 10_000 }, (_, k) => k * 2160)
    const marks = keyframeMarkPercents([animation(times)], (timeMs) => (timeMs / 21_600_000) * 100)
    expect(marks.length).toBeLessThanOrEqual(401)
    expect(marks[0]).toBe(0)
    expect(marks.at(-1)).toBe(100)
  })
})

describe('markers on the scene bar', () => {
  const markers: Marker[] = [0, 9_000, 10_000, 10_050, 11_000, 12_500, 13_000, 13_049, 13_100, 15_000, 20_000].map((globalTimeMs) => ({
    id: `m${globalTimeMs}`,
    globalTimeMs,
    name: 'M',
    color: '#FBBF24',
  }))
  const times = (shown: Marker[]) => shown.map((marker) => marker.globalTimeMs)

  it('shows those of the scene in the visible window and at its edges, and no others', () => {
    // The scene runs 10 s from 10 s of the document; the window shows 1 s .. 3 s of it (edges of 1 % = 20 ms).
    expect(times(sceneMarkersInView(markers, 10_000, 10_000, 1_000, 2_000))).toEqual([11_000, 12_500, 13_000])
    // 3.05 s .. 8.05 s of it, edges of 50 ms: the marker 50 ms before the window shows at its edge.
    expect(times(sceneMarkersInView(markers, 10_000, 10_000, 3_050, 5_000))).toEqual([13_000, 13_049, 13_100, 15_000])
    // The whole scene in view: its markers from its start to its end, none of the scenes around it.
    expect(times(sceneMarkersInView(markers, 10_000, 10_000, 0, 10_000))).toEqual([10_000, 10_050, 11_000, 12_500, 13_000, 13_049, 13_100, 15_000, 20_000])
    expect(sceneMarkersInView(markers, 10_000, 0, 0, 10_000)).toEqual([])
  })

  it('keeps a thousand markers of a six-hour scene to the few in a zoomed window', () => {
    const many = Array.from({ length: 1_000 }, (_, i) => ({ id: `m${i}`, globalTimeMs: Math.round((i / 999) * 21_600_000), name: 'M', color: '#FBBF24' }))
    expect(sceneMarkersInView(many, 0, 21_600_000, 0, 108_000)).toHaveLength(6)
  })
})
