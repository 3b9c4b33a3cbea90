import { describe, expect, it } from 'vitest'
import {
  computeWaveformPeaks,
  createAudioPlaybackState,
  fitFades,
  isAudioTrackAudibleAt,
  loadAudioBuffer,
  resampleWaveform,
} from './audioEngine'

const track = (fields: Partial<{ startTimeMs: number; trimStartMs: number; trimEndMs: number; muted: boolean }>) => ({
  startTimeMs: 0,
  trimStartMs: 0,
  trimEndMs: 0,
  muted: false,
  ...fields,
})

describe('isAudioTrackAudibleAt', () => {
  it.each([
    ['muted', track({ muted: true }), 100, 5000, false],
    ['length unknown, from its start on', track({ startTimeMs: 1000 }), 999_999, 0, true],
    ['length unknown, before its start', track({ startTimeMs: 1000 }), 999, 0, false],
    ['trimmed, at its start', track({ startTimeMs: 2000, trimStartMs: 1000, trimEndMs: 5000 }), 2000, 9000, true],
    ['trimmed, just before its end', track({ startTimeMs: 2000, trimStartMs: 1000, trimEndMs: 5000 }), 5999, 9000, true],
    ['trimmed, at its end', track({ startTimeMs: 2000, trimStartMs: 1000, trimEndMs: 5000 }), 6000, 9000, false],
    ['untrimmed, past the buffer', track({ startTimeMs: 0 }), 3000, 3000, false],
  ])('%s', (_name, value, time, duration, expected) => {
    expect(isAudioTrackAudibleAt(value, time, duration)).toBe(expected)
  })
})

describe('resampleWaveform', () => {
  it('gives zeros without peaks or duration, and a slice of the bar count unchanged', () => {
    expect(resampleWaveform([], 1000, 0, 0, 4)).toEqual([0, 0, 0, 0])
    expect(resampleWaveform([0.5, 0.5], 0, 0, 0, 3)).toEqual([0, 0, 0])
    const peaks = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1]
    // 10 peaks over 10 s: trim 2 s .. 6 s takes indices 2..5.
    expect(resampleWaveform(peaks, 10_000, 2000, 6000, 4)).toEqual([0.3, 0.4, 0.5, 0.6])
  })

  it('interpolates linearly between neighbouring peaks', () => {
    const bars = resampleWaveform([0, 1], 1000, 0, 0, 4)
    expect(bars).toEqual([0, 0.5, 1, 1])
  })
})

describe('fitFades', () => {
  it.each([
    [1000, 2000, 10_000, 1000, 2000],
    [3000, 1000, 2000, 1500, 500],
    [-5, Number.NaN, 100, 0, 0],
  ])('fade-in %d and fade-out %d in a clip of %d', (fadeIn, fadeOut, length, expectedIn, expectedOut) => {
    expect(fitFades(fadeIn, fadeOut, length)).toEqual({ fadeInMs: expectedIn, fadeOutMs: expectedOut })
  })
})

describe('loadAudioBuffer and peaks without a decoded buffer', () => {
  it('returns a cached buffer before looking at the URL, and rejects URLs that are not data URLs', async () => {
    globalThis.AudioContext ??= class {
      state = 'running'
    } as never
    const state = createAudioPlaybackState()
    const buffer = { duration: 1 } as AudioBuffer
    state.audioBuffers.set('asset_1', buffer)
    await expect(loadAudioBuffer(state, 'not a url', 'asset_1')).resolves.toBe(buffer)
    await expect(loadAudioBuffer(state, 'https://example.com/a.wav', 'asset_2')).rejects.toThrow('Invalid data URL format')
    await expect(loadAudioBuffer(state, '', 'asset_2')).rejects.toThrow('Invalid data URL format')
    expect(computeWaveformPeaks(state, 'asset_2', 3)).toEqual([0, 0, 0])
  })
})
