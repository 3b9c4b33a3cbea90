import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { useState } from 'react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { TimecodeInput } from './TimecodeInput'

afterEach(cleanup)

function box(container: HTMLElement): HTMLElement {
  return container.firstElementChild as HTMLElement
}

function drag(target: HTMLElement, fromX: number, toX: number, modifiers: { shiftKey?: boolean; altKey?: boolean } = {}) {
  fireEvent.pointerDown(target, { pointerId: 1, clientX: fromX, button: 0 })
  fireEvent.pointerMove(target, { pointerId: 1, clientX: toX, ...modifiers })
  fireEvent.pointerUp(target, { pointerId: 1, clientX: toX })
}

describe('TimecodeInput', () => {
  it('shows the time code of its value and follows it while not editing', () => {
    const { container, rerender } = render(<TimecodeInput value={61005} onChange={() => {}} />)
    expect(box(container).textContent).toBe('01:01.00')
    rerender(<TimecodeInput value={1999} onChange={() => {}} />)
    expect(box(container).textContent).toBe('00:01.99')
  })

  it.each([
    [{}, 3700],
    [{ shiftKey: true }, 370],
    [{ altKey: true }, 37000],
    [{ shiftKey: true, altKey: true }, 370],
  ])('scrubs 37 px right from 0 with %j to %i', (modifiers, expected) => {
    const onChange = vi.fn()
    const { container } = render(<TimecodeInput value={0} onChange={onChange} />)
    drag(box(container), 100, 137, modifiers)
    expect(onChange).toHaveBeenCalledTimes(1)
    expect(onChange).toHaveBeenLastCalledWith(expected)
  })

  it('never scrubs below 0 and reports whole milliseconds from the value at the press', () => {
    const onChange = vi.fn()
    const { container } = render(<TimecodeInput value={500} onChange={onChange} />)
    const target = box(container)
    fireEvent.pointerDown(target, { pointerId: 1, clientX: 50 })
    fireEvent.pointerMove(target, { pointerId: 1, clientX: 30 })
    fireEvent.pointerMove(target, { pointerId: 1, clientX: 50.4, shiftKey: true })
    fireEvent.pointerUp(target, { pointerId: 1 })
    fireEvent.pointerMove(target, { pointerId: 1, clientX: 90 })
    expect(onChange.mock.calls).toEqual([[0], [504]])
  })

  it('commits a typed time code with Enter or on blur, and keeps the value for an unreadable one', () => {
    function Harness({ onChange }: { onChange: (v: number) => void }) {
      const [value, setValue] = useState(1000)
      return (
        <TimecodeInput
          value={value}
          onChange={(v) => {
            onChange(v)
            setValue(v)
          }}
        />
      )
    }
    const onChange = vi.fn()
    const { container } = render(<Harness onChange={onChange} />)
    fireEvent.doubleClick(box(container))
    const field = screen.getByRole('textbox') as HTMLInputElement
    expect(field.value).toBe('00:01.00')
    expect(document.activeElement).toBe(field)
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 8])
    fireEvent.change(field, { target: { value: '0:02.5' } })
    fireEvent.keyDown(field, { key: 'Enter' })
    expect(onChange.mock.calls).toEqual([[2500]])
    expect(screen.queryByRole('textbox')).toBeNull()
    expect(box(container).textContent).toBe('00:02.50')

    fireEvent.doubleClick(box(container))
    const again = screen.getByRole('textbox')
    fireEvent.change(again, { target: { value: '1:2.3456' } })
    act(() => again.blur())
    expect(onChange.mock.calls).toEqual([[2500]])
    expect(box(container).textContent).toBe('00:02.50')

    // A readable zero still commits.
    fireEvent.doubleClick(box(container))
    const zero = screen.getByRole('textbox')
    fireEvent.change(zero, { target: { value: '0:00' } })
    fireEvent.keyDown(zero, { key: 'Enter' })
    expect(onChange.mock.calls).toEqual([[2500], [0]])
  })

  it('leaves the value untouched on Escape, even as the field loses focus', () => {
    const onChange = vi.fn()
    const { container } = render(<TimecodeInput value={4200} onChange={onChange} />)
    fireEvent.doubleClick(box(container))
    const field = screen.getByRole('textbox')
    fireEvent.change(field, { target: { value: '9:59.99' } })
    fireEvent.keyDown(field, { key: 'Escape' })
    fireEvent.blur(field)
    expect(onChange).not.toHaveBeenCalled()
    expect(screen.queryByRole('textbox')).toBeNull()
    expect(box(container).textContent).toBe('00:04.20')
  })
})
