import { describe, expect, it } from 'vitest'
import { applyKeyframeEasing, cubicBezierEasing, presetEasing } from './easing'

describe('presetEasing', () => {
  it.each([
    ['ease-in', 0.5, 0.25],
    ['ease-in', 0.2, 0.04],
    ['ease-out', 0.5, 0.75],
    ['ease-out', 0.2, 0.36],
    ['ease-in-out', 0.25, 0.125],
    ['ease-in-out', 0.5, 0.5],
    ['ease-in-out', 0.75, 0.875],
    ['ease-in-out', 1, 1],
    ['linear', 0.3, 0.3],
    ['bounce', 0.3, 0.3],
  ])('%s at %f is %f', (preset, progress, expected) => {
    expect(presetEasing(preset, progress)).toBeCloseTo(expected, 12)
  })

  it('gives exactly 0.5 for ease-in-out at the middle, from its second branch', () => {
    expect(presetEasing('ease-in-out', 0.5)).toBe(0.5)
  })
})

describe('cubicBezierEasing', () => {
  it.each([
    // Equal pairs give a straight line.
    [[0.3, 0.3, 0.7, 0.7], 0.25, 0.25],
    [[0.42, 0, 0.58, 1], 0.5, 0.5],
    // The y polynomial at t = p, not the CSS reading (which gives about 0.80).
    [[0.25, 0.1, 0.25, 1.0], 0.5, 0.5375],
    [[0.25, 0.1, 0.25, 1.0], 0, 0],
    [[0.25, 0.1, 0.25, 1.0], 1, 1],
    // y outside 0..1 overshoots: 3·0.25·0.5·2 + 3·0.5·0.25·1 + 0.125.
    [[0, 2, 1, 1], 0.5, 1.25],
  ])('%j at %f is %f', ([x1, y1, x2, y2], progress, expected) => {
    expect(cubicBezierEasing(x1, y1, x2, y2, progress)).toBeCloseTo(expected, 12)
  })
})

describe('applyKeyframeEasing', () => {
  it('sends presets and curves to their functions', () => {
    expect(applyKeyframeEasing({ type: 'preset', preset: 'ease-in' }, 0.5)).toBe(0.25)
    expect(applyKeyframeEasing({ type: 'cubic-bezier', x1: 0.25, y1: 0.1, x2: 0.25, y2: 1 }, 0.5)).toBeCloseTo(0.5375, 12)
  })
})
