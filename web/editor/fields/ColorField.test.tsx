import { afterEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render } from '@testing-library/react'
import { ColorField, colorOpacity, withOpacity } from './ColorField'

afterEach(cleanup)

describe('colour field opacity', () => {
  it.each([
    ['#00000040', 25],
    ['#000000FF', 100],
    ['#00000000', 0],
    ['#1d4ed8', 100],
    ['#fff8', 53],
    ['transparent', 0],
    ['red', 100],
    ['rgb(255 0 0 / 50%)', 50],
  ])('%s has opacity %d', (value, opacity) => {
    expect(colorOpacity(value)).toBe(opacity)
  })

  it.each([
    ['#FF0000', 25, '#FF000040'],
    ['#000000', 50, '#00000080'],
    ['#000000', 100, '#000000'],
    ['#ef4444', 100, '#ef4444'],
  ])('%s at %d%% is written %s', (color, opacity, written) => {
    expect(withOpacity(color, opacity)).toBe(written)
  })

  it('keeps the opacity of a translucent colour when digits are typed, and emits nothing for fewer than six', () => {
    const onChange = vi.fn()
    const { getByLabelText } = render(<ColorField label="Color" value="#00000040" onChange={onChange} showOpacity />)
    const field = getByLabelText('Color hex') as HTMLInputElement
    expect(field.value).toBe('000000')
    fireEvent.change(field, { target: { value: 'a1b2c' } })
    expect(onChange).not.toHaveBeenCalled()
    expect(field.value).toBe('000000')
    fireEvent.change(field, { target: { value: '#a1b2c3' } })
    expect(onChange).toHaveBeenCalledWith('#A1B2C340')
  })
})
