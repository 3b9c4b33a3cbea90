import { describe, expect, it } from 'vitest'
import { drawnRows, listHeight, rowWindow, scrollTopShowing } from './rowWindow'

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
