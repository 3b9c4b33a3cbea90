import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  computeWaveformPeaks,
  createAudioPlaybackState,
  fitFades,
  isAudioTrackAudibleAt,
  loadAudioBuffer,
  playAudioTrack,
  resampleWaveform,
  stopAllAudio,
  type AudioPlaybackState,
} from './audioEngine'

afterEach(() => {
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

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

/** An audio context that records what the engine asks of it; sources end when the test says so. */
function fakeContext(state: AudioContextState = 'running') {
  const node = () => ({ connect: vi.fn(), disconnect: vi.fn() })
  const context = {
    state,
    currentTime: 0,
    destination: {},
    suspend: vi.fn(() => Promise.resolve()),
    decodeAudioData: vi.fn(async (bytes: ArrayBuffer) => ({ duration: bytes.byteLength }) as AudioBuffer),
    createBufferSource: vi.fn(() => ({ ...node(), buffer: null, start: vi.fn(), stop: vi.fn(), onended: null as null | (() => void) })),
    createGain: vi.fn(() => ({ ...node(), gain: { setValueAtTime: vi.fn(), linearRampToValueAtTime: vi.fn() } })),
  }
  return context
}

function playingState(context = fakeContext()): AudioPlaybackState {
  const state = createAudioPlaybackState()
  state.audioContext = context as unknown as AudioContext
  state.audioBuffers.set('asset', { duration: 10 } as AudioBuffer)
  return state
}

const playOptions = { startTimeMs: 0, trimStartMs: 0, trimEndMs: 0, volume: 1, muted: false, fadeInMs: 0, fadeOutMs: 0, currentGlobalTimeMs: 0 }

describe('sources and the context', () => {
  it('keeps a newer source of a track when the older one reports its end late', () => {
    const now = vi.spyOn(performance, 'now').mockReturnValue(1000)
    const state = playingState()
    playAudioTrack(state, 'track', 'asset', playOptions)
    const first = state.activeSources.get('track')!
    now.mockReturnValue(1100)
    playAudioTrack(state, 'track', 'asset', { ...playOptions, currentGlobalTimeMs: 100 })
    const second = state.activeSources.get('track')!
    expect(second).not.toBe(first)
    first.onended!(new Event('ended'))
    expect(state.activeSources.get('track')).toBe(second)
    expect(state.gainNodes.has('track')).toBe(true)
    expect(state.startTimes.get('track')).toBe(1100)
    second.onended!(new Event('ended'))
    expect([state.activeSources.size, state.gainNodes.size, state.startTimes.size]).toEqual([0, 0, 0])
  })

  it.each([
    ['suspends a running context', 'running', 1],
    ['leaves a suspended context alone', 'suspended', 0],
  ] as const)('stopping everything stops each source and %s', (_name, contextState, suspends) => {
    const context = fakeContext(contextState)
    const state = playingState(context)
    playAudioTrack(state, 'track', 'asset', playOptions)
    const source = state.activeSources.get('track')!
    stopAllAudio(state)
    expect(source.stop).toHaveBeenCalled()
    expect([state.activeSources.size, state.gainNodes.size, state.startTimes.size]).toEqual([0, 0, 0])
    expect(context.suspend).toHaveBeenCalledTimes(suspends)
  })

  it('decodes a data URL by hand when the web view refuses to fetch it', async () => {
    vi.stubGlobal('fetch', vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))))
    const context = fakeContext()
    const state = createAudioPlaybackState()
    state.audioContext = context as unknown as AudioContext
    await loadAudioBuffer(state, 'data:audio/wav;base64,AAECAw==', 'asset_1')
    const bytes = context.decodeAudioData.mock.calls[0][0]
    expect([...new Uint8Array(bytes)]).toEqual([0, 1, 2, 3])
    await expect(loadAudioBuffer(state, 'data:audio/wav;base64', 'asset_2')).rejects.toThrow('Invalid data URL: no comma separator')
  })
})
