// The preview audio engine: decodes each audio asset once, plays one buffer
// source per audible track through its own gain node (trim, volume and fades
// scheduled on the context's clock), and derives waveform peaks for drawing.
// It keeps no document data: every call is handed the track's values.

import type { AudioTrack } from '../../model/types'

export interface AudioPlaybackState {
  /** Created on first use; replaced when found closed. */
  audioContext: AudioContext | null
  /** Decoded buffers by asset id. */
  audioBuffers: Map<string, AudioBuffer>
  /** The playing source of each track, by track id. */
  activeSources: Map<string, AudioBufferSourceNode>
  gainNodes: Map<string, GainNode>
  /** When each source was started, on the page's monotonic clock (ms). */
  startTimes: Map<string, number>
}

/** The track's fields that playback needs, plus the playhead in document time. */
export interface AudioTrackPlayOptions
  extends Pick<AudioTrack, 'startTimeMs' | 'trimStartMs' | 'trimEndMs' | 'volume' | 'muted' | 'fadeInMs' | 'fadeOutMs'> {
  currentGlobalTimeMs: number
}

/** A second start of a track within this many ms of the first is ignored. */
const RESTART_GUARD_MS = 50

export function createAudioPlaybackState(): AudioPlaybackState {
  return {
    audioContext: null,
    audioBuffers: new Map(),
    activeSources: new Map(),
    gainNodes: new Map(),
    startTimes: new Map(),
  }
}

export function ensureAudioContext(state: AudioPlaybackState): AudioContext {
  if (state.audioContext === null || state.audioContext.state === 'closed') state.audioContext = new AudioContext()
  return state.audioContext
}

function base64ToBytes(text: string): ArrayBuffer {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes.buffer
}

async function dataUrlBytes(dataUrl: string): Promise<ArrayBuffer> {
  try {
    const response = await fetch(dataUrl)
    if (!response.ok) throw new Error(`fetch answered ${response.status}`)
    return await response.arrayBuffer()
  } catch {
    // Some web views refuse to fetch data URLs; decode the base64 by hand.
    const comma = dataUrl.indexOf(',')
    if (comma < 0) throw new Error('Invalid data URL: no comma separator')
    return base64ToBytes(dataUrl.slice(comma + 1))
  }
}

/** The decoded buffer of an asset, decoding its data URL the first time. */
export async function loadAudioBuffer(state: AudioPlaybackState, dataUrl: string, assetId: string): Promise<AudioBuffer> {
  const context = ensureAudioContext(state)
  const cached = state.audioBuffers.get(assetId)
  if (cached) return cached
  if (!dataUrl || !dataUrl.startsWith('data:')) throw new Error('Invalid data URL format')
  const bytes = await dataUrlBytes(dataUrl)
  const buffer = await context.decodeAudioData(bytes)
  state.audioBuffers.set(assetId, buffer)
  return buffer
}

function finiteOr(value: number, fallback: number): number {
  return Number.isFinite(value) ? value : fallback
}

/**
 * Fades as they can sound in a clip of length L: never negative, and together
 * never longer than the clip (both shortened in proportion), so the fade-out's
 * gain events never come before the end of the fade-in's ramp.
 */
export function fitFades(fadeInMs: number, fadeOutMs: number, lengthMs: number): { fadeInMs: number; fadeOutMs: number } {
  const fadeIn = Math.max(0, finiteOr(fadeInMs, 0))
  const fadeOut = Math.max(0, finiteOr(fadeOutMs, 0))
  const length = Math.max(0, lengthMs)
  if (fadeIn + fadeOut <= length) return { fadeInMs: fadeIn, fadeOutMs: fadeOut }
  const share = length / (fadeIn + fadeOut)
  return { fadeInMs: fadeIn * share, fadeOutMs: fadeOut * share }
}

/** Starts a track's audio at the playhead; see the guards for when it does nothing. */
export function playAudioTrack(state: AudioPlaybackState, trackId: string, assetId: string, options: AudioTrackPlayOptions): void {
  const context = ensureAudioContext(state)
  const buffer = state.audioBuffers.get(assetId)
  if (!buffer || options.muted) return
  const startedAt = state.startTimes.get(trackId)
  if (startedAt !== undefined && performance.now() - startedAt < RESTART_GUARD_MS) return
  stopAudioTrack(state, trackId)

  const trimStartMs = Math.max(0, finiteOr(options.trimStartMs, 0))
  const endMs = options.trimEndMs > 0 ? options.trimEndMs : buffer.duration * 1000
  const length = endMs - trimStartMs
  const elapsed = options.currentGlobalTimeMs - options.startTimeMs
  if (!(elapsed >= 0) || !(elapsed < length)) return
  const remaining = length - elapsed
  const volume = Math.max(0, finiteOr(options.volume, 1))
  const { fadeInMs, fadeOutMs } = fitFades(options.fadeInMs, options.fadeOutMs, length)

  let gain = volume
  if (fadeInMs > 0 && elapsed < fadeInMs) gain *= elapsed / fadeInMs
  if (fadeOutMs > 0 && remaining < fadeOutMs) gain *= remaining / fadeOutMs

  const source = context.createBufferSource()
  source.buffer = buffer
  const gainNode = context.createGain()
  source.connect(gainNode)
  gainNode.connect(context.destination)
  const t0 = context.currentTime
  gainNode.gain.setValueAtTime(gain, t0)
  if (fadeInMs > 0 && elapsed < fadeInMs) gainNode.gain.linearRampToValueAtTime(volume, t0 + (fadeInMs - elapsed) / 1000)
  if (fadeOutMs > 0) {
    const untilFadeOut = length - fadeOutMs - elapsed
    if (untilFadeOut > 0) gainNode.gain.setValueAtTime(volume, t0 + untilFadeOut / 1000)
    gainNode.gain.linearRampToValueAtTime(0, t0 + remaining / 1000)
  }
  source.start(t0, (trimStartMs + elapsed) / 1000, remaining / 1000)

  state.activeSources.set(trackId, source)
  state.gainNodes.set(trackId, gainNode)
  state.startTimes.set(trackId, performance.now())
  source.onended = () => {
    // A newer source of the same track keeps its entries.
    if (state.activeSources.get(trackId) !== source) return
    state.activeSources.delete(trackId)
    state.gainNodes.delete(trackId)
    state.startTimes.delete(trackId)
  }
}

export function stopAudioTrack(state: AudioPlaybackState, trackId: string): void {
  const source = state.activeSources.get(trackId)
  if (source) {
    try {
      source.stop()
    } catch {
      // Already ended or never started: nothing to stop.
    }
    try {
      source.disconnect()
    } catch {
      // Not connected any more.
    }
  }
  state.gainNodes.get(trackId)?.disconnect()
  state.activeSources.delete(trackId)
  state.gainNodes.delete(trackId)
  state.startTimes.delete(trackId)
}

export function stopAllAudio(state: AudioPlaybackState): void {
  for (const trackId of [...state.activeSources.keys()]) stopAudioTrack(state, trackId)
  state.activeSources.clear()
  state.gainNodes.clear()
  state.startTimes.clear()
  const context = state.audioContext
  if (context && context.state === 'running') context.suspend().catch(() => {})
}

export async function resumeAudioContext(state: AudioPlaybackState): Promise<void> {
  const context = ensureAudioContext(state)
  if (context.state === 'suspended') await context.resume()
}

/** Root-mean-square loudness of each of `bucketCount` equal slices of the asset, scaled into 0..1. */
export function computeWaveformPeaks(state: AudioPlaybackState, assetId: string, bucketCount = 100): number[] {
  const count = Math.max(0, Math.floor(bucketCount))
  const peaks = new Array<number>(count).fill(0)
  const buffer = state.audioBuffers.get(assetId)
  if (!buffer || count === 0) return peaks
  const left = buffer.getChannelData(0)
  const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : null
  const size = Math.floor(left.length / count)
  if (size === 0) return peaks
  for (let k = 0; k < count; k++) {
    const from = k * size
    const to = Math.min((k + 1) * size, left.length)
    let sum = 0
    for (let i = from; i < to; i++) {
      const sample = right ? (left[i] + right[i]) / 2 : left[i]
      sum += sample * sample
    }
    const rms = to > from ? Math.sqrt(sum / (to - from)) : 0
    peaks[k] = Math.min(1, rms * 2.5)
  }
  return peaks
}

/** Bar heights for the trimmed part of a clip, interpolated from the whole file's peaks. */
export function resampleWaveform(
  peaks: readonly number[],
  durationMs: number,
  trimStartMs: number,
  trimEndMs: number,
  barCount = 150,
): number[] {
  const bars = Math.max(0, Math.floor(barCount))
  const zeros = () => new Array<number>(bars).fill(0)
  if (peaks.length === 0 || !(durationMs > 0)) return zeros()
  const n = peaks.length
  const end = trimEndMs > 0 ? trimEndMs : durationMs
  const from = Math.max(0, Math.floor((trimStartMs / durationMs) * n))
  const to = Math.min(n, Math.ceil((end / durationMs) * n))
  const slice = peaks.slice(from, Math.max(from, to))
  if (slice.length === 0) return zeros()
  if (slice.length === bars) return slice
  const result = new Array<number>(bars)
  for (let f = 0; f < bars; f++) {
    const h = (f / bars) * slice.length
    const i = Math.floor(h)
    const j = Math.min(i + 1, slice.length - 1)
    result[f] = slice[i] * (1 - (h - i)) + slice[j] * (h - i)
  }
  return result
}

export interface AudibleTrack {
  startTimeMs: number
  trimStartMs: number
  trimEndMs: number
  muted: boolean
}

export function isAudioTrackAudibleAt(track: AudibleTrack, globalTimeMs: number, bufferDurationMs: number): boolean {
  if (track.muted) return false
  if (bufferDurationMs <= 0 && track.trimEndMs <= 0) return globalTimeMs >= track.startTimeMs
  const length = (track.trimEndMs > 0 ? track.trimEndMs : bufferDurationMs) - track.trimStartMs
  return globalTimeMs >= track.startTimeMs && globalTimeMs < track.startTimeMs + length
}

export function disposeAudioPlayback(state: AudioPlaybackState): void {
  stopAllAudio(state)
  state.audioBuffers.clear()
  state.startTimes.clear()
  const context = state.audioContext
  state.audioContext = null
  if (context && context.state !== 'closed') context.close().catch(() => {})
}
