import { afterEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render, within } from '@testing-library/react'
import {
  createAccentBlockElement,
  createArrowElement,
  createEllipseElement,
  createImageElement,
  createLineElement,
  createPolygonElement,
  createScene,
} from '../../model/factories'
import type { Element, ShapeElement } from '../../model/types'
import { elementProblem } from '../../model/validation'
import { InspectorPanel } from './InspectorPanel'

afterEach(cleanup)

const sectionTitles = (container: HTMLElement) => [...container.querySelectorAll('[data-section]')].map((node) => node.getAttribute('data-section'))

function show(element: Element) {
  const onUpdateElement = vi.fn()
  const view = render(<InspectorPanel element={element} selectedElements={[element]} scene={createScene('Intro')} onUpdateElement={onUpdateElement} />)
  return { ...view, onUpdateElement }
}

// A shape as an older or hand-written file may hold it: no fill, stroke fields or alignment.
function bareShape(shape: ShapeElement['shape']): Element {
  const { fill: _fill, stroke: _stroke, strokeAlignment: _alignment, cornerRadius: _corner, ...rest } = createAccentBlockElement('Bare')
  return { ...rest, shape } as unknown as Element
}

describe('inspector sections by kind', () => {
  it.each([
    ['a rectangle', createAccentBlockElement(), ['Transform', 'Fill', 'Corner', 'Stroke', 'Effects']],
    ['a rectangle without fill or stroke', bareShape('rect'), ['Transform', 'Fill', 'Corner', 'Stroke', 'Effects']],
    ['an ellipse shape', { ...createAccentBlockElement(), shape: 'ellipse' } as Element, ['Transform', 'Fill', 'Stroke', 'Effects']],
    ['an ellipse without fill', { ...bareShape('ellipse'), type: 'ellipse' } as Element, ['Transform', 'Fill', 'Stroke', 'Effects']],
    ['an ellipse element', createEllipseElement(), ['Transform', 'Fill', 'Stroke', 'Effects']],
    ['a polygon', createPolygonElement(), ['Transform', 'Fill', 'Corner', 'Stroke', 'Effects']],
    ['an image', createImageElement('asset_x'), ['Transform', 'Corner', 'Effects']],
    ['a line', createLineElement(), ['Transform', 'Effects']],
    ['an arrow', createArrowElement(), ['Transform', 'Effects']],
  ])('%s shows its sections', (_name, element, titles) => {
    const { container } = show(element)
    expect(sectionTitles(container)).toEqual(titles)
  })

  it('shows a missing fill and stroke as black and a missing alignment as Center, writing nothing until edited', () => {
    const { container, onUpdateElement } = show(bareShape('rect'))
    const fill = within(container.querySelector<HTMLElement>('[data-section="Fill"]')!)
    const stroke = within(container.querySelector<HTMLElement>('[data-section="Stroke"]')!)
    expect((fill.getByLabelText('Color hex') as HTMLInputElement).value).toBe('000000')
    expect((stroke.getByLabelText('Color hex') as HTMLInputElement).value).toBe('000000')
    expect((stroke.getByLabelText('Type') as HTMLSelectElement).value).toBe('center')
    expect(onUpdateElement).not.toHaveBeenCalled()
    fireEvent.change(fill.getByLabelText('Color hex'), { target: { value: '3b82f6' } })
    expect(onUpdateElement).toHaveBeenCalledWith(expect.objectContaining({ fill: '#3B82F6' }))
  })
})

const tallImage: Element = { ...createImageElement('asset_x'), transform: { x: 0, y: 0, width: 100, height: 400, rotation: 0 } }

describe('number boxes clamp to what the document holds', () => {
  const typeInto = (container: HTMLElement, label: string, text: string) => {
    fireEvent.doubleClick(container.querySelector<HTMLElement>(`[data-number-field="${label}"]`)!)
    const input = container.querySelector<HTMLInputElement>('.draggable-input-field')!
    fireEvent.change(input, { target: { value: text } })
    fireEvent.keyDown(input, { key: 'Enter' })
  }

  it.each<[string, Element, string, string, Partial<Element['transform']>]>([
    ['W far beyond the largest size', createAccentBlockElement(), 'W', '200000', { width: 100_000 }],
    ['X far right of every frame', createAccentBlockElement(), 'X', '2000000', { x: 1_000_000 }],
    ['Y far above every frame', createAccentBlockElement(), 'Y', '-2000000', { y: -1_000_000 }],
    // A locked 320 × 180 image keeps its ratio: the width stops where the height reaches the largest size.
    ['H of a locked image', createImageElement('asset_x'), 'H', '200000', { height: 100_000 * (180 / 320), width: 100_000 }],
    // A tall locked image typed wide: the width stops where the height reaches the largest size.
    ['W of a tall locked image', tallImage, 'W', '100000', { width: 25_000, height: 100_000 }],
  ])('typing %s yields a record the document takes', (_name, element, label, text, transform) => {
    const { container, onUpdateElement } = show(element)
    typeInto(container, label, text)
    const written = onUpdateElement.mock.calls.at(-1)?.[0] as Element
    expect(written.transform).toMatchObject(transform)
    expect(elementProblem(written)).toBeNull()
  })
})
