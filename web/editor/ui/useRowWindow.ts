// Draws only the rows of a long list that its scrolling box shows (see
// rowWindow.ts). The list keeps its whole height and places each drawn row at
// its own place in it; the hook follows the box's scrolling and size.

import { useCallback, useLayoutEffect, useRef, useState, type CSSProperties } from 'react'
import { drawnRows, listHeight, rowWindow, scrollTopShowing, type RowRange } from './rowWindow'

export interface RowWindowOptions {
  count: number
  /** Every row's height in px. */
  rowHeight: number
  /** Space between two rows in px. */
  gap?: number
  /** Rows drawn beyond each edge of the view. */
  overscan?: number
  /** Rows drawn wherever the view is (one being edited, for example). */
  pinned?: readonly number[]
}

export interface RowWindow {
  /** The ref for the list's own element. */
  listRef: (node: HTMLElement | null) => void
  /** Indexes of the rows to draw, in list order. */
  rows: number[]
  /** The list's own style: the height of all its rows, as a box its rows are placed in. */
  listStyle: CSSProperties
  /** Where row `index` stands in the list. */
  rowStyle: (index: number) => CSSProperties
  /** Scrolls the least that shows the whole of row `index`, and draws it at once. */
  scrollToRow: (index: number) => void
}

const DEFAULT_OVERSCAN = 6
/** The row count the view is measured against; what is drawn is clamped to the list's own. */
const UNBOUNDED = Number.POSITIVE_INFINITY

/** The nearest box above `node` that scrolls vertically; null for the page itself. */
function scrollingBox(node: HTMLElement): HTMLElement | null {
  for (let box = node.parentElement; box; box = box.parentElement) {
    const overflow = getComputedStyle(box).overflowY
    if (overflow === 'auto' || overflow === 'scroll' || overflow === 'overlay') return box
  }
  return null
}

const sameRange = (a: RowRange, b: RowRange) => a.first === b.first && a.last === b.last

export function useRowWindow(options: RowWindowOptions): RowWindow {
  const { count, rowHeight, gap = 0, overscan = DEFAULT_OVERSCAN, pinned = [] } = options
  const pitch = rowHeight + gap
  // The rows the view shows of a list without end, clamped to the rows there
  // are when drawn: a list that grows under a view that stays needs no new
  // measure. Until the list is laid out, a window's height from its top.
  const [range, setRange] = useState<RowRange>(() => rowWindow(UNBOUNDED, pitch, 0, window.innerHeight, overscan))
  const box = useRef<HTMLElement | null>(null)
  // The list element: it may come and go (a panel collapsed and opened again).
  const [list, listRef] = useState<HTMLElement | null>(null)

  /** Where the view stands over the list: its top in list coordinates, and its height. */
  const view = useCallback(() => {
    if (!list) return null
    const scroller = box.current
    const viewport = scroller ? scroller.getBoundingClientRect() : { top: 0 }
    const height = scroller ? scroller.clientHeight : window.innerHeight
    // Nothing laid out (a box of no height, or a document without layout): a window's height from the top.
    if (height <= 0) return { top: 0, height: window.innerHeight }
    return { top: viewport.top - list.getBoundingClientRect().top, height }
  }, [list])

  const measure = useCallback(() => {
    const seen = view()
    if (!seen) return
    const next = rowWindow(UNBOUNDED, pitch, seen.top, seen.height, overscan)
    setRange((current) => (sameRange(current, next) ? current : next))
  }, [view, pitch, overscan])

  // Measured when the list comes, scrolls or is resized; not at every render (a
  // drag redraws at every move, and a measure forces layout in the middle of the
  // commit, then a second render and layout when the rows it finds differ).
  useLayoutEffect(() => {
    if (!list) return
    box.current = scrollingBox(list)
    measure()
    const target: HTMLElement | Window = box.current ?? window
    target.addEventListener('scroll', measure, { passive: true })
    window.addEventListener('resize', measure)
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure)
    if (box.current) observer?.observe(box.current)
    return () => {
      target.removeEventListener('scroll', measure)
      window.removeEventListener('resize', measure)
      observer?.disconnect()
    }
  }, [list, measure])

  // A list that got shorter may have pulled its box's scroll position back
  // (the browser's scroll event for it comes a frame late): measure at once.
  // A longer one leaves the view where it was (an element added, a text typed).
  const lastCount = useRef(count)
  useLayoutEffect(() => {
    if (count < lastCount.current) measure()
    lastCount.current = count
  }, [count, measure])

  const scrollToRow = useCallback(
    (index: number) => {
      const scroller = box.current
      if (!scroller || !list || index < 0 || index >= count) return
      const listTop = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop
      scroller.scrollTop = scrollTopShowing(listTop + index * pitch, rowHeight, scroller.scrollTop, scroller.clientHeight)
      measure()
    },
    [list, count, pitch, rowHeight, measure],
  )

  // A shorter list than the last measure knew: never draw rows it no longer has.
  const shown = { first: Math.min(range.first, count), last: Math.min(range.last, count) }
  return {
    listRef,
    rows: drawnRows(shown, pinned, count),
    listStyle: { position: 'relative', height: listHeight(count, rowHeight, gap) },
    rowStyle: (index) => ({ position: 'absolute', left: 0, right: 0, top: index * pitch, height: rowHeight }),
    scrollToRow,
  }
}
