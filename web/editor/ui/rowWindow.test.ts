import { describe, expect, it } from 'vitest'
import { drawnRows, listHeight, rowWindow, scrollTopShowing, spanStarts, spanWindow } from './rowWindow'

describe('row window', () => {
  it.each([
    // count, pitch, viewTop, viewHeight, overscan -> first, last
    ['the top of a long list', 10_000, 20, 0, 200, 2, 0, 12],
    ['the middle, rows cut at both edges', 10_000, 20, 100_010, 200, 2, 4998, 5013],
    ['the very end', 10_000, 20, 199_800, 200, 2, 9988, 10_000],
    ['scrolled past the end', 10_000, 20, 500_000, 200, 2, 10_000, 10_000],
    ['a list starting below the view', 10_000, 20, -150, 200, 0, 0, 3],
    ['a list wholly below the view', 10_000, 20, -400, 200, 2, 0, 0],
    ['a list shorter than the view', 5, 20, 0, 200, 2, 0, 5],
    ['no rows', 0, 20, 0, 200, 2, 0, 0],
    ['a view of no height', 100, 20, 40, 0, 1, 1, 3],
    ['a measure that is not a number', 100, 20, Number.NaN, 100, 0, 0, 5],
  ])('%s', (_name, count, pitch, viewTop, viewHeight, overscan, first, last) => {
    expect(rowWindow(count, pitch, viewTop, viewHeight, overscan)).toEqual({ first, last })
  })

  it('draws every row the view touches, whatever the scroll position', () => {
    const pitch = 23
    for (let viewTop = -300; viewTop < 10_000 * pitch; viewTop += 997) {
      const { first, last } = rowWindow(10_000, pitch, viewTop, 400, 0)
      for (let row = 0; row < 10_000; row++) {
        const touches = row * pitch + pitch > viewTop && row * pitch < viewTop + 400
        if (touches) expect(row >= first && row < last).toBe(true)
      }
      expect(last - first).toBeLessThanOrEqual(Math.ceil(400 / pitch) + 1)
    }
  })

  it('adds pinned rows outside the window in list order, once each', () => {
    expect(drawnRows({ first: 10, last: 13 }, [], 100)).toEqual([10, 11, 12])
    expect(drawnRows({ first: 10, last: 13 }, [90, 11, 2, 90, 100, -1], 100)).toEqual([2, 10, 11, 12, 90])
  })

  it('keeps the height of every row and the gaps between them', () => {
    expect(listHeight(10_000, 19, 4)).toBe(10_000 * 19 + 9_999 * 4)
    expect(listHeight(1, 19, 4)).toBe(19)
    expect(listHeight(0, 19, 4)).toBe(0)
  })

  it.each([
    ['in view already', 100, 20, 50, 200, 50],
    ['above the view', 20, 20, 50, 200, 20],
    ['below the view', 300, 20, 50, 200, 120],
    ['cut by the bottom edge', 240, 20, 50, 200, 60],
  ])('scrolls the least that shows a row %s', (_name, rowTop, rowHeight, scrollTop, viewHeight, expected) => {
    expect(scrollTopShowing(rowTop, rowHeight, scrollTop, viewHeight)).toBe(expected)
  })
})

describe('strip window (items of unequal widths)', () => {
  // Items 10, 30, 20, 40, 10 px wide, 5 px apart: they start at 0, 15, 50, 75, 120 and end at 10, 45, 70, 115, 130.
  const widths = [10, 30, 20, 40, 10]
  const starts = spanStarts(widths, 5)

  it('places each item after the one before and the gap', () => {
    expect(starts).toEqual([0, 15, 50, 75, 120])
    expect(spanStarts([], 5)).toEqual([])
  })

  it.each([
    // viewLeft, viewWidth, overscan -> first, last
    ['the start', 0, 20, 0, 0, 2],
    ['a view inside one item', 80, 10, 0, 3, 4],
    ['a view in a gap', 46, 3, 0, 2, 2],
    ['an edge where one item ends', 45, 10, 0, 2, 3],
    ['an edge where one item starts', 40, 10, 0, 1, 2],
    ['the end, with overscan', 110, 100, 1, 2, 5],
    ['scrolled past the end', 500, 100, 1, 4, 5],
    ['a view of no width', 20, 0, 1, 0, 3],
    ['a measure that is not a number', Number.NaN, 60, 0, 0, 3],
  ])('%s', (_name, viewLeft, viewWidth, overscan, first, last) => {
    expect(spanWindow(starts, widths, viewLeft, viewWidth, overscan)).toEqual({ first, last })
  })

  it('draws every item the view touches and no more than overscan beyond, wherever it stands', () => {
    const many = Array.from({ length: 300 }, (_, i) => 20 + ((i * 37) % 90))
    const at = spanStarts(many, 4)
    for (let left = -50; left < at[299] + 200; left += 13) {
      const { first, last } = spanWindow(at, many, left, 150, 0)
      const touched = many.map((_, i) => i).filter((i) => at[i] < left + 150 && at[i] + many[i] > left)
      expect(touched.length === 0 ? [] : [first, last]).toEqual(touched.length === 0 ? [] : [touched[0], touched[touched.length - 1] + 1])
    }
  })
})
