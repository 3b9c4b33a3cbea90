import { describe, expect, it } from 'vitest'
import { colorParts } from './colorParts'
import { COLOR_TEXTS } from './cssColorCases'

describe('colour parts', () => {
  it.each<[string, string, number]>([
    ['#1d4ed8', '#1D4ED8', 1],
    ['#fff8', '#FFFFFF', 0x88 / 255],
    ['#00000040', '#000000', 0x40 / 255],
    ['#ABC', '#AABBCC', 1],
    ['red', '#FF0000', 1],
    ['Transparent', '#000000', 0],
    ['RGB(255, 0, 0)', '#FF0000', 1],
    ['rgb(255 0 0 / 50%)', '#FF0000', 0.5],
    ['rgba(1, 2, 3, 0.25)', '#010203', 0.25],
    ['hsl(120, 100%, 25%)', '#008000', 1],
    ['hwb(0 0% 0%)', '#FF0000', 1],
    ['oklch(100% 0 0 / 0.5)', '#FFFFFF', 0.5],
    // Outside sRGB: clipped per channel.
    ['rgb(-10 300 0)', '#00FF00', 1],
    ['color(display-p3 1 0 0)', '#FF0000', 1],
  ])('%s is %s at alpha %f', (text, hex, alpha) => {
    const parts = colorParts(text)!
    expect(parts.hex).toBe(hex)
    expect(parts.alpha).toBeCloseTo(alpha, 6)
  })

  it.each(COLOR_TEXTS)('reads %s, a colour the document takes', (text) => {
    expect(colorParts(text)).not.toBeNull()
  })
})
