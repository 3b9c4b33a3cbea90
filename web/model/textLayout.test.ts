import { describe, expect, it } from 'vitest'
import { breakOpportunities, layoutText, lineRuns, textFontCss, wrapTextLines, type TextMeasurer } from './textLayout'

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
    ['not after a hyphen that starts a word', 'x -yyyyy', 50, ['x', '-yyyyy']],
    ['spaces that start a paragraph stay', '  ab cd', 50, ['  ab', 'cd']],
  ])('%s', (_case, text, width, lines) => {
    expect(wrapTextLines(text, width, mono)).toEqual(lines)
  })

  it('joins its pieces back into the paragraph', () => {
    const paragraph = '  one two-three  -four five- six'
    expect(breakOpportunities(paragraph).join('')).toBe(paragraph)
    expect(breakOpportunities(paragraph)).toEqual(['  ', 'one ', 'two-', 'three  ', '-four ', 'five- ', 'six'])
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

  it('names the font as the page does: weight, size and the family as one name', () => {
    expect(textFontCss({ family: 'Source Sans 3', weight: 700 }, 36)).toBe('700 36px "Source Sans 3"')
    expect(textFontCss({ family: 'Odd"Name\\', weight: 400 }, 10)).toBe('400 10px "OddName"')
  })
})

describe('lineRuns', () => {
  it('places each word where the line puts it, kerning across the space included', () => {
    // A space followed by "m" is 3 units narrower than the two apart.
    const kerned = (text: string) => mono(text) - 3 * (text.match(/ m/g)?.length ?? 0)
    const runs = lineRuns({ text: 'ab, made  on', x: 4, y: 0, width: 0 }, kerned)
    expect(runs).toEqual([
      { text: 'ab, ', x: 4 },
      { text: 'made  ', x: 4 + 40 - 3 },
      { text: 'on', x: 4 + 100 - 3 },
    ])
  })
})
