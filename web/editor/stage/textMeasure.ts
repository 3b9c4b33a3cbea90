// Measures text for the text layout with the web view's own text shaping (a 2D
// canvas's measureText: one call per piece of a line, no page layout). The stage
// and the export both measure here, so they break and place lines alike. A font
// that finishes loading changes the widths: the cache is dropped and subscribers
// lay their text out again.

import type { FontStyle } from '../../model/types'
import { textFontCss, type TextMeasurer } from '../../model/textLayout'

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

let probe: HTMLSpanElement | null = null
let pageLaysOut: boolean | undefined

/**
 * A hidden line of page text, with none of the surrounding text styles, or null
 * where the page lays nothing out (the unit tests' document).
 */
function measuringLine(): HTMLSpanElement | null {
  if (probe?.isConnected) return probe
  if (pageLaysOut === false || typeof document === 'undefined' || !document.body) return null
  probe = document.createElement('span')
  probe.setAttribute('aria-hidden', 'true')
  probe.style.cssText =
    'position:absolute;left:-100000px;top:0;visibility:hidden;pointer-events:none;white-space:pre;letter-spacing:normal;word-spacing:normal;' +
    'font-feature-settings:normal;font-variation-settings:normal;text-transform:none;direction:ltr;unicode-bidi:isolate;font:10px sans-serif'
  probe.textContent = 'x'
  document.body.append(probe)
  pageLaysOut = probe.getBoundingClientRect().width > 0
  if (!pageLaysOut) {
    probe.remove()
    probe = null
  }
  return probe
}

const wordOffsets = new Map<string, number[]>()
const OFFSETS_CACHE_LIMIT = 2_000

/** A left-to-right run's words, each with the spaces after it. */
export function runWords(text: string): string[] {
  return text.split(/(?<= )(?=[^ ])/)
}

/**
 * Where each word of a left-to-right run (runWords) starts as page text sets the
 * run: one layout of the run, then each word's first character read from it.
 * Page text kerns across a space, which a canvas that shapes word by word does
 * not; drawn at these places, its words sit where the stage's do. Null where the
 * page lays nothing out.
 */
export function pageWordOffsets(font: Pick<FontStyle, 'family' | 'weight' | 'size'>, text: string): number[] | null {
  const css = textFontCss(font, font.size)
  const key = `${css}\u0000${text}`
  const known = wordOffsets.get(key)
  if (known) return known
  const line = measuringLine()
  if (!line) return null
  line.style.font = css
  line.textContent = text
  const node = line.firstChild
  if (!node) return null
  const left = line.getBoundingClientRect().left
  const range = document.createRange()
  const offsets: number[] = []
  let start = 0
  for (const word of runWords(text)) {
    if (start === 0) offsets.push(0)
    else {
      range.setStart(node, start)
      range.setEnd(node, start + 1)
      offsets.push(range.getBoundingClientRect().left - left)
    }
    start += word.length
  }
  if (wordOffsets.size >= OFFSETS_CACHE_LIMIT) wordOffsets.clear()
  wordOffsets.set(key, offsets)
  return offsets
}

function fontsChanged() {
  widths.clear()
  wordOffsets.clear()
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
  const wanted = new Set(fonts.map((font) => textFontCss(font, font.size)))
  await Promise.all([...wanted].map((css) => faces.load(css).catch(() => [])))
  await faces.ready
  widths.clear()
  wordOffsets.clear()
}
