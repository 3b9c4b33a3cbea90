// Measures text for the text layout with the web view's own text shaping (a 2D
// canvas's measureText: one call per piece of a line, no page layout). The stage
// and the export both measure here, so they break and place lines alike. A font
// that finishes loading changes the widths: the cache is dropped and subscribers
// lay their text out again.

import type { FontStyle } from '../../model/types'
import { layoutText, textFontCss, type TextLayout, type TextMeasurer } from '../../model/textLayout'

type MeasuringContext = OffscreenCanvasRenderingContext2D

const widths = new Map<string, number>()
const WIDTH_CACHE_LIMIT = 20_000
let measuring: MeasuringContext | null | undefined
let fontChanges = 0
const fontListeners = new Set<() => void>()
let watchingFonts = false

function measuringContext(): MeasuringContext | null {
  if (measuring !== undefined) return measuring
  measuring = null
  try {
    // Both web views the page runs in have OffscreenCanvas; the unit tests' document has none.
    if (typeof OffscreenCanvas !== 'undefined') measuring = new OffscreenCanvas(1, 1).getContext('2d')
  } catch {
    measuring = null
  }
  return measuring
}

function fontsChanged() {
  widths.clear()
  fontChanges += 1
  for (const listener of fontListeners) listener()
}

function fontFaces(): FontFaceSet | null {
  return typeof document !== 'undefined' && document.fonts ? document.fonts : null
}

/** Calls back whenever a font finished loading; answers the unsubscribe. */
export function subscribeFontChanges(listener: () => void): () => void {
  const faces = fontFaces()
  if (faces && !watchingFonts) {
    watchingFonts = true
    faces.addEventListener('loadingdone', fontsChanged)
  }
  fontListeners.add(listener)
  return () => {
    fontListeners.delete(listener)
  }
}

/** Grows by one whenever fonts finished loading, so layouts can tell theirs is stale. */
export function fontChangeCount(): number {
  return fontChanges
}

/**
 * A measurer for a text element's font at its own size. Without a canvas (the
 * unit tests' document) widths are estimated from the character count.
 */
export function pageTextMeasurer(font: Pick<FontStyle, 'family' | 'weight' | 'size'>): TextMeasurer {
  const css = textFontCss(font, font.size)
  const ctx = measuringContext()
  if (!ctx) return { width: (text) => text.length * font.size * 0.5, ascent: font.size * 0.8, descent: font.size * 0.2 }
  ctx.font = css
  const metrics = ctx.measureText('')
  const ascent = metrics.fontBoundingBoxAscent ?? font.size * 0.8
  const descent = metrics.fontBoundingBoxDescent ?? font.size * 0.2
  return {
    ascent,
    descent,
    width(text) {
      const key = `${css}\u0000${text}`
      let width = widths.get(key)
      if (width === undefined) {
        if (widths.size >= WIDTH_CACHE_LIMIT) widths.clear()
        // Another measurer may have set its own font since.
        ctx.font = css
        width = ctx.measureText(text).width
        widths.set(key, width)
      }
      return width
    },
  }
}

/**
 * Loads every given font (weight, family) that the page declares and waits for
 * it, so that nothing is measured or drawn in a fallback font; fonts the machine
 * has installed are there at once.
 */
export async function loadTextFonts(fonts: readonly Pick<FontStyle, 'family' | 'weight' | 'size'>[]): Promise<void> {
  const faces = fontFaces()
  if (!faces) return
  // Fonts already there (installed, or loaded before) change no width: what was
  // measured and laid out with them, on the stage say, stays good.
  const wanted = [...new Set(fonts.map((font) => textFontCss(font, font.size)))].filter((css) => {
    try {
      return !faces.check(css)
    } catch {
      return true
    }
  })
  if (wanted.length === 0) return
  await Promise.all(wanted.map((css) => faces.load(css).catch(() => [])))
  await faces.ready
  fontsChanged()
}

type LayoutFont = Pick<FontStyle, 'family' | 'weight' | 'size' | 'align' | 'verticalAlign'>

/**
 * Layouts of texts by everything a layout reads (the text, the font's family,
 * weight, size and alignments, the box's width and height), for a renderer that
 * draws the same texts frame after frame: a text is laid out again only when
 * one of these changes, or when a font finished loading.
 */
export class TextLayoutCache {
  private readonly layouts = new Map<string, Map<string, TextLayout>>()
  private size = 0
  private characters = 0
  private fontsVersion = fontChangeCount()
  /** Layouts, and characters laid out, kept at most; past either the cache starts over. */
  static readonly LIMIT = 256
  static readonly CHARACTER_LIMIT = 2_000_000

  layout(text: string, font: LayoutFont, width: number, height: number): TextLayout {
    if (this.fontsVersion !== fontChangeCount() || this.size >= TextLayoutCache.LIMIT || this.characters >= TextLayoutCache.CHARACTER_LIMIT) {
      this.layouts.clear()
      this.size = 0
      this.characters = 0
      this.fontsVersion = fontChangeCount()
    }
    // Keyed first by the text itself, whose hash the engine keeps with the string.
    let byBox = this.layouts.get(text)
    if (!byBox) this.layouts.set(text, (byBox = new Map()))
    const key = `${textFontCss(font, font.size)}\u0000${font.align}\u0000${font.verticalAlign ?? ''}\u0000${width}\u0000${height}`
    let layout = byBox.get(key)
    if (!layout) {
      layout = layoutText({ text, font, width, height }, pageTextMeasurer(font))
      byBox.set(key, layout)
      this.size += 1
      this.characters += text.length
    }
    return layout
  }
}

/** The layouts the stage shows and the export draws, shared so that each text is laid out once. */
export const textLayouts = new TextLayoutCache()
