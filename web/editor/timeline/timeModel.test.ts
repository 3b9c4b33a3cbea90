import { describe, expect, it } from 'vitest'
import type { Scene } from '../../model/types'
import { formatTimecode, getTotalDuration, globalToSceneTime, parseTimecode, sceneToGlobalTime } from './timeModel'

function scenes(...durations: number[]): Scene[] {
  return durations.map((durationMs, i) => ({
    id: `scene_${i}`,
    name: `Scene ${i}`,
    durationMs,
    background: { color: '#000000' },
    elements: [],
    transition: { type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' } },
  }))
}

describe('getTotalDuration', () => {
  it('adds the scene durations, 0 for none', () => {
    expect(getTotalDuration(scenes(5000, 3000))).toBe(8000)
    expect(getTotalDuration([])).toBe(0)
  })
})

describe('globalToSceneTime', () => {
  const list = scenes(5000, 3000)
  it.each([
    [0, 0, 0],
    [4999, 0, 4999],
    [5000, 1, 0],
    [7999, 1, 2999],
    [8000, 1, 3000],
    [9000, 1, 3000],
  ])('%i → scene %i at %i', (global, sceneIndex, localTimeMs) => {
    expect(globalToSceneTime(list, global)).toEqual({ sceneIndex, localTimeMs })
  })

  it('answers {0, 0} without scenes', () => {
    expect(globalToSceneTime([], 1234)).toEqual({ sceneIndex: 0, localTimeMs: 0 })
  })
})

describe('sceneToGlobalTime', () => {
  const list = scenes(5000, 3000)
  it.each([
    [1, 250, 5250],
    [0, 250, 250],
    [-1, 250, 250],
    [5, 10, 8010],
    [1, 4000, 9000],
  ])('scene %i at %i → %i', (index, local, expected) => {
    expect(sceneToGlobalTime(list, index, local)).toBe(expected)
  })
})

describe('time codes', () => {
  it.each([
    [0, '00:00.00'],
    [1999, '00:01.99'],
    [59999, '00:59.99'],
    [61005, '01:01.00'],
    [754321, '12:34.32'],
    [6000000, '100:00.00'],
    [-20, '00:00.00'],
  ])('formatTimecode(%i) is %s', (ms, text) => {
    expect(formatTimecode(ms)).toBe(text)
  })

  it.each([
    ['00:01.50', 1500],
    ['2:3', 123000],
    ['0:01.5', 1500],
    ['0:00.05', 50],
    ['0:00.123', 123],
    ['1:75', 135000],
    ['100:00.00', 6000000],
    [' 00:01.50', 0],
    ['00:01.50 ', 0],
    ['1:2.3456', 0],
    ['90', 0],
    ['', 0],
    ['-1:00', 0],
    ['1:002', 0],
    ['1:2.', 0],
    ['a:00', 0],
    ['1:٣', 0],
  ])('parseTimecode(%j) is %i', (text, ms) => {
    expect(parseTimecode(text)).toBe(ms)
  })

  it('reads back what it writes, cut to whole hundredths', () => {
    for (const ms of [0, 9, 10, 1999, 59999, 61005, 3599999, 6000000, 12345.678]) {
      expect(parseTimecode(formatTimecode(ms))).toBe(Math.floor(ms / 10) * 10)
    }
  })
})
