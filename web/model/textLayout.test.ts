import { describe, expect, it } from 'vitest'
import { breakOpportunities, layoutText, paragraphDirection, runsLeftToRight, textFontCss, visibleLines, visibleRuns, wrapTextLines, type TextMeasurer } from './textLayout'

// Every character 10 units wide: a line of n characters measures 10 n.
const mono = (text: string) => text.length * 10
const measurer: TextMeasurer = { width: mono, ascent: 16, descent: 4 }

describe('wrapTextLines', () => {
  it.each([
    ['one line that fits', 'hello world', 200, ['hello world']],
    ['wraps after spaces, the spaces at the wrap left out', 'aaa bbb  ccc', 70, ['aaa bbb', 'ccc']],
    ['a line break always ends a line; spaces before it stay', 'ab  \ncd', 200, ['ab  ', 'cd']],
    ['an empty line between paragraphs', 'a\n\nb', 200, ['a', '', 'b']],
    ['a final line break adds no line', 'a\n', 200, ['a']],
    ['no text, no lines', '', 200, []],
    ['a word longer than the line keeps a line of its own', 'go extraordinarily far', 60, ['go', 'extraordinarily', 'far']],
    ['breaks after a hyphen inside a word', 'state-of-the-art', 100, ['state-of-', 'the-art']],
    ['between CJK characters, never before closing punctuation', '動画を作る。ステージで見る', 50, ['動画を作', 'る。ステー', 'ジで見る']],
    ['before and after an em dash', 'launch—made on—one stage', 100, ['launch—', 'made on—', 'one stage']],
    ['after a tab, which advances to the next stop of eight spaces', 'ab\tcd\tef', 100, ['ab\tcd', 'ef']],
    ['Hebrew words at their spaces', 'שלום עולם גדול', 100, ['שלום עולם', 'גדול']],
    ['spaces that start a paragraph stay', '  ab cd', 50, ['  ab', 'cd']],
    // A soft hyphen shows only where the line breaks at it.
    ['at a soft hyphen, which then shows', 'extra\u00ADordinary go', 120, ['extra\u2010', 'ordinary go']],
    ['a soft hyphen that stays inside a line', 'extra\u00ADordinary go', 200, ['extra\u00ADordinary go']],
    ['before the hyphenated piece where the hyphen would not fit', 'go to\u00ADday', 50, ['go', 'to\u2010', 'day']],
  ])('%s', (_case, text, width, lines) => {
    expect(wrapTextLines(text, width, mono)).toEqual(lines)
  })

  it.each([
    ['Thai', 'ภาษาไทยเขียนติดกันโดยไม่เว้นวรรคระหว่างคำ'],
    ['Lao', 'ພາສາລາວຂຽນຕິດກັນ'],
    ['Khmer', 'ភាសាខ្មែរសរសេរជាប់គ្នា'],
    ['Myanmar', 'မြန်မာဘာသာစကားကိုရေးသည်'],
  ])('breaks %s, written without spaces, between its words', (_case, text) => {
    const pieces = breakOpportunities(text)
    expect(pieces.join('')).toBe(text)
    expect(pieces.length).toBeGreaterThan(2)
    // Never inside a cluster: no piece starts with a combining mark.
    for (const piece of pieces) expect(piece).not.toMatch(/^\p{M}/u)
    expect(wrapTextLines(text, 80, mono).length).toBeGreaterThan(1)
  })

  it('keeps the breaks of the rest of a paragraph around a dictionary script', () => {
    expect(breakOpportunities('Thai ภาษาไทย text')).toEqual(['Thai ', 'ภาษา', 'ไทย ', 'text'])
  })

  it('joins its pieces back into the paragraph', () => {
    const paragraph = '  one two-three  -four five- six'
    expect(breakOpportunities(paragraph).join('')).toBe(paragraph)
    expect(breakOpportunities(paragraph)).toEqual(['  ', 'one ', 'two-', 'three  ', '-', 'four ', 'five- ', 'six'])
  })

  it('measures each piece once, never the line so far, so a long text costs in proportion to its length', () => {
    const words = Array.from({ length: 2000 }, (_, i) => `w${i.toString(36)}`).join(' ')
    let measured = 0
    const counting = (text: string) => {
      measured += text.length
      return mono(text)
    }
    const lines = wrapTextLines(words, 400, counting)
    expect(lines.length).toBeGreaterThan(200)
    // Every character once for breaking and at most once more; measuring the line
    // so far for each word would measure some 20 times the text.
    expect(measured).toBeLessThanOrEqual(2 * words.length)
  })
})

describe('text at the validator maxima', () => {
  const blanks = ' '.repeat(99_998)
  // Each of these took from seconds to minutes where a pattern or a loop went back
  // over a stretch of blanks, tabs, digits or isolates for every character in it.
  it.each([
    ['blanks between a letter and a closing bracket', `a${blanks})`, 1],
    ['blanks in a right-to-left line', `א${blanks})`, 1],
    ['blanks and tabs', 'a' + ' \t'.repeat(49_999), 1],
    ['blanks and tabs in a right-to-left line', 'א' + ' \t'.repeat(49_999), 1],
    ['digits in a right-to-left line', 'א' + ' 1'.repeat(49_999), 1],
    ['blanks ending every line', `a${blanks.slice(0, 49_998)}\nb${blanks.slice(0, 49_998)}`, 2],
  ])(
    'lays out %s in one pass',
    (_case, text, lines) => {
      const layout = layoutText({ text, font: { size: 20, align: 'left' }, width: 100_000, height: 100_000 }, measurer)
      expect(layout.lines.length).toBeGreaterThanOrEqual(lines)
    },
    // Milliseconds in one pass, even on a loaded machine; many seconds in a pass per character.
    5_000,
  )
})

describe('spaces', () => {
  it('are never measured, whatever their number: each advances a space width', () => {
    const measured: string[] = []
    const counting: TextMeasurer = { ...measurer, width: (text) => (measured.push(text), mono(text)) }
    const layout = layoutText({ text: `a${' '.repeat(99_998)})`, font: { size: 20, align: 'left' }, width: 100_000, height: 100 }, counting)
    expect(measured.join('').length).toBeLessThan(10)
    // Only what shows is drawn: the letter and the bracket, a line's width apart.
    expect(layout.lines[0].runs.map((run) => [run.text, run.x])).toEqual([
      ['a', 4],
      [')', 4 + 10 + 99_998 * 10],
    ])
  })
})

describe('runs of a line', () => {
  const font = { size: 20, align: 'left' as const }
  const runsOf = (text: string) => layoutText({ text, font, width: 1000, height: 200 }, measurer).lines[0].runs

  it.each([
    // Read from the right: the words of the line run leftwards, the number inside from the left.
    ['a decimal number in a right-to-left line', 'גרסה 3.1 כבר כאן', ['כאן', 'כבר', '3.1', 'גרסה']],
    ['a price and a percentage', 'מחיר 12,500 ₪ הנחה 15%', ['15%', 'הנחה', '₪', '12,500', 'מחיר']],
    ['a Hebrew word inside English', 'go תל אביב now', ['go', 'אביב', 'תל', 'now']],
  ])('%s: each word and each stretch of one direction is a run, in visual order', (_case, text, order) => {
    const runs = runsOf(text)
    expect(runs.map((run) => run.text)).toEqual(order)
    // From the line's left edge, one space apart (each on a whole unit), each as wide as it measures.
    runs.slice(1).forEach((run, index) => expect(Math.abs(run.x - (runs[index].x + runs[index].width + 10))).toBeLessThanOrEqual(1))
    for (const run of runs) expect(run.width).toBe(mono(run.text))
  })

  it('sets a number inside a right-to-left line from the left, and the words around it from the right', () => {
    const runs = runsOf('גרסה 3.1 כבר כאן')
    expect(runs.map((run) => run.direction)).toEqual(['rtl', 'rtl', 'ltr', 'rtl'])
  })

  it('draws only the runs that show in the box', () => {
    const line = layoutText({ text: 'aaaa bbbb cccc', font, width: 1000, height: 200 }, measurer).lines[0]
    expect(visibleRuns(line, 60).map((run) => run.text)).toEqual(['aaaa', 'bbbb'])
  })
})

describe('runsLeftToRight', () => {
  it.each([
    ['Latin, digits and punctuation', 'Launch 2026 — now!', true],
    ['CJK', '動画を作る。', true],
    ['a Hebrew word inside', 'Tel Aviv תל אביב', false],
    ['an Arabic word', 'مرحبا', false],
    ['Arabic-Indic digits', 'x ١٢٣', false],
    ['a direction control', 'a\u202Eb', false],
  ])('%s', (_case, text, leftToRight) => {
    expect(runsLeftToRight(text)).toBe(leftToRight)
  })
})

describe('paragraphDirection', () => {
  it.each([
    ['Latin', 'Hello world', 'ltr'],
    ['Hebrew', 'שלום עולם', 'rtl'],
    ['Arabic', 'مرحبا بالعالم', 'rtl'],
    ['digits and punctuation before the first letter', '2024: שנה טובה', 'rtl'],
    ['a Latin word first', 'Tel Aviv תל אביב', 'ltr'],
    ['no strong character', '12 (34)', 'ltr'],
    ['what an isolate encloses is skipped', '\u2067abc\u2069 שלום', 'rtl'],
  ])('%s', (_case, text, direction) => {
    expect(paragraphDirection(text)).toBe(direction)
  })
})

describe('layoutText', () => {
  const font = { size: 20, align: 'left' as const }

  it('places lines inside the 4 unit padding at 1.1 line heights, the baseline in the middle of the leading', () => {
    const layout = layoutText({ text: 'aaaa bbbb cc', font, width: 100, height: 200 }, measurer)
    expect(layout.lines.map((line) => [line.text, line.x, line.y, line.width])).toEqual([
      ['aaaa bbbb', 4, 4, 90],
      ['cc', 4, 26, 20],
    ])
    expect(layout.lineHeight).toBeCloseTo(22)
    // (22 - (16 + 4)) / 2 + 16
    expect(layout.baseline).toBeCloseTo(17)
    // Half a leading of -2.5 takes the ascent 3 units up.
    expect(layoutText({ text: 'a', font: { size: 40, align: 'left' }, width: 100, height: 100 }, { width: mono, ascent: 39, descent: 10 }).baseline).toBe(36)
  })

  it.each([
    ['left', [4, 4]],
    ['center', [4 + (72 - 60) / 2, 4 + (72 - 20) / 2]],
    ['right', [4 + 72 - 60, 4 + 72 - 20]],
  ] as const)('aligns lines %s in the padded width', (align, xs) => {
    const layout = layoutText({ text: 'aaaaaa bb', font: { size: 20, align }, width: 80, height: 100 }, measurer)
    expect(layout.lines.map((line) => line.x)).toEqual(xs)
  })

  it.each(['center', 'right'] as const)('starts a line wider than the box at the padding when aligned %s', (align) => {
    const layout = layoutText({ text: 'abcdefghijklmn', font: { size: 20, align }, width: 100, height: 100 }, measurer)
    expect(layout.lines[0].x).toBe(4)
  })

  it.each([
    [undefined, 200, 4],
    ['top', 200, 4],
    ['middle', 200, 4 + (192 - 44) / 2],
    ['bottom', 200, 4 + 192 - 44],
    // A block taller than the box runs out at both ends, or at the top.
    ['middle', 30, 4 + (22 - 44) / 2],
    ['bottom', 30, 4 + 22 - 44],
  ] as const)('puts two lines at vertical alignment %s in a box %s high at %s', (verticalAlign, height, top) => {
    const layout = layoutText({ text: 'one\ntwo', font: { ...font, verticalAlign }, width: 100, height }, measurer)
    expect(layout.lines[0].y).toBeCloseTo(top)
    expect(layout.lines[1].y).toBeCloseTo(top + 22)
  })

  it('sets a right-to-left paragraph from the right: its runs between tabs run leftwards', () => {
    // Runs of 20 and 10 units with a tab stop at 80: the line is 90 units wide.
    const layout = layoutText({ text: 'אב\tג\nab\tc', font, width: 208, height: 200 }, measurer)
    expect(layout.lines.map((line) => [line.direction, line.width, line.runs])).toEqual([
      ['rtl', 90, [{ text: 'ג', x: 4, width: 10, direction: 'rtl' }, { text: 'אב', x: 74, width: 20, direction: 'rtl' }]],
      ['ltr', 90, [{ text: 'ab', x: 4, width: 20, direction: 'ltr' }, { text: 'c', x: 84, width: 10, direction: 'ltr' }]],
    ])
  })

  it.each([
    ['a whole tab stop on', 'aaaaaaa\tb', 80],
    ['the stop after when the next lies less than half a space on', 'aaaaaaai\tb', 160],
    ['from stop to stop', '\t\tb', 160],
  ])('advances a tab to %s', (_case, text, x) => {
    // "i" is 6 units wide, every other character 10.
    const narrowI: TextMeasurer = { ...measurer, width: (part) => [...part].reduce((sum, char) => sum + (char === 'i' ? 6 : 10), 0) }
    const line = layoutText({ text, font, width: 400, height: 100 }, narrowI).lines[0]
    expect(line.runs.at(-1)).toEqual({ text: 'b', x: 4 + x, width: 10, direction: 'ltr' })
  })

  it.each([
    ['top', 50, ['a', 'b', 'c']],
    // Lines at 4, 26, 48 and 70 less half of the 88 - 22 that overflows: -29, -7, 15, 37.
    ['middle', 30, ['b', 'c']],
  ] as const)('keeps the lines that show in the box at vertical alignment %s', (verticalAlign, height, shown) => {
    const layout = layoutText({ text: 'a\nb\nc\nd', font: { ...font, verticalAlign }, width: 100, height }, measurer)
    expect(visibleLines(layout, height).map((line) => line.text)).toEqual(shown)
  })

  it('names the font as the page does: weight, size and the family as one name', () => {
    expect(textFontCss({ family: 'Source Sans 3', weight: 700 }, 36)).toBe('700 36px "Source Sans 3"')
    expect(textFontCss({ family: 'Odd"Name\\', weight: 400 }, 10)).toBe('400 10px "OddName"')
  })
})

