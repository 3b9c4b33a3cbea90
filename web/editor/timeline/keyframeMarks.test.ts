import { describe, expect, it } from 'vitest'
import type { Animation } from '../../model/types'
import { keyframeMarkPercents } from './SceneTimelineView'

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
