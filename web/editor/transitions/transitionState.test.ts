import { describe, expect, it } from 'vitest'
import { getTransitionState } from './transitionState'
import { slideOffsets } from './TransitionRenderer'
import type { Scene, SceneTransition } from '../../model/types'

const linear = { type: 'preset', preset: 'linear' } as const
const scene = (id: string, durationMs: number, transition: Partial<SceneTransition> = { type: 'none' }): Scene => ({
  id,
  name: id,
  durationMs,
  background: { color: '#000000' },
  elements: [],
  transition: { durationMs: 500, easing: linear, ...transition } as SceneTransition,
})

describe('getTransitionState', () => {
  const fade = [scene('A', 5000), scene('B', 3000, { type: 'fade', durationMs: 500 })]
  it.each([
    [4499, null],
    [4500, 0],
    [4750, 0.5],
    [4999, 0.998],
    [6000, 1],
  ])('at scene time %s the progress is %s', (time, progress) => {
    const state = getTransitionState(fade, 0, time)
    if (progress === null) expect(state).toBeNull()
    else {
      expect(state!.progress).toBeCloseTo(progress, 10)
      expect(state!.fromScene.id).toBe('A')
      expect(state!.toScene.id).toBe('B')
    }
  })

  it.each([
    ['the last scene', fade, 1, 4900],
    ['an index outside the list', fade, 5, 0],
    ['a next scene without a transition', [scene('A', 5000), scene('B', 3000)], 0, 4900],
  ])('gives nothing for %s', (_name, scenes, index, time) => {
    expect(getTransitionState(scenes, index, time)).toBeNull()
  })

  it('starts a transition longer than its scene before that scene does', () => {
    const long = [scene('A', 1000), scene('B', 1000, { type: 'slide', durationMs: 3000 })]
    expect(getTransitionState(long, 0, 0)!.progress).toBeCloseTo(2 / 3, 10)
    expect(getTransitionState(long, 0, 1000)!.progress).toBe(1)
  })

  it('gives a finished transition, not NaN, for a zero duration', () => {
    const instant = [scene('A', 1000), scene('B', 1000, { type: 'fade', durationMs: 0 })]
    expect(getTransitionState(instant, 0, 999)).toBeNull()
    expect(getTransitionState(instant, 0, 1000)!.progress).toBe(1)
  })
})

describe('slideOffsets', () => {
  it.each([
    ['left', 0.25, 'translateX(-25%)', 'translateX(75%)'],
    ['right', 0.25, 'translateX(25%)', 'translateX(-75%)'],
    ['up', 0.5, 'translateY(-50%)', 'translateY(50%)'],
    ['down', 0.5, 'translateY(50%)', 'translateY(-50%)'],
    ['diagonal', 0.5, undefined, undefined],
  ])('%s at %s', (direction, e, from, to) => {
    expect(slideOffsets(direction, e)).toEqual({ from, to })
  })
})
