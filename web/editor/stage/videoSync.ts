// Where a stage video should stand and whether it should run, decided anew from
// the scene time on every check so the video never drifts from the editor's clock.

export const VIDEO_DRIFT_TOLERANCE_S = 0.05
const DEFAULT_VIDEO_SPAN_MS = 2000

export interface VideoSyncInput {
  videoPlayback: number | null | undefined
  videoStartOffsetMs?: number
  videoAnimationDurationMs?: number
  elementStartMs?: number
  currentTimeMs: number
  isPlaying: boolean
}

export interface VideoSyncTarget {
  seconds: number
  play: boolean
}

export function videoSyncTarget(input: VideoSyncInput): VideoSyncTarget {
  const offset = input.videoStartOffsetMs ?? 0
  const span = input.videoAnimationDurationMs ?? DEFAULT_VIDEO_SPAN_MS
  const v = input.videoPlayback
  if (typeof v === 'number' && v >= 0 && v <= 1) {
    return { seconds: (offset + v * span) / 1000, play: input.isPlaying && v > 0 && v < 1 }
  }
  const elapsed = Math.max(0, input.currentTimeMs - (input.elementStartMs ?? 0))
  return { seconds: Math.max(0, (offset + elapsed) / 1000), play: input.isPlaying }
}

/** Applies a target to a media element: seek on drift, then play or pause. */
export function syncVideoElement(video: HTMLVideoElement, target: VideoSyncTarget): void {
  if (Math.abs(video.currentTime - target.seconds) > VIDEO_DRIFT_TOLERANCE_S) {
    try {
      video.currentTime = target.seconds
    } catch {
      // Not seekable yet (no metadata); the next check tries again.
    }
  }
  if (target.play && video.paused) {
    const request = video.play()
    // The web view may refuse to play (autoplay rules); the next check asks again.
    if (request && typeof request.catch === 'function') request.catch(() => {})
  } else if (!target.play && !video.paused) {
    video.pause()
  }
}
