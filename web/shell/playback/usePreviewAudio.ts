// Keeps the preview audio in step with playback: decodes the document's audio
// assets (with their durations and waveform peaks), trims tracks that run past
// the document's end, starts and stops tracks on every playback frame, and
// releases the audio output when the window loses focus or is hidden.
import { useEffect, useRef, useState, type Dispatch } from 'react'
import {
  computeWaveformPeaks,
  createAudioPlaybackState,
  disposeAudioPlayback,
  loadAudioBuffer,
  playAudioTrack,
  resumeAudioContext,
  stopAllAudio,
  stopAudioTrack,
  type AudioPlaybackState,
} from '../../editor/audio/audioEngine'
import type { EditorAction, VideoDocument } from '../../model/types'
import { assetContentKey } from '../shellDerived'
import { planAudioDrive, tracksToTrim } from './previewAudio'

export const WAVEFORM_BUCKETS = 500

export interface PreviewAudioOptions {
  document: VideoDocument
  isPlaying: boolean
  currentGlobalTimeMs: number
  /** Loaded asset contents (data URLs) by content key. */
  payloadCache: ReadonlyMap<string, string>
  setIsPlaying: (playing: boolean) => void
  /** Sends the trims as upkeep: no step of their own (each joins the edit that caused it), no edited mark, the redo list kept. */
  dispatch: Dispatch<EditorAction>
}

export interface PreviewAudio {
  audioPlayback: AudioPlaybackState
  audioDurations: Record<string, number>
  audioWaveforms: Record<string, number[]>
}

/** Stops every source and closes the context; decoded buffers stay for the next start. */
export function releaseAudioOutput(state: AudioPlaybackState): void {
  stopAllAudio(state)
  const context = state.audioContext
  state.audioContext = null
  if (context && context.state !== 'closed') context.close().catch(() => {})
  state.activeSources.clear()
  state.gainNodes.clear()
  state.startTimes.clear()
}

export function usePreviewAudio({ document, isPlaying, currentGlobalTimeMs, payloadCache, setIsPlaying, dispatch }: PreviewAudioOptions): PreviewAudio {
  const [audioPlayback] = useState(createAudioPlaybackState)
  const [audioDurations, setAudioDurations] = useState<Record<string, number>>({})
  const [audioWaveforms, setAudioWaveforms] = useState<Record<string, number[]>>({})
  const { assets, scenes } = document
  const tracks = document.globalTimeline.audioTracks

  // Audio sources exist only while playing.
  useEffect(() => {
    if (!isPlaying) stopAllAudio(audioPlayback)
  }, [isPlaying, audioPlayback])

  useEffect(() => {
    const onBlur = () => {
      setIsPlaying(false)
      releaseAudioOutput(audioPlayback)
    }
    const onVisibilityChange = () => {
      releaseAudioOutput(audioPlayback)
      if (window.document.hidden) setIsPlaying(false)
    }
    window.addEventListener('blur', onBlur)
    window.document.addEventListener('visibilitychange', onVisibilityChange)
    return () => {
      window.removeEventListener('blur', onBlur)
      window.document.removeEventListener('visibilitychange', onVisibilityChange)
    }
  }, [audioPlayback, setIsPlaying])

  // The drive: once per playback frame, start what became audible, stop what stopped being.
  useEffect(() => {
    if (!isPlaying) return
    // A document without audio tracks never needs the audio output: making (or
    // failing to make) a context on every frame would only cost frame time.
    if (tracks.length > 0) resumeAudioContext(audioPlayback).catch(() => {})
    else if (audioPlayback.activeSources.size === 0) return
    const steps = planAudioDrive(
      tracks,
      assets,
      audioDurations,
      currentGlobalTimeMs,
      (asset) => {
        const key = assetContentKey(asset)
        return key !== null && payloadCache.has(key)
      },
      audioPlayback.activeSources,
    )
    for (const step of steps) {
      if (step.kind === 'stop') {
        stopAudioTrack(audioPlayback, step.trackId)
        continue
      }
      const { track } = step
      playAudioTrack(audioPlayback, track.id, step.assetId, {
        startTimeMs: track.startTimeMs,
        trimStartMs: track.trimStartMs,
        trimEndMs: track.trimEndMs,
        volume: track.volume,
        muted: track.muted,
        fadeInMs: track.fadeInMs,
        fadeOutMs: track.fadeOutMs,
        currentGlobalTimeMs,
      })
    }
  }, [isPlaying, currentGlobalTimeMs, tracks, assets, payloadCache, audioDurations, audioPlayback])

  // Decoding: one decode per asset at a time. Overlapping decodes of one asset
  // would each write their results and trims from the state they started with.
  const decoding = useRef(new Set<string>())
  const mounted = useRef(true)
  useEffect(() => {
    for (const asset of assets) {
      if (asset.kind !== 'audio' || asset.id in audioDurations || decoding.current.has(asset.id)) continue
      const key = assetContentKey(asset)
      const content = key !== null ? payloadCache.get(key) : undefined
      if (content === undefined) continue
      decoding.current.add(asset.id)
      loadAudioBuffer(audioPlayback, content, asset.id)
        .then((buffer) => {
          decoding.current.delete(asset.id)
          if (!mounted.current) return
          const peaks = computeWaveformPeaks(audioPlayback, asset.id, WAVEFORM_BUCKETS)
          setAudioDurations((previous) => ({ ...previous, [asset.id]: buffer.duration * 1000 }))
          setAudioWaveforms((previous) => ({ ...previous, [asset.id]: peaks }))
        })
        .catch((error: unknown) => {
          decoding.current.delete(asset.id)
          console.error('Failed to decode audio:', error)
        })
    }
  }, [assets, payloadCache, audioDurations, scenes, tracks, audioPlayback])

  // The trim rule runs on the latest tracks and scenes, also right after a decode
  // (the new duration re-runs it), so a trim never overwrites a later edit.
  useEffect(() => {
    for (const track of tracksToTrim(tracks, audioDurations, scenes)) {
      dispatch({ type: 'upkeep', command: { type: 'audioTrack.update', audioTrack: track } })
    }
  }, [tracks, audioDurations, scenes, dispatch])

  useEffect(() => {
    mounted.current = true
    return () => {
      mounted.current = false
      disposeAudioPlayback(audioPlayback)
    }
  }, [audioPlayback])

  return { audioPlayback, audioDurations, audioWaveforms }
}
