// What the shell asks of the preview audio engine on a playback frame, and the
// trims that keep untrimmed tracks inside the document, as pure functions.
import { isAudioTrackAudibleAt } from '../../editor/audio/audioEngine'
import type { Asset, AudioTrack, Scene } from '../../model/types'

export type AudioDriveStep = { kind: 'play'; track: AudioTrack; assetId: string } | { kind: 'stop'; trackId: string }

/** The tracks that have a playing source. */
export interface SoundingTracks {
  has(trackId: string): boolean
  keys(): Iterable<string>
}

/**
 * For each track with an asset: start it when it is audible, its content is
 * loaded and it has no playing source; stop it when it is not audible. A
 * playing track is left alone (it is never restarted by a jump of the playhead).
 * A playing track that is gone from the document, or whose asset is, stops at
 * once (also when another project replaced the document).
 */
export function planAudioDrive(
  tracks: readonly AudioTrack[],
  assets: readonly Asset[],
  durations: Readonly<Record<string, number>>,
  globalTimeMs: number,
  hasContent: (asset: Asset) => boolean,
  sounding: SoundingTracks,
): AudioDriveStep[] {
  const steps: AudioDriveStep[] = []
  const playable = new Set<string>()
  for (const track of tracks) {
    const asset = assets.find((candidate) => candidate.id === track.assetId)
    if (!asset) continue
    playable.add(track.id)
    if (isAudioTrackAudibleAt(track, globalTimeMs, durations[asset.id] ?? 0)) {
      if (hasContent(asset) && !sounding.has(track.id)) steps.push({ kind: 'play', track, assetId: asset.id })
    } else {
      steps.push({ kind: 'stop', trackId: track.id })
    }
  }
  for (const trackId of sounding.keys()) {
    if (!playable.has(trackId)) steps.push({ kind: 'stop', trackId })
  }
  return steps
}

/**
 * Untrimmed tracks that would play past the document's end, cut at the end
 * (trimEndMs rounded, halves upwards). Tracks already trimmed, tracks that fit
 * and tracks starting at or after the end are left alone.
 */
export function tracksToTrim(tracks: readonly AudioTrack[], durations: Readonly<Record<string, number>>, scenes: readonly Scene[]): AudioTrack[] {
  const total = scenes.reduce((sum, scene) => sum + scene.durationMs, 0)
  const trimmed: AudioTrack[] = []
  for (const track of tracks) {
    const length = durations[track.assetId]
    if (length === undefined || track.trimEndMs !== 0) continue
    if (track.startTimeMs + length - track.trimStartMs <= total) continue
    const end = track.trimStartMs + (total - track.startTimeMs)
    if (end > track.trimStartMs && end <= length) trimmed.push({ ...track, trimEndMs: Math.round(end) })
  }
  return trimmed
}
