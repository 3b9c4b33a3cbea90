import { describe, expect, it } from 'vitest'
import { formatHexColor, hslToRgb, interpolateColor, parseHexColor, rgbToHsl } from './color'

describe('parseHexColor', () => {
  it.each([
    ['#1af', { r: 0x11, g: 0xaa, b: 0xff }],
    ['1af', { r: 0x11, g: 0xaa, b: 0xff }],
    ['#1D4ED8', { r: 0x1d, g: 0x4e, b: 0xd8 }],
    ['#ec4899', { r: 0xec, g: 0x48, b: 0x99 }],
  ])('reads %s', (text, expected) => {
    expect(parseHexColor(text)).toEqual(expected)
  })

  it.each(['red', '#ggg', '#12345z', 'blue12', '#00000040', 'transparent', 'rgb(1,2,3)', 'current', '', '#', '##fff', ' #fff', '#fff '])(
    'treats %j as unreadable',
    (text) => {
      expect(parseHexColor(text)).toBeNull()
    },
  )
})

describe('formatHexColor', () => {
  it.each([
    [[255, 0, 255], '#ff00ff'],
    [[0, 5, 16], '#000510'],
    [[-20, 300, 127.5], '#00ff80'],
    [[NaN, 1, 2], '#000102'],
  ])('writes %j as %s', ([r, g, b], expected) => {
    expect(formatHexColor(r, g, b)).toBe(expected)
  })
})

describe('HSL conversion', () => {
  it.each([
    [[255, 0, 0], { h: 0, s: 1, l: 0.5 }],
    [[0, 0, 255], { h: 240, s: 1, l: 0.5 }],
    [[0, 255, 255], { h: 180, s: 1, l: 0.5 }],
    [[128, 128, 128], { h: 0, s: 0, l: 128 / 255 }],
    [[255, 0, 128], { h: 360 - (128 / 255) * 60, s: 1, l: 0.5 }],
  ])('rgbToHsl %j', ([r, g, b], expected) => {
    const hsl = rgbToHsl(r, g, b)
    expect(hsl.h).toBeCloseTo(expected.h, 6)
    expect(hsl.s).toBeCloseTo(expected.s, 9)
    expect(hsl.l).toBeCloseTo(expected.l, 9)
  })

  it('round-trips every sixteenth step of the cube', () => {
    for (let r = 0; r <= 255; r += 17) {
      for (let g = 0; g <= 255; g += 17) {
        for (let b = 0; b <= 255; b += 17) {
          const { h, s, l } = rgbToHsl(r, g, b)
          expect(hslToRgb(h, s, l)).toEqual({ r, g, b })
        }
      }
    }
  })
})

describe('interpolateColor', () => {
  it.each([
    // Shorter way round the hue circle: 0 → 300 → 240.
    ['#ff0000', '#0000ff', 0.5, '#ff00ff'],
    ['#fff', '#000', 0.5, '#808080'],
    // A step of exactly 180 goes forward from the first hue.
    ['#ff0000', '#00ffff', 0.5, '#80ff00'],
    // Greys have hue 0, so white to blue passes through purple.
    ['#FFFFFF', '#3B82F6', 0.5, '#dab4e3'],
    ['#1D4ED8', '#EC4899', 0.5, '#a12ee6'],
    ['#1D4ED8', '#EC4899', 0, '#1d4ed8'],
    ['#1D4ED8', '#EC4899', 1, '#ec4899'],
  ])('%s → %s at %f is %s', (a, b, p, expected) => {
    expect(interpolateColor(a, b, p)).toBe(expected)
  })

  it.each([
    ['#00000040', '#ff0000'],
    ['current', '#EC4899'],
    ['transparent', '#fff'],
    ['#fff', 'rgb(0, 0, 0)'],
    ['red', '#0000ff'],
  ])('switches from %s to %s where the progress reaches 0.5', (a, b) => {
    expect(interpolateColor(a, b, 0)).toBe(a)
    expect(interpolateColor(a, b, 0.49)).toBe(a)
    expect(interpolateColor(a, b, 0.5)).toBe(b)
    expect(interpolateColor(a, b, 1)).toBe(b)
  })
})
