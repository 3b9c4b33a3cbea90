import { describe, expect, it } from 'vitest'
import {
  DEFAULT_ANIMATED_VALUES,
  applyAnimatedValues,
  evaluateAnimations,
  interpolateKeyframeValue,
  sampleAnimation,
} from './animation'
import type { Animation, AnimationProperty, Easing, KeyframeValue } from './types'

const linear: Easing = { type: 'preset', preset: 'linear' }

function anim(property: AnimationProperty, frames: Array<[number, KeyframeValue]>, easing: Easing = linear): Animation {
  return {
    id: `anim_${property}`,
    property,
    keyframes: frames.map(([timeMs, value], i) => ({ id: `kf_${i}`, timeMs, value })),
    easing,
  }
}

describe('sampleAnimation', () => {
  it('gives null without keyframes and a constant with one', () => {
    expect(sampleAnimation(anim('opacity', []), 100)).toBeNull()
    const single = anim('scale', [[300, 2]])
    expect([0, 300, 5000].map((t) => sampleAnimation(single, t))).toEqual([2, 2, 2])
  })

  it.each([
    [-50, 0],
    [0, 0],
    [250, 0.25],
    [1000, 1],
    [1500, 0.5],
    [2000, 0],
    [9000, 0],
  ])('at %f samples keyframes stored out of order in time order (%f)', (t, expected) => {
    const animation = anim('opacity', [
      [2000, 0],
      [0, 0],
      [1000, 1],
    ])
    const storedOrder = animation.keyframes.map((k) => k.id)
    expect(sampleAnimation(animation, t)).toBeCloseTo(expected, 12)
    expect(animation.keyframes.map((k) => k.id)).toEqual(storedOrder)
  })

  it('takes the first of two keyframes at the same time exactly there, the second just after', () => {
    const animation = anim('opacity', [
      [0, 0],
      [500, 0.2],
      [500, 0.8],
      [1000, 1],
    ])
    expect(sampleAnimation(animation, 500)).toBeCloseTo(0.2, 12)
    expect(sampleAnimation(animation, 500.001)).toBeCloseTo(0.8, 5)
    expect(sampleAnimation(animation, 499.999)).toBeCloseTo(0.2, 5)
  })

  it('eases the progress between keyframes and lets a curve overshoot', () => {
    expect(sampleAnimation(anim('opacity', [[0, 0], [1000, 1]], { type: 'preset', preset: 'ease-in' }), 500)).toBeCloseTo(0.25, 12)
    const overshoot: Easing = { type: 'cubic-bezier', x1: 0, y1: 2, x2: 1, y2: 1 }
    expect(sampleAnimation(anim('scale', [[0, 0], [1000, 10]], overshoot), 500)).toBeCloseTo(12.5, 9)
  })

  it('interpolates offsets and colours, and returns stored colour texts unchanged at the ends', () => {
    const slide = anim('position', [
      [0, { x: 0, y: 24 }],
      [600, { x: 10, y: 0 }],
    ])
    expect(sampleAnimation(slide, 300)).toEqual({ x: 5, y: 12 })
    const color = anim('color', [
      [0, '#1D4ED8'],
      [1000, '#EC4899'],
    ])
    expect(sampleAnimation(color, 0)).toBe('#1D4ED8')
    expect(sampleAnimation(color, 500)).toBe('#a12ee6')
    expect(sampleAnimation(color, 1000)).toBe('#EC4899')
  })
})

describe('interpolateKeyframeValue', () => {
  const kf = (value: KeyframeValue) => ({ id: 'k', timeMs: 0, value })
  it.each<[KeyframeValue, KeyframeValue, number, KeyframeValue]>([
    [0, 10, 0.3, 3],
    [0, 10, 1.2, 12],
    [{ x: 0, y: 0 }, { x: 10, y: -10 }, 0.5, { x: 5, y: -5 }],
    ['#ff0000', '#0000ff', 0.5, '#ff00ff'],
    // Mixed kinds take the later value for the whole interval.
    [1, '#EC4899', 0, '#EC4899'],
    [{ x: 1, y: 1 }, 5, 0.1, 5],
    ['#fff', 3, 0.9, 3],
  ])('%j → %j at %f', (a, b, e, expected) => {
    expect(interpolateKeyframeValue(kf(a), kf(b), e)).toEqual(expected)
  })
})

describe('evaluateAnimations', () => {
  it('starts from the defaults and leaves them for animations without keyframes', () => {
    expect(evaluateAnimations([], 0)).toEqual(DEFAULT_ANIMATED_VALUES)
    expect(evaluateAnimations([anim('opacity', [])], 100)).toEqual(DEFAULT_ANIMATED_VALUES)
  })

  it('lets a later fade-out win over an earlier fade-in at every time', () => {
    const animations = [
      anim('opacity', [
        [0, 0],
        [600, 1],
      ]),
      anim('opacity', [
        [4000, 1],
        [5000, 0],
      ]),
    ]
    expect([0, 300, 4000].map((t) => evaluateAnimations(animations, t).opacity)).toEqual([1, 1, 1])
    expect(evaluateAnimations(animations, 4500).opacity).toBeCloseTo(0.5, 12)
  })

  it('feeds each property its field', () => {
    const values = evaluateAnimations(
      [
        anim('opacity', [[0, 0.5]]),
        anim('scale', [[0, 2]]),
        anim('position', [[0, { x: 3, y: 4 }]]),
        anim('reveal', [[0, 0.25]]),
        anim('rotation', [[0, 90]]),
        anim('color', [[0, '#123456']]),
        anim('videoPlayback', [[0, 0.75]]),
        anim('blur' as AnimationProperty, [[0, 9]]),
      ],
      0,
    )
    expect(values).toEqual({
      opacity: 0.5,
      scale: 2,
      offset: { x: 3, y: 4 },
      reveal: 0.25,
      rotationOffset: 90,
      color: '#123456',
      videoPlayback: 0.75,
    })
  })
})

describe('applyAnimatedValues', () => {
  it('adds the offsets and rotation and carries the other values', () => {
    const transform = { x: 10, y: 20, width: 100, height: 50, rotation: 15 }
    const values = { ...DEFAULT_ANIMATED_VALUES, offset: { x: 5, y: -5 }, rotationOffset: 30, opacity: 0.4, color: '#ffffff' }
    expect(applyAnimatedValues(transform, values)).toEqual({
      x: 15,
      y: 15,
      width: 100,
      height: 50,
      rotation: 45,
      opacity: 0.4,
      scale: 1,
      reveal: 1,
      color: '#ffffff',
      videoPlayback: null,
    })
  })
})
