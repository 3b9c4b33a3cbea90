// What a document colour is made of, as the colour field shows and edits it: its
// sRGB colour as "#RRGGBB" and its opacity. The document takes every CSS colour
// (short hex, names, rgb(), hsl(), oklch(), color() ...), so the field reads them
// all with one parser instead of guessing from the first characters of the text:
// an opacity move on "#fff8" or "red" then keeps the colour and writes a text the
// document takes. Colours outside sRGB are clipped per channel, as the page paints them.

import {
  clampRgb,
  converter,
  modeA98,
  modeHsl,
  modeHwb,
  modeLab,
  modeLch,
  modeLrgb,
  modeOklab,
  modeOklch,
  modeP3,
  modeProphoto,
  modeRec2020,
  modeRgb,
  modeXyz50,
  modeXyz65,
  parse,
  useMode as registerMode,
} from 'culori/fn'

// Only the colour spaces a CSS colour text can name, so that the page carries no more of the library.
for (const mode of [modeRgb, modeHsl, modeHwb, modeLab, modeLch, modeOklab, modeOklch, modeLrgb, modeP3, modeA98, modeProphoto, modeRec2020, modeXyz50, modeXyz65]) {
  registerMode(mode)
}

const toRgb = converter('rgb')

export interface ColorParts {
  /** "#RRGGBB" in upper case. */
  hex: string
  /** 0..1. */
  alpha: number
}

const channel = (value: number | undefined) => Math.round(Math.min(1, Math.max(0, value || 0)) * 255)
const hexPair = (value: number) => value.toString(16).padStart(2, '0').toUpperCase()

/** The colour and opacity of a CSS colour text (letter case aside, as CSS), or null when it is none. */
export function colorParts(text: string): ColorParts | null {
  const parsed = typeof text === 'string' && text.length <= 200 ? parse(text.toLowerCase()) : undefined
  if (!parsed) return null
  const rgb = clampRgb(toRgb(parsed))
  const alpha = rgb.alpha === undefined || Number.isNaN(rgb.alpha) ? 1 : Math.min(1, Math.max(0, rgb.alpha))
  return { hex: '#' + hexPair(channel(rgb.r)) + hexPair(channel(rgb.g)) + hexPair(channel(rgb.b)), alpha }
}
