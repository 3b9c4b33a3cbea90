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

/** Value of one hexadecimal digit's character code, or -1. */
function hexDigit(code: number): number {
  if (code >= 48 && code <= 57) return code - 48 // 0-9
  if (code >= 97 && code <= 102) return code - 87 // a-f
  if (code >= 65 && code <= 70) return code - 55 // A-F
  return -1
}

/**
 * {r, g, b} of "#rgb" or "#rrggbb" (the "#" optional, either case), else null.
 * Every character must be a hexadecimal digit: "red" or "#12345z" are unreadable.
 * Read by character codes, as it runs for every animated colour on every frame.
 */
export function parseHexColor(text: string): Rgb | null {
  if (typeof text !== 'string') return null
  const start = text.charCodeAt(0) === 35 /* # */ ? 1 : 0
  const length = text.length - start
  if (length === 3) {
    const r = hexDigit(text.charCodeAt(start))
    const g = hexDigit(text.charCodeAt(start + 1))
    const b = hexDigit(text.charCodeAt(start + 2))
    if (r < 0 || g < 0 || b < 0) return null
    return { r: r * 17, g: g * 17, b: b * 17 }
  }
  if (length === 6) {
    const digits = [0, 0, 0, 0, 0, 0]
    for (let i = 0; i < 6; i++) {
      const digit = hexDigit(text.charCodeAt(start + i))
      if (digit < 0) return null
      digits[i] = digit
    }
    return { r: digits[0] * 16 + digits[1], g: digits[2] * 16 + digits[3], b: digits[4] * 16 + digits[5] }
  }
  return null
}

const HEX_BYTES: string[] = Array.from({ length: 256 }, (_, value) => value.toString(16).padStart(2, '0'))

function hexByte(channel: number): string {
  return HEX_BYTES[Number.isNaN(channel) ? 0 : Math.round(Math.min(255, Math.max(0, channel)))]
}

/** "#rrggbb" in lower case; channels limited to 0..255 and rounded. */
export function formatHexColor(r: number, g: number, b: number): string {
  return '#' + hexByte(r) + hexByte(g) + hexByte(b)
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
