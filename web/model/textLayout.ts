// Where a text element's lines break and where each line sits in its box. The
// stage shows exactly these lines and the export draws exactly these lines, so a
// text looks the same in the preview and in the video. Pure: the caller supplies
// the measuring (a canvas in the page, an estimate in tests).
//
// The rules are those of the stage's text box: 4 px padding, line height 1.1,
// white space kept, a "\n" ends a line. Where else a line may break is Unicode's
// line breaking algorithm (after spaces, after a hyphen, between CJK characters,
// around an em dash, never before closing punctuation), as the page breaks text;
// a piece longer than the line keeps a line of its own and runs out of the box
// (where the box clips it). Each paragraph runs in the direction of its first
// strong character, as the page runs text whose direction is "auto": a Hebrew or
// Arabic paragraph reads from the right. A tab advances to the next tab stop,
// every eight spaces from the line's start edge. Lengths are preview units.
//
// Everything here is linear in the length of the text: each piece between two
// break opportunities is measured once, never the line so far.

import bidiFactory from 'bidi-js'
import LineBreaker from 'linebreak'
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
 * A stretch of a line between tabs, drawn as one run in the line's direction, so
 * that the renderer's own bidirectional ordering puts its words in place.
 */
export interface TextRun {
  text: string
  /** Left edge of the run. */
  x: number
  width: number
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
  /** The line's runs in reading order (each with its own left edge). */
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
 * Splits a paragraph at every place where a line may break, by Unicode's line
 * breaking algorithm. Joined, the pieces give the paragraph back; white space
 * stays at the end of the piece before the break.
 */
export function breakOpportunities(paragraph: string): string[] {
  const pieces: string[] = []
  const breaker = new LineBreaker(paragraph)
  let start = 0
  for (let next = breaker.nextBreak(); next; next = breaker.nextBreak()) {
    if (next.position > start) pieces.push(paragraph.slice(start, next.position))
    start = next.position
  }
  if (start < paragraph.length || pieces.length === 0) pieces.push(paragraph.slice(start))
  return pieces
}

let bidi: ReturnType<typeof bidiFactory> | null = null

/**
 * A paragraph's direction: that of its first strong character (letters of a
 * right-to-left script make it "rtl"), skipping what isolates enclose; "ltr"
 * when it has none.
 */
export function paragraphDirection(paragraph: string): TextDirection {
  bidi ??= bidiFactory()
  let isolates = 0
  for (const char of paragraph) {
    const type = bidi.getBidiCharTypeName(char)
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
  bidi ??= bidiFactory()
  for (const char of text) if (RIGHT_TO_LEFT_OR_EMBEDDING.has(bidi.getBidiCharTypeName(char))) return false
  return true
}

const TRAILING_BLANKS = /[ \t]+$/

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
 * end stay.
 */
function wrapParagraph(paragraph: string, maxWidth: number, measure: (text: string) => number, spaceWidth: number): string[] {
  const lines: string[] = []
  let lineStart = 0
  let start = 0
  let advance = 0
  for (const piece of breakOpportunities(paragraph)) {
    const blanks = TRAILING_BLANKS.exec(piece)?.[0] ?? ''
    const body = piece.slice(0, piece.length - blanks.length)
    const bodyWidth = body === '' ? 0 : measure(body)
    if (start > lineStart && advance + bodyWidth > maxWidth) {
      lines.push(paragraph.slice(lineStart, start).replace(TRAILING_BLANKS, ''))
      lineStart = start
      advance = 0
    }
    advance = advanceBlanks(advance + bodyWidth, blanks, spaceWidth)
    start += piece.length
  }
  lines.push(paragraph.slice(lineStart))
  return lines
}

/** The paragraphs of a text: each "\n" (or "\r\n", "\r") ends one; a final one adds none. */
function paragraphsOf(text: string): string[] {
  if (text === '') return []
  return text.replace(/\r\n?/g, '\n').replace(/\n$/, '').split('\n')
}

/** The lines of a text wrapped to a width. */
export function wrapTextLines(text: string, maxWidth: number, measure: (text: string) => number): string[] {
  const spaceWidth = measure(' ')
  return paragraphsOf(text).flatMap((paragraph) => wrapParagraph(paragraph, maxWidth, measure, spaceWidth))
}

/**
 * A line's runs between its tabs, each at its distance from the line's start
 * edge (the left in a left-to-right line, the right in a right-to-left one), and
 * the line's whole advance.
 */
function lineRuns(text: string, measure: (text: string) => number, spaceWidth: number): { runs: { text: string; start: number; width: number }[]; width: number } {
  const runs: { text: string; start: number; width: number }[] = []
  let advance = 0
  text.split('\t').forEach((part, index) => {
    if (index > 0) advance = tabStop(advance, spaceWidth)
    const width = part === '' ? 0 : measure(part)
    if (part !== '') runs.push({ text: part, start: advance, width })
    advance += width
  })
  return { runs, width: advance }
}

/** The lines that show in a box of the given height, which clips the others away. */
export function visibleLines(layout: TextLayout, height: number): TextLine[] {
  return layout.lines.filter((line) => line.y < height && line.y + layout.lineHeight > 0)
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
      const { runs, width } = lineRuns(text, measure, spaceWidth)
      const room = innerWidth - width
      let offset = 0
      if (room > 0 && input.font.align === 'center') offset = room / 2
      else if (room > 0 && input.font.align === 'right') offset = room
      const x = TEXT_PADDING + offset
      placed.push({
        text,
        x,
        width,
        direction,
        runs: runs.map((run) => ({ text: run.text, width: run.width, x: direction === 'rtl' ? x + width - run.start - run.width : x + run.start })),
      })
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
