import { cleanup, fireEvent, renderHook } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { useEscapeLayer } from './useEscapeLayer'

afterEach(cleanup)

const escape = () => fireEvent.keyDown(document, { key: 'Escape' })

describe('useEscapeLayer', () => {
  it('closes the newest open layer only, once per Escape, and marks the key handled', () => {
    const older = vi.fn()
    const newer = vi.fn()
    renderHook(() => useEscapeLayer(true, older))
    const second = renderHook(({ open }) => useEscapeLayer(open, newer), { initialProps: { open: true } })
    // fireEvent answers false when the default was prevented.
    expect(escape()).toBe(false)
    expect([older.mock.calls.length, newer.mock.calls.length]).toEqual([0, 1])
    second.rerender({ open: false })
    escape()
    expect([older.mock.calls.length, newer.mock.calls.length]).toEqual([1, 1])
  })

  it('leaves an Escape that a field already handled, and one with nothing open', () => {
    const close = vi.fn()
    const { unmount } = renderHook(() => useEscapeLayer(true, close))
    const field = document.body.appendChild(document.createElement('input'))
    field.addEventListener('keydown', (event) => event.preventDefault())
    fireEvent.keyDown(field, { key: 'Escape' })
    expect(close).not.toHaveBeenCalled()
    field.remove()
    unmount()
    expect(escape()).toBe(true)
  })
})
