// Where a text element's lines break and where each line sits in its box. The
// stage shows exactly these lines and the export draws exactly these lines, so a
// text looks the same in the preview and in the video. Pure: the caller supplies
// the measuring (a canvas in the page, an estimate in tests).
//
// The rules are those of the stage's text box: 4 px padding, line height 1.1,
// white space kept, a "\n" ends a line. Where else a line may break is Unicode's
// line breaking algorithm (after spaces, after a hyphen, between CJK characters,
// around an em dash, never before closing punctuation), as the page breaks text;
// Thai, Lao, Khmer and Myanmar, written without spaces, break between their
// words as the page's dictionary finds them; a line that ends at a soft hyphen
// shows a hyphen. A piece longer than the line keeps a line of its own and runs
// out of the box (where the box clips it). Each paragraph runs in the direction
// of its first strong character, as the page runs text whose direction is
// "auto": a Hebrew or Arabic paragraph reads from the right, a number inside it
// from the left. A tab advances to the next tab stop, every eight spaces from
// the line's start edge. Lengths are preview units.
//
// Everything here is linear in the length of the text: each piece between two
// break opportunities is measured once, never the line so far, and no pattern or
// loop goes back over a stretch (of blanks, digits or anything else) it passed.

import LineBreaker from 'linebreak'
import { bidiLevels, bidiTypes, visualOrder } from './bidiLevels'
import type { Region } from './shownRegion'
import type { FontStyle } from './types'

export const TEXT_LINE_HEIGHT = 1.1
export const TEXT_PADDING = 4
/** Tab stops lie this many space widths apart (CSS's default tab-size). */
export const TAB_SIZE = 8

/** Measures text in one font at the font's own size, in preview units. */
export interface TextMeasurer {
  width(text: string): number
  /** The font's ascent and descent, as line boxes use them. */
  ascent: number
  descent: number
}

export type TextDirection = 'ltr' | 'rtl'

/**
 * A piece of a line drawn in one call: a word with the spaces after it, or a
 * stretch without spaces, all at one bidirectional level. Both renderers draw
 * each run alone at its place, so they shape and set the same glyphs.
 */
export interface TextRun {
  text: string
  /** Left edge of the run. */
  x: number
  width: number
  /** The direction the run's characters are set in. */
  direction: TextDirection
}

export interface TextLine {
  text: string
  /** Left edge of the line's text. */
  x: number
  /** Top of the line box; its height is the layout's `lineHeight`. */
  y: number
  width: number
  /** The direction of the line's paragraph. */
  direction: TextDirection
  /** The line's runs from left to right (each with its own left edge). */
  runs: TextRun[]
}

export interface TextLayout {
  lines: TextLine[]
  lineHeight: number
  /** From the top of a line box to its baseline. */
  baseline: number
}

/** The fields of a text element that its layout depends on. */
export interface TextLayoutInput {
  text: string
  font: Pick<FontStyle, 'size' | 'align' | 'verticalAlign'>
  width: number
  height: number
}

/** A font family as one CSS name, also where it holds digits ("Source Sans 3"). */
export function fontFamilyCss(family: string): string {
  return `"${String(family ?? '').replace(/["\\]/g, '')}"`
}

/** The CSS font of a text element at a size: weight, size and family. */
export function textFontCss(font: Pick<FontStyle, 'family' | 'weight'>, size: number): string {
  return `${font.weight} ${size}px ${fontFamilyCss(font.family)}`
}

/**
 * Scripts written without spaces between words (Thai, Lao, Myanmar, Khmer, Tai
 * Le, New Tai Lue, Tai Tham, Tai Viet and their extensions): the line breaking
 * package has no dictionary for them and finds no break inside a stretch.
 */
const DICTIONARY_SCRIPT = /[\u0E00-\u0EFF\u1000-\u109F\u1780-\u17FF\u1950-\u19FF\u1A20-\u1AAF\uA9E0-\uA9FF\uAA60-\uAADF]+/g

let words: Intl.Segmenter | null | undefined

/** Where a word begins inside a stretch of a dictionary script, as the page's dictionary finds them. */
function dictionaryBreaks(paragraph: string): number[] {
  const found: number[] = []
  DICTIONARY_SCRIPT.lastIndex = 0
  if (!DICTIONARY_SCRIPT.test(paragraph)) return found
  if (words === undefined) words = typeof Intl.Segmenter === 'function' ? new Intl.Segmenter(undefined, { granularity: 'word' }) : null
  if (!words) return found
  DICTIONARY_SCRIPT.lastIndex = 0
  for (let match = DICTIONARY_SCRIPT.exec(paragraph); match; match = DICTIONARY_SCRIPT.exec(paragraph)) {
    for (const segment of words.segment(match[0])) if (segment.index > 0) found.push(match.index + segment.index)
  }
  return found
}

/**
 * Splits a paragraph at every place where a line may break, by Unicode's line
 * breaking algorithm and, inside a script written without spaces, between its
 * words. Joined, the pieces give the paragraph back; white space stays at the
 * end of the piece before the break.
 */
export function breakOpportunities(paragraph: string): string[] {
  const pieces: string[] = []
  const breaker = new LineBreaker(paragraph)
  const extra = dictionaryBreaks(paragraph)
  let next = breaker.nextBreak()?.position
  let start = 0
  for (let k = 0; next !== undefined || k < extra.length; ) {
    // The two lists of places both grow; take the nearer one (once when both name it).
    let position: number
    if (next === undefined || (k < extra.length && extra[k] < next)) position = extra[k++]
    else {
      position = next
      if (extra[k] === next) k += 1
      next = breaker.nextBreak()?.position
    }
    if (position > start) pieces.push(paragraph.slice(start, position))
    start = Math.max(start, position)
  }
  if (start < paragraph.length || pieces.length === 0) pieces.push(paragraph.slice(start))
  return pieces
}

/**
 * A paragraph's direction: that of its first strong character (letters of a
 * right-to-left script make it "rtl"), skipping what isolates enclose; "ltr"
 * when it has none.
 */
export function paragraphDirection(paragraph: string): TextDirection {
  // Below the Hebrew block only Latin letters are strong (and nothing opens an isolate).
  for (let i = 0; i < paragraph.length; i++) {
    const code = paragraph.charCodeAt(i)
    if (code >= 0x0590) break
    if (/\p{L}/u.test(paragraph[i])) return 'ltr'
  }
  let isolates = 0
  for (const type of bidiTypes(paragraph)) {
    if (type === 'LRI' || type === 'RLI' || type === 'FSI') isolates += 1
    else if (type === 'PDI') isolates = Math.max(isolates - 1, 0)
    else if (isolates === 0 && type === 'L') return 'ltr'
    else if (isolates === 0 && (type === 'R' || type === 'AL')) return 'rtl'
  }
  return 'ltr'
}

const RIGHT_TO_LEFT_OR_EMBEDDING = new Set(['R', 'AL', 'AN', 'LRE', 'RLE', 'LRO', 'RLO', 'PDF', 'LRI', 'RLI', 'FSI', 'PDI'])

/**
 * Whether a text runs wholly left to right: nothing in it is of a right-to-left
 * script, Arabic digits or a direction control, so its words lie in the order
 * they are written.
 */
export function runsLeftToRight(text: string): boolean {
  // Nothing below the Hebrew block is right to left or a direction control.
  let i = 0
  while (i < text.length && text.charCodeAt(i) < 0x0590) i += 1
  return i === text.length || !bidiTypes(text.slice(i)).some((type) => RIGHT_TO_LEFT_OR_EMBEDDING.has(type))
}

const isBlank = (char: string) => char === ' ' || char === '\t'
const isSpace = (char: string) => char === ' '

/** How many characters of a kind end the text (counted from its end, so once per character). */
function trailingCount(text: string, ofKind: (char: string) => boolean): number {
  let count = 0
  while (count < text.length && ofKind(text[text.length - 1 - count])) count += 1
  return count
}

const SOFT_HYPHEN = '\u00AD'
/** What a line that breaks at a soft hyphen shows there, as the page does. */
export const BREAK_HYPHEN = '\u2010'

/** Where the tab at advance `x` takes the line: the next stop, at least half a space on. */
function tabStop(x: number, spaceWidth: number): number {
  const interval = TAB_SIZE * spaceWidth
  if (!(interval > 0)) return x
  let stop = (Math.floor(x / interval) + 1) * interval
  if (stop - x < spaceWidth / 2) stop += interval
  return stop
}

/** The advance after spaces and tabs that follow advance `x`. */
function advanceBlanks(x: number, blanks: string, spaceWidth: number): number {
  for (const char of blanks) x = char === '\t' ? tabStop(x, spaceWidth) : x + spaceWidth
  return x
}

/**
 * The lines of one paragraph wrapped to a width: a line takes pieces while the
 * piece's visible part ends within the width. The spaces and tabs at a wrap stay
 * out of the line (they neither show nor push the line); those at the paragraph's
 * end stay. A line that ends at a soft hyphen shows a hyphen, and leaves the
 * piece before to the next line where the hyphen would not fit.
 */
function wrapParagraph(paragraph: string, maxWidth: number, measure: (text: string) => number, spaceWidth: number): string[] {
  const lines: string[] = []
  let lineStart = 0
  let start = 0
  let advance = 0
  // The last piece's start and the advance before it.
  let lastStart = 0
  let advanceBefore = 0
  const endLine = (end: number) => {
    const text = paragraph.slice(lineStart, end)
    const shown = text.slice(0, text.length - trailingCount(text, isBlank))
    lines.push(shown.endsWith(SOFT_HYPHEN) ? shown.slice(0, -1) + BREAK_HYPHEN : shown)
    lineStart = end
  }
  for (const piece of breakOpportunities(paragraph)) {
    const blanks = trailingCount(piece, isBlank)
    const body = piece.slice(0, piece.length - blanks)
    const bodyWidth = spacedWidth(body, measure, spaceWidth)
    if (start > lineStart && advance + bodyWidth > maxWidth) {
      if (paragraph[start - 1] === SOFT_HYPHEN && lastStart > lineStart && advance + measure(BREAK_HYPHEN) > maxWidth) {
        // The hyphen would run past the width: the line ends before the hyphenated piece.
        endLine(lastStart)
        advance -= advanceBefore
      }
      if (advance + bodyWidth > maxWidth && start > lineStart) {
        endLine(start)
        advance = 0
      }
    }
    lastStart = start
    advanceBefore = advance
    advance = advanceBlanks(advance + bodyWidth, piece.slice(body.length), spaceWidth)
    start += piece.length
  }
  lines.push(paragraph.slice(lineStart))
  return lines
}

/** The paragraphs of a text: each "\n" (or "\r\n", "\r") ends one; a final one adds none. */
function paragraphsOf(text: string): string[] {
  if (text === '') return []
  const lines = text.replace(/\r\n?/g, '\n')
  return (lines.endsWith('\n') ? lines.slice(0, -1) : lines).split('\n')
}

/** The lines of a text wrapped to a width. */
export function wrapTextLines(text: string, maxWidth: number, measure: (text: string) => number): string[] {
  const spaceWidth = measure(' ')
  return paragraphsOf(text).flatMap((paragraph) => wrapParagraph(paragraph, maxWidth, measure, spaceWidth))
}

/**
 * Where a line's text is cut into the pieces drawn one by one: at every change
 * of level and after every stretch of spaces (never before a combining mark).
 * A renderer shapes each piece alone, so both renderers set the same glyphs at
 * the same places.
 */
function pieceEnds(text: string, levels: Uint8Array | null): number[] {
  const ends: number[] = []
  for (let i = 1; i < text.length; i++) {
    const levelChanges = levels !== null && levels[i] !== levels[i - 1]
    const afterSpaces = text[i - 1] === ' ' && text[i] !== ' ' && !/\p{M}/u.test(text[i])
    if (levelChanges || afterSpaces) ends.push(i)
  }
  ends.push(text.length)
  return ends
}

interface PlacedRun extends TextRun {
  /** Distance of the run's left edge from the left of its part. */
  offset: number
}

/**
 * The width of a text in which every space advances one space width: only what
 * lies between spaces is measured, so a stretch of spaces of any length costs
 * nothing to measure. The renderers draw the words between spaces, never the
 * spaces, so nothing shaped across a space is lost.
 */
function spacedWidth(text: string, measure: (text: string) => number, spaceWidth: number): number {
  let width = 0
  let start = 0
  for (let i = 0; i < text.length; ) {
    if (text[i] !== ' ') {
      i += 1
      continue
    }
    if (i > start) width += measure(text.slice(start, i))
    let end = i
    while (end < text.length && text[end] === ' ') end += 1
    width += (end - i) * spaceWidth
    start = i = end
  }
  if (start < text.length) width += measure(text.slice(start))
  return width
}

/**
 * One stretch of a line between tabs as its pieces, each measured alone and set
 * in visual order from the stretch's left edge, and the stretch's width. A
 * piece's run holds what shows of it: the spaces after its word only push the
 * next piece on (to the left of the word in a right-to-left piece).
 */
function partRuns(text: string, paragraphLevel: 0 | 1, measure: (text: string) => number, spaceWidth: number): { runs: PlacedRun[]; width: number } {
  const levels = paragraphLevel === 0 && runsLeftToRight(text) ? null : bidiLevels(text, paragraphLevel)
  const pieces: { text: string; level: number; width: number; spaces: number }[] = []
  let start = 0
  for (const end of pieceEnds(text, levels)) {
    const piece = text.slice(start, end)
    const spaces = trailingCount(piece, isSpace)
    const shown = piece.slice(0, piece.length - spaces)
    pieces.push({ text: shown, level: levels ? levels[start] : 0, width: spacedWidth(shown, measure, spaceWidth), spaces })
    start = end
  }
  const runs: PlacedRun[] = []
  let offset = 0
  for (const index of visualOrder(pieces.map((piece) => piece.level))) {
    const piece = pieces[index]
    const rightToLeft = piece.level % 2 === 1
    const gap = piece.spaces * spaceWidth
    if (piece.text !== '') runs.push({ text: piece.text, x: 0, width: piece.width, direction: rightToLeft ? 'rtl' : 'ltr', offset: rightToLeft ? offset + gap : offset })
    offset += piece.width + gap
  }
  return { runs, width: offset }
}

/**
 * A line's runs, each at its distance from the line's left, and the line's
 * whole advance. The stretches between tabs follow one another from the line's
 * start edge (the left in a left-to-right line, the right in a right-to-left
 * one), each at its tab stop.
 */
function lineRuns(text: string, direction: TextDirection, measure: (text: string) => number, spaceWidth: number): { runs: PlacedRun[]; width: number } {
  const parts: { runs: PlacedRun[]; start: number; width: number }[] = []
  let advance = 0
  text.split('\t').forEach((part, index) => {
    if (index > 0) advance = tabStop(advance, spaceWidth)
    if (part === '') return
    const placed = partRuns(part, direction === 'rtl' ? 1 : 0, measure, spaceWidth)
    parts.push({ runs: placed.runs, start: advance, width: placed.width })
    advance += placed.width
  })
  const runs: PlacedRun[] = []
  for (const part of direction === 'rtl' ? parts.reverse() : parts) {
    const left = direction === 'rtl' ? advance - part.start - part.width : part.start
    for (const run of part.runs) runs.push({ ...run, offset: left + run.offset })
  }
  return { runs, width: advance }
}

/** Whether a line of the layout lies across a region of its box. */
export function lineCrosses(layout: TextLayout, line: TextLine, region: Region): boolean {
  return line.y < region.bottom && line.y + layout.lineHeight > region.top
}

/** Whether a run lies across a region of its box. */
export function runCrosses(run: TextRun, region: Region): boolean {
  return run.x < region.right && run.x + run.width > region.left
}

/** The lines that show in a box of the given height, which clips the others away. */
export function visibleLines(layout: TextLayout, height: number): TextLine[] {
  const box = { left: -Infinity, top: 0, right: Infinity, bottom: height }
  return layout.lines.filter((line) => lineCrosses(layout, line, box))
}

/** The runs of a line that show in a box of the given width, which clips the others away. */
export function visibleRuns(line: TextLine, width: number): TextRun[] {
  const box = { left: 0, top: -Infinity, right: width, bottom: Infinity }
  return line.runs.filter((run) => runCrosses(run, box))
}

const VERTICAL_SHARE: Readonly<Record<string, number>> = { middle: 0.5, bottom: 1 }

/**
 * Lines and their places in the box. The block of lines sits at the top, middle
 * or bottom of the padded box (a block taller than that space runs out at both
 * ends when centred, at the top when at the bottom); each line is aligned in the
 * padded width, a line wider than that starting at the left padding.
 */
export function layoutText(input: TextLayoutInput, measurer: TextMeasurer): TextLayout {
  const size = input.font.size
  const lineHeight = TEXT_LINE_HEIGHT * size
  const innerWidth = Math.max(input.width - 2 * TEXT_PADDING, 0)
  const innerHeight = Math.max(input.height - 2 * TEXT_PADDING, 0)
  const measure = (text: string) => measurer.width(text)
  const spaceWidth = measure(' ')
  const placed: Omit<TextLine, 'y'>[] = []
  for (const paragraph of paragraphsOf(String(input.text ?? ''))) {
    const direction = paragraphDirection(paragraph)
    for (const text of wrapParagraph(paragraph, innerWidth, measure, spaceWidth)) {
      const { runs, width } = lineRuns(text, direction, measure, spaceWidth)
      const room = innerWidth - width
      let offset = 0
      if (room > 0 && input.font.align === 'center') offset = room / 2
      else if (room > 0 && input.font.align === 'right') offset = room
      const x = TEXT_PADDING + offset
      // Each run starts on a whole unit: page text and a canvas set glyphs that
      // start between pixels on different fractions of a pixel, and a run's
      // glyphs would then differ between the stage and the video at their edges.
      placed.push({ text, x, width, direction, runs: runs.map(({ offset: runOffset, ...run }) => ({ ...run, x: Math.round(x + runOffset) })) })
    }
  }
  const share = VERTICAL_SHARE[input.font.verticalAlign ?? 'top'] ?? 0
  const top = TEXT_PADDING + (innerHeight - placed.length * lineHeight) * share
  const lines = placed.map((line, index) => ({ ...line, y: top + index * lineHeight }))
  // The glyphs sit in the middle of their line box: half the leading above the
  // ascent, in whole units as page text lays it out.
  const baseline = Math.floor((lineHeight - (measurer.ascent + measurer.descent)) / 2) + measurer.ascent
  return { lines, lineHeight, baseline }
}
