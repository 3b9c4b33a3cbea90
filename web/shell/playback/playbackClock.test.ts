import { describe, expect, it } from 'vitest'
import { stepPlayback, type ClockFrameInput } from './playbackClock'

const base: ClockFrameInput = {
  currentTimeMs: 1000,
  frameMs: 16,
  durationMs: 5000,
  sceneIndex: 0,
  sceneCount: 3,
  playbackSpeed: 1,
  isLooping: false,
  loopRegion: null,
  timelineMode: 'global',
}
const region = { startMs: 1000, endMs: 2000 }

describe('stepPlayback', () => {
  // changes to the base frame -> playhead, stops, next scene
  it.each([
    ['a plain frame', {}, 1016, false, null],
    ['speed 2', { playbackSpeed: 2 }, 1032, false, null],
    ['speed 0.25', { playbackSpeed: 0.25 }, 1004, false, null],
    ['a frame stamped before the start', { frameMs: -5 }, 1000, false, null],
    ['the loop region end, global', { isLooping: true, loopRegion: region, currentTimeMs: 1990 }, 1000, false, null],
    ['the loop region end, layer', { isLooping: true, loopRegion: region, currentTimeMs: 1990, timelineMode: 'layer' }, 1000, false, null],
    ['a region past the scene end', { isLooping: true, loopRegion: { startMs: 0, endMs: 9000 }, currentTimeMs: 4990 }, 5006, false, null],
    ['a region without looping', { loopRegion: region, currentTimeMs: 1990 }, 2006, false, null],
    ['the scene end, layer, looping', { isLooping: true, timelineMode: 'layer', currentTimeMs: 4990 }, 0, false, null],
    ['the scene end, layer', { timelineMode: 'layer', currentTimeMs: 4990 }, 5000, true, null],
    ['the scene end, global', { currentTimeMs: 4990 }, 0, false, 1],
    ['the last scene end, global', { currentTimeMs: 4990, sceneIndex: 2 }, 5000, true, null],
    ['the last scene end, global, looping', { currentTimeMs: 4990, sceneIndex: 2, isLooping: true }, 0, false, 0],
  ] as const)('at %s', (_label, changes, timeMs, stop, nextSceneIndex) => {
    expect(stepPlayback({ ...base, ...changes })).toEqual({ timeMs, stop, nextSceneIndex })
  })
})
