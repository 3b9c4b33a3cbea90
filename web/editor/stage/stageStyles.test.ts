import { describe, expect, it } from 'vitest'
import { effectsToStyle, overrideColor, polygonPoints, strokeToStyle, transformToBoxStyle } from './stageStyles'
import { videoSyncTarget } from './videoSync'
import type { Effect } from '../../model/types'

const shadow = (spread: number, enabled = true): Effect => ({
  id: 's',
  type: 'dropShadow',
  enabled,
  offsetX: 4,
  offsetY: 4,
  blur: 8,
  spread,
  color: '#00000040',
})

describe('style functions', () => {
  it('places the outer box and never gives it a negative size', () => {
    expect(
      transformToBoxStyle({ x: 10, y: 20, width: -5, height: 30, rotation: 0, opacity: 0.5, scale: 0.96, reveal: 1, color: null, videoPlayback: null }),
    ).toEqual({
      position: 'absolute',
      left: 0,
      top: 0,
      width: 0,
      height: 30,
      opacity: 0.5,
      transform: 'translate(10px, 20px) scale(0.96) rotate(0deg)',
    })
  })

  it.each([
    ['a spread-less shadow as a filter', [shadow(0)], { filter: 'drop-shadow(4px 4px 8px #00000040)' }],
    ['a spread shadow as a box shadow', [shadow(2)], { boxShadow: '4px 4px 8px 2px #00000040' }],
    ['nothing for disabled effects', [shadow(0, false), { id: 'b', type: 'blur', enabled: false, amount: 3 }], {}],
    [
      'filters joined in order',
      [{ id: 'b', type: 'blur', enabled: true, amount: 4 }, shadow(0)],
      { filter: 'blur(4px) drop-shadow(4px 4px 8px #00000040)' },
    ],
    [
      'the later blend mode',
      [
        { id: 'm1', type: 'blendMode', enabled: true, mode: 'multiply' },
        { id: 'm2', type: 'blendMode', enabled: true, mode: 'screen' },
      ],
      { mixBlendMode: 'screen' },
    ],
  ] as [string, Effect[], object][])('effects: %s', (_name, effects, expected) => {
    expect(effectsToStyle(effects)).toEqual(expected)
  })

  it.each([
    [null, 2, 'center', {}],
    ['#fff', 0, 'center', {}],
    ['#fff', 2, 'inside', { boxSizing: 'border-box', border: '2px solid #fff' }],
    ['#fff', 2, 'outside', { outline: '2px solid #fff', outlineOffset: '0px' }],
    ['#fff', 2, 'center', { border: '2px solid #fff' }],
    ['#fff', 2, 'sideways', { border: '2px solid #fff' }],
  ])('stroke %s width %s %s', (color, width, alignment, expected) => {
    expect(strokeToStyle(color, width, alignment)).toEqual(expected)
  })

  it('builds polygons with the first vertex up and stars with inner points', () => {
    const hexagon = polygonPoints(6, 50, 50, 50).split(' ').map((p) => p.split(',').map(Number))
    expect(hexagon).toHaveLength(6)
    expect(hexagon[0][0]).toBeCloseTo(50)
    expect(hexagon[0][1]).toBeCloseTo(0)
    // Flat left and right sides: vertices 1 and 2 share x.
    expect(hexagon[1][0]).toBeCloseTo(hexagon[2][0])
    const star = polygonPoints(5, 50, 50, 50, 0.5).split(' ').map((p) => p.split(',').map(Number))
    expect(star).toHaveLength(10)
    expect(Math.hypot(star[1][0] - 50, star[1][1] - 50)).toBeCloseTo(25)
    expect(polygonPoints(4, 0, 0, 10, 1).split(' ')).toHaveLength(4)
  })

  it.each([
    ['shape', 'stroke', '#ff0000', 'stroke', '#ff0000'],
    ['shape', 'fill', '#ff0000', 'stroke', null],
    ['text', 'textColor', '#ff0000', 'textColor', '#ff0000'],
    ['text', 'fill', '#ff0000', 'fill', null],
    ['frame', 'fill', '#00ff00', 'fill', '#00ff00'],
    ['shape', 'fill', 'current', 'fill', null],
    ['image', 'fill', '#ff0000', 'fill', null],
  ] as const)('a %s asks for %s with %s on target %s: %s', (type, target, color, colorTarget, expected) => {
    expect(overrideColor(type, target, color, colorTarget)).toBe(expected)
  })
})

describe('videoSyncTarget', () => {
  const base = { videoStartOffsetMs: 500, videoAnimationDurationMs: 2000, elementStartMs: 1000 }
  it.each([
    ['half-way through the animation while playing', { ...base, videoPlayback: 0.5, currentTimeMs: 2000, isPlaying: true }, 1.5, true],
    ['after the animation', { ...base, videoPlayback: 1, currentTimeMs: 3500, isPlaying: true }, 2.5, false],
    ['paused editor', { ...base, videoPlayback: 0.5, currentTimeMs: 2000, isPlaying: false }, 1.5, false],
    ['no animation follows the scene', { elementStartMs: 1000, videoPlayback: null, currentTimeMs: 2500, isPlaying: true }, 1.5, true],
    ['before the element starts', { elementStartMs: 1000, videoPlayback: null, currentTimeMs: 200, isPlaying: false }, 0, false],
    ['an out-of-range value follows the scene', { ...base, videoPlayback: 1.5, currentTimeMs: 1500, isPlaying: true }, 1, true],
  ])('%s', (_name, input, seconds, play) => {
    const target = videoSyncTarget(input)
    expect(target.seconds).toBeCloseTo(seconds)
    expect(target.play).toBe(play)
  })
})
