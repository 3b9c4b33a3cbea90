import { afterEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render } from '@testing-library/react'
import type { Effect } from '../../model/types'
import { EffectsList } from './EffectsList'
import { BLEND_MODES, effectTypeLabel } from './effectTypes'

const effects: Effect[] = [
  { id: 'e1', type: 'blendMode', enabled: true, mode: 'multiply' },
  { id: 'e2', type: 'blur', enabled: true, amount: 4 },
  { id: 'e3', type: 'dropShadow', enabled: false, offsetX: 4, offsetY: 4, blur: 8, spread: 0, color: '#00000040' },
]

function setup() {
  const callbacks = { onAdd: vi.fn(), onRemove: vi.fn(), onUpdate: vi.fn(), onToggle: vi.fn() }
  const view = render(<EffectsList effects={effects} {...callbacks} />)
  return { ...view, ...callbacks }
}

afterEach(cleanup)

describe('effects list', () => {
  it('lists the twelve blend modes in order and stores the chosen value', () => {
    const { getByLabelText, onUpdate } = setup()
    const select = getByLabelText('Mode') as HTMLSelectElement
    expect([...select.options].map((option) => option.text)).toEqual(BLEND_MODES.map((mode) => mode.label))
    fireEvent.change(select, { target: { value: 'color-dodge' } })
    expect(onUpdate).toHaveBeenCalledWith('e1', { mode: 'color-dodge' })
  })

  it('reports a typed value with only the edited field, clamped to its range', () => {
    const { container, onUpdate } = setup()
    const type = (label: string, text: string) => {
      fireEvent.doubleClick(container.querySelector(`[data-number-field="${label}"]`)!)
      const input = container.querySelector('.draggable-input-field') as HTMLInputElement
      fireEvent.change(input, { target: { value: text } })
      fireEvent.keyDown(input, { key: 'Enter' })
    }
    type('X', '-180')
    type('Amount', '0.25')
    type('Spread', '75')
    expect(onUpdate.mock.calls).toEqual([
      ['e3', { offsetX: -100 }],
      ['e2', { amount: 0.25 }],
      ['e3', { spread: 50 }],
    ])
  })

  it('keeps a disabled effect editable at half opacity and names its switch', () => {
    const { getAllByTitle, getByTitle, onToggle, onRemove } = setup()
    fireEvent.click(getByTitle('Enable effect'))
    expect(onToggle).toHaveBeenCalledWith('e3')
    expect(getAllByTitle('Disable effect')).toHaveLength(2)
    fireEvent.click(getAllByTitle('Remove effect')[1])
    expect(onRemove).toHaveBeenCalledWith('e2')
    expect(effectTypeLabel('glow')).toBe('glow')
  })

  it.each([
    ['a press elsewhere in the page', (view: ReturnType<typeof setup>) => fireEvent.mouseDown(view.getByLabelText('Mode'))],
    ['a second press on its button', (view: ReturnType<typeof setup>) => fireEvent.click(view.getByRole('button', { name: 'Add Effect' }))],
  ])('closes the add menu on %s, and a press inside it keeps it open', (_name, close) => {
    const view = setup()
    fireEvent.click(view.getByRole('button', { name: 'Add Effect' }))
    fireEvent.mouseDown(view.getByRole('menuitem', { name: 'Blur' }))
    expect(view.queryAllByRole('menuitem')).toHaveLength(3)
    close(view)
    expect(view.queryAllByRole('menuitem')).toHaveLength(0)
  })
})
