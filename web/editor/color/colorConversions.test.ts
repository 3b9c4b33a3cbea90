import { describe, expect, it } from 'vitest'
import { hexToHsl, hexToRgb, hslToHex, isValidHex, normalizeHex, rgbToHex, wheelHexToHsl, wheelHslToHex } from './colorConversions'

describe('colour conversions', () => {
  it.each([
    ['#FF0001', { h: 360, s: 100, l: 50 }],
    ['#1D4ED8', { h: 224, s: 76, l: 48 }],
    ['#1d4ed8', { h: 224, s: 76, l: 48 }],
    ['#FFFFFF', { h: 0, s: 0, l: 100 }],
    ['#000000', { h: 0, s: 0, l: 0 }],
    ['#3B82F6', { h: 217, s: 91, l: 60 }],
  ])('hexToHsl(%s)', (hex, hsl) => {
    expect(hexToHsl(hex)).toEqual(hsl)
  })

  it.each([
    [[360, 100, 50], '#FF0000'],
    [[0, 100, 50], '#FF0000'],
    [[224, 76, 48], '#1D4FD7'],
    [[-30, 100, 50], '#FF0000'],
    [[90, 91, 60], '#99F63C'],
    [[120, 100, 25], '#008000'],
  ])('hslToHex(%j) is %s', ([h, s, l], hex) => {
    expect(hslToHex(h, s, l)).toBe(hex)
  })

  it.each([
    [[300, -5, 127.5], '#FF0080'],
    [[0, 0, 0], '#000000'],
    [[15.5, 254.49, 10], '#10FE0A'],
  ])('rgbToHex(%j) is %s', ([r, g, b], hex) => {
    expect(rgbToHex(r, g, b)).toBe(hex)
  })

  it('the wheel pair gives a colour back unchanged', () => {
    for (const hex of ['#1D4ED8', '#3B82F6', '#EF4444', '#0F766E', '#FFFFFF', '#7F7F7F']) {
      const { h, s, l } = wheelHexToHsl(hex)
      expect(wheelHslToHex(h, s, l)).toBe(hex)
    }
    const blue = wheelHexToHsl('#3B82F6')
    expect(wheelHslToHex(90, blue.s, blue.l)).toBe('#99F63B')
  })

  it.each(['transparent', 'rgb(1, 2, 3)', '#12', '#GGHHII', '', '#1234567', '123456'])(
    'reads %j as black instead of NaN',
    (text) => {
      expect(hexToRgb(text)).toEqual({ r: 0, g: 0, b: 0 })
      expect(hexToHsl(text)).toEqual({ h: 0, s: 0, l: 0 })
      const { h, s, l } = wheelHexToHsl(text)
      expect(wheelHslToHex(h, s, l)).toBe('#000000')
      expect(hslToHex(hexToHsl(text).h, 100, 50)).toBe('#FF0000')
    },
  )

  it.each([
    ['#1a2b3c', true, '#1A2B3C'],
    ['1a2b3c', true, '#1A2B3C'],
    ['12ab', false, '#12AB'],
    ['#12345G', false, '#12345G'],
  ])('isValidHex / normalizeHex of %s', (text, valid, normal) => {
    expect(isValidHex(text)).toBe(valid)
    expect(normalizeHex(text)).toBe(normal)
  })
})
