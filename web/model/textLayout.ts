// Where a text element's lines break and where each line sits in its box. The
// stage shows exactly these lines and the export draws exactly these lines, so a
// text looks the same in the preview and in the video. Pure: the caller supplies
// the measuring (a canvas in the page, an estimate in tests).
//
// The rules are those of the stage's text box: 4 px padding, line height 1.1,
// white space kept, lines wrapped after spaces and after a hyphen inside a word;
// a word longer than the line keeps a line of its own and runs out of the box
// (where the box clips it). Lengths are preview units.

import type { FontStyle } from './types'

export const TEXT_LINE_HEIGHT = 1.1
export const TEXT_PADDING = 4

/** Measures text in one font at the font's own size, in preview units. */
export interface TextMeasurer {
  width(text: string): number
  /** The font's ascent and descent, as line boxes use them. */
  ascent: number
  descent: number
}

export interface TextLine {
  text: string
  /** Left edge of the line's text. */
  x: number
  /** Top of the line box; its height is the layout's `lineHeight`. */
  y: number
  width: number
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
 * Splits a paragraph after each run of spaces and after a hyphen that joins two
 * parts of a word ("state-of-the-art"), where the stage's text wrapping may
 * break a line. Joined, the pieces give the paragraph back.
 */
export function breakOpportunities(paragraph: string): string[] {
  const pieces: string[] = []
  let start = 0
  for (let i = 0; i < paragraph.length; i++) {
    const char = paragraph[i]
    const next = paragraph[i + 1]
    const endsSpaces = char === ' ' && next !== ' '
    const joiningHyphen = char === '-' && i > start && paragraph[i - 1] !== ' ' && next !== undefined && /[^\s-]/.test(next)
    if ((endsSpaces || joiningHyphen) && i + 1 < paragraph.length) {
      pieces.push(paragraph.slice(start, i + 1))
      start = i + 1
    }
  }
  pieces.push(paragraph.slice(start))
  return pieces
}

const trimSpaces = (text: string) => text.replace(/ +$/, '')

/**
 * The lines of a text wrapped to a width: each "\n" ends a line; otherwise a
 * line takes pieces while they fit. The spaces at a wrap stay out of the line
 * (they neither show nor push the line), those before a "\n" or at the end stay.
 */
export function wrapTextLines(text: string, maxWidth: number, measure: (text: string) => number): string[] {
  if (text === '') return []
  // A final line break adds no empty line, as in the stage's text box.
  const paragraphs = text.replace(/\r\n?/g, '\n').replace(/\n$/, '').split('\n')
  const lines: string[] = []
  for (const paragraph of paragraphs) {
    let current = ''
    for (const piece of breakOpportunities(paragraph)) {
      if (current !== '' && measure(trimSpaces(current + piece)) > maxWidth) {
        lines.push(trimSpaces(current))
        current = piece
      } else {
        current += piece
      }
    }
    lines.push(current)
  }
  return lines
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
  const texts = wrapTextLines(String(input.text ?? ''), innerWidth, (text) => measurer.width(text))
  const share = VERTICAL_SHARE[input.font.verticalAlign ?? 'top'] ?? 0
  const top = TEXT_PADDING + (innerHeight - texts.length * lineHeight) * share
  const lines = texts.map((text, index) => {
    const width = measurer.width(text)
    const room = innerWidth - width
    let offset = 0
    if (room > 0 && input.font.align === 'center') offset = room / 2
    else if (room > 0 && input.font.align === 'right') offset = room
    return { text, x: TEXT_PADDING + offset, y: top + index * lineHeight, width }
  })
  // The glyphs sit in the middle of their line box: half the leading above the
  // ascent, in whole units as page text lays it out.
  const baseline = Math.floor((lineHeight - (measurer.ascent + measurer.descent)) / 2) + measurer.ascent
  return { lines, lineHeight, baseline }
}

export interface TextRun {
  text: string
  /** Left edge, as the line's text places it. */
  x: number
}

/**
 * A line as its words (each with the spaces after it) at their places in the
 * line: the width of the line up to and including a word's first character,
 * less that character alone, so that kerning across the space before the word
 * counts as it does in page text. Drawing word by word at these places keeps a
 * drawing that shapes each word on its own in step with the page.
 */
export function lineRuns(line: TextLine, measure: (text: string) => number): TextRun[] {
  const runs: TextRun[] = []
  let start = 0
  for (const word of line.text.split(/(?<= )(?=[^ ])/)) {
    const first = word[0] ?? ''
    const x = start === 0 ? line.x : line.x + measure(line.text.slice(0, start) + first) - measure(first)
    runs.push({ text: word, x })
    start += word.length
  }
  return runs
}
