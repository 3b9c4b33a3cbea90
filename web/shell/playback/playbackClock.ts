// The playback clock's rule for one animation frame, as a pure function: where
// the playhead goes, whether playback stops, and which scene (if any) becomes
// active. The hook in usePlaybackClock.ts runs it on animation frames.

export type TimelineMode = 'global' | 'layer'

export interface LoopRegion {
  startMs: number
  endMs: number
}

export interface PlaybackSettings {
  playbackSpeed: number
  isLooping: boolean
  loopRegion: LoopRegion | null
  timelineMode: TimelineMode
}

export interface ClockFrameInput extends PlaybackSettings {
  currentTimeMs: number
  /** Time between this frame and the previous one on the monotonic clock, before the speed. */
  frameMs: number
  durationMs: number
  sceneIndex: number
  sceneCount: number
}

export interface ClockFrameResult {
  timeMs: number
  stop: boolean
  /** The scene that becomes active with the playhead at 0, or null to stay. */
  nextSceneIndex: number | null
}

export function stepPlayback(input: ClockFrameInput): ClockFrameResult {
  // A frame's time stamp may precede the moment the clock started; never run backwards.
  const elapsed = Math.max(0, input.frameMs) * input.playbackSpeed
  const t = input.currentTimeMs + elapsed
  const D = input.durationMs
  const stay = (timeMs: number): ClockFrameResult => ({ timeMs, stop: false, nextSceneIndex: null })

  if (input.isLooping && input.loopRegion) return stay(t >= input.loopRegion.endMs ? input.loopRegion.startMs : t)
  if (input.isLooping && input.timelineMode === 'layer') return stay(t >= D ? 0 : t)
  if (t >= D && input.timelineMode === 'layer') return { timeMs: D, stop: true, nextSceneIndex: null }
  if (t >= D && input.sceneIndex >= input.sceneCount - 1) {
    if (input.isLooping) return { timeMs: 0, stop: false, nextSceneIndex: 0 }
    return { timeMs: D, stop: true, nextSceneIndex: null }
  }
  if (t >= D) return { timeMs: 0, stop: false, nextSceneIndex: input.sceneIndex + 1 }
  return stay(t)
}
