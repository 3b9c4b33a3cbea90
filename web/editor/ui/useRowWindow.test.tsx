import { act, cleanup, render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useRowWindow } from './useRowWindow'

const ROW = 20
const VIEW = 200

/** A scrolling box of VIEW px around a list of `count` rows of ROW px, each row showing its index. */
function List({ count }: { count: number }) {
  const { listRef, rows, listStyle, rowStyle } = useRowWindow({ count, rowHeight: ROW, overscan: 0 })
  return (
    <div data-testid="box" style={{ overflowY: 'auto' }}>
      <div ref={listRef} data-testid="list" style={listStyle}>
        {rows.map((index) => (
          <div key={index} data-row style={rowStyle(index)}>
            {index}
          </div>
        ))}
      </div>
    </div>
  )
}

const drawn = (container: HTMLElement) => [...container.querySelectorAll('[data-row]')].map((row) => Number(row.textContent))
const range = (first: number, last: number) => Array.from({ length: last - first }, (_, index) => first + index)

// jsdom lays nothing out: the box's scroll position and height stand in for the
// browser's, and each read of a rectangle is counted, as each forces layout.
let scrollTop = 0
let rectangleReads = 0
beforeEach(() => {
  scrollTop = 0
  rectangleReads = 0
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === 'box' ? VIEW : 0
  })
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    rectangleReads++
    const top = this.dataset.testid === 'list' ? -scrollTop : 0
    return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) }
  })
})
afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

describe('useRowWindow', () => {
  it('draws the rows a longer list brings into view, without measuring the view again', () => {
    const view = render(<List count={3} />)
    expect(drawn(view.container)).toEqual([0, 1, 2])
    const afterMount = rectangleReads
    expect(afterMount).toBeGreaterThan(0)
    // An element added, then thousands: the view has not moved, so no layout is forced.
    view.rerender(<List count={4} />)
    expect(drawn(view.container)).toEqual([0, 1, 2, 3])
    view.rerender(<List count={5000} />)
    expect(drawn(view.container)).toEqual(range(0, VIEW / ROW))
    expect(rectangleReads).toBe(afterMount)
  })

  it('measures at once when the list gets shorter than where its box was scrolled', () => {
    const view = render(<List count={5000} />)
    scrollTop = 4000 * ROW
    act(() => {
      view.getByTestId('box').dispatchEvent(new Event('scroll'))
    })
    expect(drawn(view.container)).toEqual(range(4000, 4000 + VIEW / ROW))
    // The browser pulls the scroll position back to the shorter list's end.
    scrollTop = 100 * ROW - VIEW
    view.rerender(<List count={100} />)
    expect(drawn(view.container)).toEqual(range(100 - VIEW / ROW, 100))
  })
})
