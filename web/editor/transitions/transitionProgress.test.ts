import { describe, expect, it } from 'vitest'
import { cubicBezierY, easeTransitionProgress } from './transitionProgress'
import type { Easing } from '../../model/types'

describe('cubicBezierY', () => {
  it.each([
    [0.5, 0.25, 0.1, 0.25, 1, 0.5375],
    // No shortcut for equal control pairs, unlike the keyframe easing.
    [0.25, 0.3, 0.3, 0.7, 0.7, 0.240625],
    [0, 0.42, 0, 0.58, 1, 0],
    [1, 0.42, 0, 0.58, 1, 1],
  ])('at t=%s with (%s, %s, %s, %s) is %s', (t, x1, y1, x2, y2, expected) => {
    expect(cubicBezierY(t, x1, y1, x2, y2)).toBeCloseTo(expected, 10)
  })
})

describe('easeTransitionProgress', () => {
  const preset = (name: string) => ({ type: 'preset', preset: name }) as Easing
  it.each([
    ['linear', 0.5, 0.5],
    ['ease-in', 0.5, 0.25],
    ['ease-out', 0.5, 0.75],
    ['ease-in-out', 0.25, 0.125],
    ['ease-in-out', 0.5, 0.5],
    ['bounce', 0.3, 0.3],
  ])('preset %s at %s gives %s', (name, p, expected) => {
    expect(easeTransitionProgress(p, preset(name))).toBeCloseTo(expected, 10)
  })

  it('uses the curve for cubic-bezier, is linear without an easing, and never yields NaN', () => {
    expect(easeTransitionProgress(0.5, { type: 'cubic-bezier', x1: 0.25, y1: 0.1, x2: 0.25, y2: 1 })).toBeCloseTo(0.5375)
    expect(easeTransitionProgress(0.4, undefined)).toBe(0.4)
    expect(easeTransitionProgress(Number.NaN, preset('ease-in'))).toBe(1)
  })
})
