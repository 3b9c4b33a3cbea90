// Colour texts and their interpolation. Animated colours travel through HSL
// along the shorter way round the hue circle and come out as lower-case
// "#rrggbb"; anything that is not a plain three- or six-digit hex colour is
// unreadable and switches instead of blending.

export interface Rgb {
  r: number
  g: number
  b: number
}

export interface Hsl {
  /** Degrees, 0 <= h < 360. */
  h: number
  s: number
  l: number
}

const HEX_COLOR = /^#?(?:[0-9a-f]{3}|[0-9a-f]{6})$/i

/** {r, g, b} of "#rgb" or "#rrggbb" (the "#" optional, any case), else null. */
export function parseHexColor(text: string): Rgb | null {
  if (typeof text !== 'string' || !HEX_COLOR.test(text)) return null
  const digits = text.charCodeAt(0) === 35 /* # */ ? text.slice(1) : text
  if (digits.length === 3) {
    const r = parseInt(digits[0], 16)
    const g = parseInt(digits[1], 16)
    const b = parseInt(digits[2], 16)
    return { r: r * 17, g: g * 17, b: b * 17 }
  }
  return {
    r: parseInt(digits.slice(0, 2), 16),
    g: parseInt(digits.slice(2, 4), 16),
    b: parseInt(digits.slice(4, 6), 16),
  }
}

function hexByte(channel: number): string {
  const value = Number.isNaN(channel) ? 0 : Math.round(Math.min(255, Math.max(0, channel)))
  return value < 16 ? `0${value.toString(16)}` : value.toString(16)
}

/** "#rrggbb" in lower case; channels limited to 0..255 and rounded. */
export function formatHexColor(r: number, g: number, b: number): string {
  return `#${hexByte(r)}${hexByte(g)}${hexByte(b)}`
}

export function rgbToHsl(r: number, g: number, b: number): Hsl {
  const rn = r / 255
  const gn = g / 255
  const bn = b / 255
  const max = Math.max(rn, gn, bn)
  const min = Math.min(rn, gn, bn)
  const l = (max + min) / 2
  if (max === min) return { h: 0, s: 0, l }
  const chroma = max - min
  const s = l > 0.5 ? chroma / (2 - max - min) : chroma / (max + min)
  let fraction: number
  if (max === rn) fraction = ((gn - bn) / chroma + (gn < bn ? 6 : 0)) / 6
  else if (max === gn) fraction = ((bn - rn) / chroma + 2) / 6
  else fraction = ((rn - gn) / chroma + 4) / 6
  return { h: fraction * 360, s, l }
}

function hueChannel(p: number, q: number, t: number): number {
  if (t < 0) t += 1
  if (t > 1) t -= 1
  if (t < 1 / 6) return p + (q - p) * 6 * t
  if (t < 1 / 2) return q
  if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6
  return p
}

export function hslToRgb(h: number, s: number, l: number): Rgb {
  const hue = h / 360
  if (s === 0) {
    const grey = Math.round(l * 255)
    return { r: grey, g: grey, b: grey }
  }
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s
  const p = 2 * l - q
  return {
    r: Math.round(hueChannel(p, q, hue + 1 / 3) * 255),
    g: Math.round(hueChannel(p, q, hue) * 255),
    b: Math.round(hueChannel(p, q, hue - 1 / 3) * 255),
  }
}

/**
 * The colour at progress p from a to b. When either text cannot be read
 * ("transparent", rgb(), eight-digit hex, an unresolved "current") the result
 * switches from a to b where p reaches 0.5.
 */
export function interpolateColor(a: string, b: string, p: number): string {
  const from = parseHexColor(a)
  const to = parseHexColor(b)
  if (from === null || to === null) return p < 0.5 ? a : b
  const hslFrom = rgbToHsl(from.r, from.g, from.b)
  const hslTo = rgbToHsl(to.r, to.g, to.b)
  let step = hslTo.h - hslFrom.h
  if (step > 180) step -= 360
  else if (step < -180) step += 360
  const h = (hslFrom.h + step * p + 360) % 360
  const s = hslFrom.s + (hslTo.s - hslFrom.s) * p
  const l = hslFrom.l + (hslTo.l - hslFrom.l) * p
  const rgb = hslToRgb(h, s, l)
  return formatHexColor(rgb.r, rgb.g, rgb.b)
}
