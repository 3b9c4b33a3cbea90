import { describe, expect, it } from 'vitest'
import {
  initialPresentationState,
  presentationReducer,
  sceneProgressPercent,
  shownSceneIndex,
  type PresentationAction,
  type PresentationState,
} from './presentationState'

const scenes = [{ durationMs: 1000 }, { durationMs: 0 }, { durationMs: 2000 }]
const at = (currentSceneIndex: number, currentTimeMs: number, isPlaying: boolean): PresentationState => ({
  currentSceneIndex,
  currentTimeMs,
  isPlaying,
})

describe('presentationReducer', () => {
  it.each<[string, PresentationState, PresentationAction, PresentationState]>([
    ['forward while paused goes to the next scene without playing', at(0, 500, false), { type: 'forward' }, at(1, 0, false)],
    ['forward while playing pauses', at(0, 500, true), { type: 'forward' }, at(0, 500, false)],
    ['forward on the last scene while paused changes nothing', at(2, 100, false), { type: 'forward' }, at(2, 100, false)],
    ['next on the last scene while playing stops', at(2, 100, true), { type: 'next' }, at(2, 100, false)],
    ['next keeps playing', at(0, 100, true), { type: 'next' }, at(1, 0, true)],
    ['previous on the first scene changes nothing', at(0, 100, false), { type: 'previous' }, at(0, 100, false)],
    ['previous goes back at time 0', at(2, 100, true), { type: 'previous' }, at(1, 0, true)],
    ['goTo the last scene keeps the playing state', at(0, 300, true), { type: 'goTo', index: 2 }, at(2, 0, true)],
    ['goTo outside the list does nothing', at(0, 300, false), { type: 'goTo', index: 3 }, at(0, 300, false)],
    ['play at the end restarts the scene', at(0, 1000, false), { type: 'togglePlay' }, at(0, 0, true)],
    ['play in the middle keeps the time', at(0, 400, false), { type: 'togglePlay' }, at(0, 400, true)],
    ['a tick advances the playhead', at(0, 400, true), { type: 'tick', elapsedMs: 16 }, at(0, 416, true)],
    ['reaching the end moves on and keeps playing', at(0, 990, true), { type: 'tick', elapsedMs: 16 }, at(1, 0, true)],
    ['a scene of duration 0 moves on at once', at(1, 0, true), { type: 'tick', elapsedMs: 0 }, at(2, 0, true)],
    ['the end of the last scene stops at its duration', at(2, 1990, true), { type: 'tick', elapsedMs: 50 }, at(2, 2000, false)],
    ['a tick while paused does nothing', at(0, 10, false), { type: 'tick', elapsedMs: 50 }, at(0, 10, false)],
  ])('%s', (_name, state, action, expected) => {
    expect(presentationReducer(state, action, scenes)).toEqual(expected)
  })

  it('starts within the scene list and shows the first scene for an index that names none', () => {
    expect(initialPresentationState(3, 7, true)).toEqual(at(2, 0, true))
    expect(shownSceneIndex(at(5, 0, false), 3)).toBe(0)
    expect(presentationReducer(at(5, 0, false), { type: 'next' }, scenes)).toEqual(at(1, 0, false))
  })

  it('fills the progress bar by the share of the scene', () => {
    expect(sceneProgressPercent(500, 2000)).toBe(25)
    expect(sceneProgressPercent(0, 0)).toBe(0)
  })
})
