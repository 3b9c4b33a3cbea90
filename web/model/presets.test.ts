import { describe, expect, it } from 'vitest'
import { createPresetAnimation } from './presets'

describe('createPresetAnimation', () => {
  it.each([
    ['slide', 'position', [0, { x: 0, y: 24 }], [600, { x: 0, y: 0 }], 'ease-out', {}],
    ['scale', 'scale', [0, 0.96], [500, 1], 'ease-out', {}],
    ['typewriter', 'reveal', [0, 0], [800, 1], 'linear', {}],
    ['rotate', 'rotation', [0, 0], [1000, 360], 'ease-in-out', {}],
    ['color', 'color', [0, 'current'], [1000, '#EC4899'], 'ease-in-out', { colorTarget: 'fill' }],
    ['videoStart', 'videoPlayback', [0, 0], [2000, 1], 'linear', { videoStartOffsetMs: 0 }],
    ['fade', 'opacity', [0, 0], [600, 1], 'ease-out', {}],
  ] as const)('%s', (preset, property, first, second, easing, extra) => {
    const animation = createPresetAnimation(preset)
    expect(animation).toEqual({
      id: expect.stringMatching(/^anim_/),
      preset,
      property,
      keyframes: [
        { id: expect.stringMatching(/^kf_/), timeMs: first[0], value: first[1] },
        { id: expect.stringMatching(/^kf_/), timeMs: second[0], value: second[1] },
      ],
      easing: { type: 'preset', preset: easing },
      ...extra,
    })
    // Field order is the order the project file writes.
    expect(Object.keys(animation)).toEqual(['id', 'preset', 'property', 'keyframes', 'easing', ...Object.keys(extra)])
  })

  it.each([undefined, 'sparkle', '', 'toString', 'constructor'])('gives the fade for %j', (name) => {
    const animation = createPresetAnimation(name)
    expect(animation.preset).toBe('fade')
    expect(animation.property).toBe('opacity')
  })

  it('takes identifiers animation first, then keyframes, and shares nothing between calls', () => {
    const a = createPresetAnimation('slide')
    const b = createPresetAnimation('slide')
    const counter = (id: string) => Number(id.split('_').pop())
    expect(counter(a.keyframes[0].id)).toBe(counter(a.id) + 1)
    expect(counter(a.keyframes[1].id)).toBe(counter(a.id) + 2)
    expect(b.id).not.toBe(a.id)
    expect(b.keyframes.map((k) => k.id)).not.toEqual(a.keyframes.map((k) => k.id))
    expect(b.keyframes[0].value).not.toBe(a.keyframes[0].value)
    expect(b.easing).not.toBe(a.easing)
  })
})
