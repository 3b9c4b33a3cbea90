// Which rows of a long list of equal rows to draw: those the scroll position
// shows, and a few more on either side so a quick scroll finds them drawn.
// A list of ten thousand rows then costs what forty cost, and its full height
// stays, so the scroll bar and the scroll position mean what they always did.

/** Rows `first` up to (not including) `last`. */
export interface RowRange {
  first: number
  last: number
}

/**
 * The rows to draw of `count` rows placed `pitch` px apart (a row and the gap
 * after it), when the visible part of the list starts `viewTop` px below the
 * list's top (negative while the list starts lower on screen) and is
 * `viewHeight` px high, with `overscan` extra rows on either side.
 */
export function rowWindow(count: number, pitch: number, viewTop: number, viewHeight: number, overscan: number): RowRange {
  if (count <= 0 || !(pitch > 0)) return { first: 0, last: 0 }
  const top = Number.isFinite(viewTop) ? viewTop : 0
  const height = Number.isFinite(viewHeight) ? Math.max(0, viewHeight) : 0
  const first = Math.min(count, Math.max(0, Math.floor(top / pitch) - overscan))
  const last = Math.min(count, Math.max(first, Math.ceil((top + height) / pitch) + overscan))
  return { first, last }
}

/** The rows of `range` and the `pinned` ones (a row that must stay drawn, such as one being renamed), in list order. */
export function drawnRows(range: RowRange, pinned: readonly number[], count: number): number[] {
  const rows: number[] = []
  for (let index = range.first; index < range.last; index++) rows.push(index)
  const extra = pinned.filter((index) => index >= 0 && index < count && (index < range.first || index >= range.last))
  if (extra.length === 0) return rows
  return [...new Set([...rows, ...extra])].sort((a, b) => a - b)
}

/** The height of the whole list: every row, with the gaps between them. */
export function listHeight(count: number, rowHeight: number, gap: number): number {
  return count > 0 ? count * rowHeight + (count - 1) * gap : 0
}

/**
 * The scroll position that shows a row `rowHeight` px high standing at
 * `rowTop` in the scrolled content: unchanged when it is in view already,
 * else the least scroll that brings the whole row in.
 */
export function scrollTopShowing(rowTop: number, rowHeight: number, scrollTop: number, viewHeight: number): number {
  if (rowTop < scrollTop) return rowTop
  if (rowTop + rowHeight > scrollTop + viewHeight) return Math.max(0, rowTop + rowHeight - viewHeight)
  return scrollTop
}

/** Where each item of a strip starts, for items of the given widths placed `gap` px apart. */
export function spanStarts(widths: readonly number[], gap: number): number[] {
  const starts: number[] = []
  let at = 0
  for (const width of widths) {
    starts.push(at)
    at += width + gap
  }
  return starts
}

/** The first of `count` items in order whose `edge` lies past `x` (`count` when none does). */
function firstPast(count: number, edge: (index: number) => number, x: number): number {
  let low = 0
  let high = count
  while (low < high) {
    const middle = (low + high) >> 1
    if (edge(middle) > x) high = middle
    else low = middle + 1
  }
  return low
}

/**
 * The items to draw of a strip of items of unequal widths (starting at
 * `starts`), when the view shows `viewLeft` up to `viewLeft + viewWidth`, with
 * `overscan` extra items on either side.
 */
export function spanWindow(starts: readonly number[], widths: readonly number[], viewLeft: number, viewWidth: number, overscan: number): RowRange {
  const count = Math.min(starts.length, widths.length)
  if (count === 0) return { first: 0, last: 0 }
  const left = Number.isFinite(viewLeft) ? viewLeft : 0
  const right = left + (Number.isFinite(viewWidth) ? Math.max(0, viewWidth) : 0)
  // The first item that ends past the view's left edge, and the first that starts at or past its right.
  const shownFirst = firstPast(count, (index) => starts[index] + widths[index], left)
  const shownLast = Math.max(shownFirst, firstPast(count, (index) => starts[index], right - 1e-9))
  return { first: Math.max(0, shownFirst - overscan), last: Math.min(count, shownLast + overscan) }
}
