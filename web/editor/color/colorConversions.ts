// Conversions behind the colour picker. They take "#RRGGBB" (either case) and give
// upper-case "#RRGGBB". The sliders work in whole numbers (hexToHsl, hslToHex); the
// wheel keeps its numbers unrounded (wheelHexToHsl, wheelHslToHex) so a colour does
// not drift while the user drags. Any other text ("transparent", "rgb(...)", a
// broken hex) reads as black rather than as NaN channels.

import { rgbToHsl, type Hsl, type Rgb } from '../../model/color'

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/
const HEX_DIGITS = /^[0-9a-fA-F]{6}$/

export function hexToRgb(hex: string): Rgb {
  if (typeof hex !== 'string' || !HEX_COLOR.test(hex)) return { r: 0, g: 0, b: 0 }
  return {
    r: parseInt(hex.slice(1, 3), 16),
    g: parseInt(hex.slice(3, 5), 16),
    b: parseInt(hex.slice(5, 7), 16),
  }
}

function roundHalfUp(value: number): number {
  return Number.isFinite(value) ? Math.floor(value + 0.5) : 0
}

function channelHex(value: number): string {
  return value.toString(16).padStart(2, '0')
}

/** Channels rounded half up, then held to 0..255. */
export function rgbToHex(r: number, g: number, b: number): string {
  const clamp = (value: number) => Math.min(255, Math.max(0, roundHalfUp(value)))
  return ('#' + channelHex(clamp(r)) + channelHex(clamp(g)) + channelHex(clamp(b))).toUpperCase()
}

function rgbToHslExact(hex: string): Hsl {
  const { r, g, b } = hexToRgb(hex)
  const { h, s, l } = rgbToHsl(r, g, b)
  return { h, s: s * 100, l: l * 100 }
}

/** Whole-number hue, saturation and lightness (a hue just under 360 rounds to 360). */
export function hexToHsl(hex: string): Hsl {
  const { h, s, l } = rgbToHslExact(hex)
  return { h: roundHalfUp(h), s: roundHalfUp(s), l: roundHalfUp(l) }
}

export function wheelHexToHsl(hex: string): Hsl {
  return rgbToHslExact(hex)
}

function hslChannels(h: number, s: number, l: number): [number, number, number] {
  const sn = s / 100
  const ln = l / 100
  const c = (1 - Math.abs(2 * ln - 1)) * sn
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1))
  const m = ln - c / 2
  let rgb: [number, number, number]
  if (h >= 0 && h < 60) rgb = [c, x, 0]
  else if (h >= 60 && h < 120) rgb = [x, c, 0]
  else if (h >= 120 && h < 180) rgb = [0, c, x]
  else if (h >= 180 && h < 240) rgb = [0, x, c]
  else if (h >= 240 && h < 300) rgb = [x, 0, c]
  else rgb = [c, 0, x]
  return [(rgb[0] + m) * 255, (rgb[1] + m) * 255, (rgb[2] + m) * 255]
}

export function hslToHex(h: number, s: number, l: number): string {
  const [r, g, b] = hslChannels(h, s, l)
  return rgbToHex(r, g, b)
}

/** As hslToHex without the clamp: the wheel only passes in-range numbers. */
export function wheelHslToHex(h: number, s: number, l: number): string {
  const [r, g, b] = hslChannels(h, s, l)
  return ('#' + channelHex(roundHalfUp(r)) + channelHex(roundHalfUp(g)) + channelHex(roundHalfUp(b))).toUpperCase()
}

/** Six hexadecimal digits once the first "#" is taken out. */
export function isValidHex(text: string): boolean {
  return HEX_DIGITS.test(text.replace('#', ''))
}

export function normalizeHex(text: string): string {
  return '#' + text.replace('#', '').toUpperCase()
}
