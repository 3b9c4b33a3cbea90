// Fixture document for the timeline's browser tests: two scenes (5 s and 3 s,
// the second entering with a fade), an element with three animations, a second
// element to snap to, one marker and one audio track.
import { createDefaultDocument } from '../model/factories'
import type { Animation, AudioTrack, Keyframe, VideoDocument } from '../model/types'
import { rect, scene } from './stageFixtures'

function animation(id: string, preset: Animation['preset'], property: Animation['property'], times: number[]): Animation {
  const keyframes: Keyframe[] = times.map((timeMs, index) => ({ id: `${id}-kf${index}`, timeMs, value: index === 0 ? 0 : 1 }))
  return { id, preset, property, keyframes, easing: { type: 'preset', preset: 'linear' } }
}

export function timelineAudioTrack(): AudioTrack {
  return {
    id: 'track-1',
    name: 'Music',
    assetId: 'asset_music',
    startTimeMs: 1000,
    trimStartMs: 0,
    trimEndMs: 0,
    volume: 0.8,
    muted: false,
    fadeInMs: 0,
    fadeOutMs: 0,
  }
}

export function timelineDocument(): VideoDocument {
  const title = {
    ...rect('title', 100, 100, 300, 100, '#1D4ED8', [
      animation('anim-fade', 'fade', 'opacity', [0, 600]),
      // Two keyframes 4 ms apart: squeezing the span to 50 ms merges them when rounded.
      animation('anim-opacity', undefined, 'opacity', [0, 4, 600]),
      animation('anim-color', 'color', 'color', [0, 1000]),
    ]),
    name: 'Title',
    timing: { startMs: 1000, durationMs: 2000 },
  }
  title.animations[2].keyframes = [
    { id: 'anim-color-kf0', timeMs: 0, value: 'current' },
    { id: 'anim-color-kf1', timeMs: 1000, value: '#EC4899' },
  ]
  title.animations[2].colorTarget = 'fill'
  const other = { ...rect('other', 500, 300, 200, 100), name: 'Other', timing: { startMs: 3700, durationMs: 1300 } }
  const intro = { ...scene('scene-1', '#0B1220', [title, other], 5000), name: 'Intro' }
  const outro = { ...scene('scene-2', '#111827', [], 3000), name: 'Outro' }
  outro.transition = { type: 'slide', durationMs: 500, easing: { type: 'preset', preset: 'linear' }, direction: 'left' }
  const document = createDefaultDocument('Timeline fixture')
  return {
    ...document,
    scenes: [intro, outro],
    globalTimeline: {
      audioTracks: [timelineAudioTrack()],
      markers: [{ id: 'marker-1', globalTimeMs: 6000, name: 'Beat', color: '#FBBF24' }],
    },
  }
}

/** 400 peaks of a slow swell, for the audio row's waveform. */
export function timelineWaveform(): number[] {
  return Array.from({ length: 400 }, (_, i) => 0.3 + 0.6 * Math.abs(Math.sin(i / 20)))
}
