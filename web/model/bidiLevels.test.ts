import bidiFactory from 'bidi-js'
import { describe, expect, it } from 'vitest'
import { bidiLevels, visualOrder } from './bidiLevels'

const reference = bidiFactory()

describe('bidiLevels', () => {
  // The full algorithm's levels for lines of everyday text: the linear passes agree.
  it.each([
    ['Hebrew with a decimal number', 'גרסה 3.1 כבר כאן', 1],
    ['Hebrew with a price and a percentage', 'מחיר 12,500 ₪ הנחה 15%', 1],
    ['Arabic with Arabic-Indic digits', 'السعر ١٢٣ دينار', 1],
    ['Arabic with European digits', 'العدد 2026 هنا', 1],
    ['a Latin word inside Hebrew', 'שלום Vorlane עולם!', 1],
    ['a Hebrew word inside English', 'Tel Aviv תל אביב is here.', 0],
    ['numbers after Hebrew in an English line', 'Price: שקל 100 - 200', 0],
    ['marks on Hebrew letters', 'שָׁלוֹם עוֹלָם', 1],
    ['an isolate holding Latin', 'שלום \u2066abc def\u2069 עולם', 1],
    ['a first-strong isolate', 'abc \u2068שלום\u2069 def', 0],
    ['an embedding', 'abc \u202Bdef\u202C ghi', 0],
    ['an override', 'abc \u202Edef\u202C ghi', 0],
    ['blanks at the end', 'שלום   ', 1],
  ])('%s', (_case, text, level) => {
    const expected = reference.getEmbeddingLevels(text, level === 1 ? 'rtl' : 'ltr').levels
    expect([...bidiLevels(text, level as 0 | 1)]).toEqual([...expected])
  })

  it.each([
    ['digits after Hebrew, each its own', 'א' + ' 1'.repeat(50_000)],
    ['blanks and tabs', 'א' + ' \t'.repeat(50_000)],
    ['first-strong isolates never closed', 'א' + '\u2068'.repeat(100_000)],
    ['terminators and numbers', 'א' + '$1,'.repeat(33_000)],
  ])(
    'resolves a line of 100,000 characters in one pass: %s',
    (_case, text) => {
      expect(bidiLevels(text, 1).length).toBe(text.length)
    },
    // A rule that went back over the line for each character would take minutes here.
    5_000,
  )
})

describe('visualOrder', () => {
  it.each([
    ['left to right', [0, 0, 0], [0, 1, 2]],
    ['right to left', [1, 1, 1], [2, 1, 0]],
    ['a number inside right-to-left text keeps its order', [1, 2, 2, 1], [3, 1, 2, 0]],
    ['a right-to-left word inside left-to-right text', [0, 1, 1, 0], [0, 2, 1, 3]],
  ])('%s', (_case, levels, order) => {
    expect(visualOrder(levels)).toEqual(order)
  })
})
