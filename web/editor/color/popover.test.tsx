import { afterEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render } from '@testing-library/react'
import { HexInput } from './HexInput'
import { placePopover } from './popover'

afterEach(cleanup)

describe('popover placement', () => {
  it.each([
    // The colour picker (260 × 400) in a 1200 × 800 window.
    ['left of an anchor with room', { left: 900, right: 924, top: 700 }, { right: 308, top: 392 }],
    ['flipped to the right of an anchor near the left edge', { left: 200, right: 224, top: 100 }, { right: 708, top: 100 }],
    ['kept 8 px below the top', { left: 900, right: 924, top: 2 }, { right: 308, top: 8 }],
  ])('%s', (_name, anchor, place) => {
    expect(placePopover(anchor, 1200, 800, 260, 400)).toEqual(place)
  })
})

describe('hex entry', () => {
  function setup() {
    const onChange = vi.fn()
    const view = render(<HexInput value="#1D4ED8" onChange={onChange} />)
    return { field: view.getByLabelText('Hex color') as HTMLInputElement, onChange }
  }

  it.each([
    ['Escape', (field: HTMLInputElement) => fireEvent.keyDown(field, { key: 'Escape' })],
    ['leaving the field', (field: HTMLInputElement) => fireEvent.blur(field)],
  ])('restores the current colour after %s with fewer than six digits', (_name, leave) => {
    const { field, onChange } = setup()
    fireEvent.change(field, { target: { value: '12ab' } })
    expect(field.value).toBe('12AB')
    leave(field)
    expect(field.value).toBe('1D4ED8')
    expect(onChange).not.toHaveBeenCalled()
  })

  it('reports six digits on the keystroke that completes them, upper-cased', () => {
    const { field, onChange } = setup()
    fireEvent.change(field, { target: { value: '12ab34' } })
    expect(onChange).toHaveBeenCalledWith('#12AB34')
  })
})
