import { describe, expect, it } from 'vitest'
import { clampNumber, formatNumber, parseTypedNumber } from './numberFormat'

describe('number box text', () => {
  it.each([
    [5, 2, '5'],
    [-12, 2, '-12'],
    [2.5, 2, '2.50'],
    [2.5, 1, '2.5'],
    [2.6, 0, '3'],
    [12.3456, 2, '12.35'],
  ])('formats %d with precision %d as %s', (value, precision, text) => {
    expect(formatNumber(value, precision)).toBe(text)
  })

  it.each([
    ['42', 42],
    ['  -3.5', -3.5],
    ['12px', 12],
    ['1e3', 1000],
    ['abc', null],
    ['', null],
    ['-', null],
    ['Infinity', null],
    ['-Infinity', null],
    ['1e400', null],
  ])('reads %j as %s', (text, value) => {
    expect(parseTypedNumber(text)).toBe(value)
  })

  it('clamps to the bounds that are given', () => {
    expect(clampNumber(-5, 1)).toBe(1)
    expect(clampNumber(500, undefined, 360)).toBe(360)
    expect(clampNumber(7)).toBe(7)
  })
})
