import { describe, expect, it } from 'vitest'
import { formatPlaybackTime, formatSceneDuration } from './timelineFormat'

describe('time texts', () => {
  it.each([
    [0, '0:00.0'],
    [5300, '0:05.3'],
    [59_960, '1:00.0'],
    [65_400, '1:05.4'],
    [720_000, '12:00.0'],
    [-500, '0:00.0'],
  ])('formatPlaybackTime(%i) is %s', (ms, text) => {
    expect(formatPlaybackTime(ms)).toBe(text)
  })

  it.each([
    [5000, '5.0s'],
    [59_900, '59.9s'],
    [59_960, '60.0s'],
    [65_000, '1:05'],
    [119_600, '2:00'],
    [-1, '0.0s'],
  ])('formatSceneDuration(%i) is %s', (ms, text) => {
    expect(formatSceneDuration(ms)).toBe(text)
  })
})
