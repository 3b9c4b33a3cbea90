import { afterEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render } from '@testing-library/react'
import { ColorPicker } from './ColorPicker'
import { ColorSliders } from './ColorSliders'

afterEach(cleanup)

// #3366CC is hue 220, saturation 60, lightness 50 and red 51, green 102, blue 204.
describe('colour sliders', () => {
  it.each([
    ['Hue', '220', 0, '#CC3333'],
    ['Saturation', '60', 0, '#808080'],
    ['Lightness', '50', 100, '#FFFFFF'],
    ['Red', '51', 255, '#FF66CC'],
    ['Green', '102', 0, '#3300CC'],
    ['Blue', '204', 17, '#336611'],
  ])('the %s row shows %s and changes only its own channel', (label, shown, moved, written) => {
    const onChange = vi.fn()
    const { getByLabelText } = render(<ColorSliders value="#3366CC" onChange={onChange} />)
    const slider = getByLabelText(label) as HTMLInputElement
    expect(slider.value).toBe(shown)
    expect(slider.parentElement!.previousElementSibling!.textContent).toBe(label + shown)
    fireEvent.change(slider, { target: { value: String(moved) } })
    expect(onChange).toHaveBeenCalledExactlyOnceWith(written)
  })

  it('runs each colour channel strip from the channel at 0 to it at 255, the others held', () => {
    const { getByLabelText } = render(<ColorSliders value="#3366CC" onChange={() => {}} />)
    const strip = (label: string) => (getByLabelText(label).parentElement as HTMLElement).style.background
    expect(strip('Red')).toBe('linear-gradient(to right, rgb(0, 102, 204), rgb(255, 102, 204))')
    expect(strip('Green')).toBe('linear-gradient(to right, rgb(51, 0, 204), rgb(51, 255, 204))')
    expect(strip('Blue')).toBe('linear-gradient(to right, rgb(51, 102, 0), rgb(51, 102, 255))')
  })

  it('shows the opacity in per cent over a checkerboard and reports a moved value', () => {
    const onOpacityChange = vi.fn()
    const { getByLabelText } = render(
      <ColorPicker value="#3366CC" onChange={() => {}} onClose={() => {}} showOpacity opacity={40} onOpacityChange={onOpacityChange} />,
    )
    const slider = getByLabelText('Opacity') as HTMLInputElement
    expect(slider.parentElement!.previousElementSibling!.textContent).toBe('Opacity40%')
    expect((slider.previousElementSibling as HTMLElement).style.background).toContain('linear-gradient(to right, transparent, rgb(51, 102, 204))')
    expect((slider.nextElementSibling as HTMLElement).style.left).toBe('calc(40% - 6px)')
    fireEvent.change(slider, { target: { value: '75' } })
    expect(onOpacityChange).toHaveBeenCalledExactlyOnceWith(75)
  })
})
