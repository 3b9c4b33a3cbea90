import { describe, expect, it } from 'vitest'
import type { Animation, AnimationPresetName, AnimationProperty } from '../../model/types'
import { getAnimationColor, getAnimationLabel, getAnimationSpan } from './animationBars'

function animation(property: string, preset?: string, times: number[] = [0, 600]): Animation {
  return {
    id: 'anim_1',
    property: property as AnimationProperty,
    ...(preset === undefined ? {} : { preset: preset as AnimationPresetName }),
    keyframes: times.map((timeMs, i) => ({ id: `kf_${i}`, timeMs, value: 0 })),
    easing: { type: 'preset', preset: 'linear' },
  }
}

describe('getAnimationSpan', () => {
  it.each([
    [[], { startMs: 0, endMs: 0, durationMs: 0 }],
    [[300], { startMs: 300, endMs: 300, durationMs: 0 }],
    [[900, 100, 400], { startMs: 100, endMs: 900, durationMs: 800 }],
  ])('keyframes at %j', (times, span) => {
    expect(getAnimationSpan(animation('opacity', undefined, times))).toEqual(span)
  })
})

describe('getAnimationColor and getAnimationLabel', () => {
  it.each([
    ['opacity', undefined, '#3B82F6', 'Opacity'],
    ['opacity', 'fade', '#3B82F6', 'Fade'],
    ['position', 'slide', '#10B981', 'Slide'],
    ['scale', 'scale', '#8B5CF6', 'Scale'],
    ['reveal', 'typewriter', '#F59E0B', 'Typewriter'],
    ['rotation', undefined, '#EC4899', 'Rotation'],
    ['color', 'color', '#14B8A6', 'Color'],
    ['videoPlayback', 'videoStart', '#EF4444', 'VideoStart'],
    ['videoPlayback', undefined, '#EF4444', 'VideoPlayback'],
    // A preset without an entry decides alone: the default colour, not the property's.
    ['opacity', 'sparkle', '#6B7280', 'Sparkle'],
    ['blur', undefined, '#6B7280', 'Blur'],
    ['toString', undefined, '#6B7280', 'ToString'],
    ['rotation', '', '#EC4899', 'Rotation'],
  ])('%s with preset %j: %s, %s', (property, preset, color, label) => {
    const a = animation(property, preset)
    expect(getAnimationColor(a)).toBe(color)
    expect(getAnimationLabel(a)).toBe(label)
  })
})
