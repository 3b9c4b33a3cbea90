import { afterEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render } from '@testing-library/react'
import { evaluateScene } from '../../model/sceneEvaluation'
import type { Element, Scene } from '../../model/types'
import { SelectionLayer } from './SelectionLayer'

afterEach(cleanup)

const timing = { startMs: 0, durationMs: 5000 }
const shape = (id: string, transform: Element['transform'], extra: object = {}): Element =>
  ({ id, name: id, type: 'shape', transform, timing, animations: [], visible: true, shape: 'rect', fill: '#fff', stroke: null, strokeWidth: 0, ...extra }) as unknown as Element
const box = (x: number, y: number, width: number, height: number, rotation = 0) => ({ x, y, width, height, rotation })

function draw(elements: Element[], selected: string[]) {
  const scene = { id: 's', name: 's', durationMs: 5000, background: { color: '#000' }, elements } as unknown as Scene
  const onStartResize = vi.fn()
  const onStartRotate = vi.fn()
  const view = render(<SelectionLayer nodes={evaluateScene(scene, 0)} selectedIds={selected} onStartResize={onStartResize} onStartRotate={onStartRotate} />)
  const overlay = (id: string) => view.container.querySelector(`[data-selection-for="${id}"]`) as HTMLElement | null
  return { view, overlay, onStartResize, onStartRotate }
}

describe('SelectionLayer', () => {
  it('gives a selected element four handles and a knob whose presses report and stop', () => {
    const { overlay, onStartResize, onStartRotate } = draw([shape('S', box(10, 0, 200, 100, 30))], ['S'])
    const outline = overlay('S')!
    expect([...outline.querySelectorAll('.resize-handle')].map((handle) => handle.getAttribute('data-handle'))).toEqual(['nw', 'ne', 'sw', 'se'])
    // Its box repeats the element's placement and turn, so the knob turns with the element.
    expect((outline.parentElement as HTMLElement).style.transform).toBe('translate(10px, 0px) scale(1) rotate(30deg)')
    const outside = vi.fn()
    outline.ownerDocument.addEventListener('pointerdown', outside)
    fireEvent.pointerDown(outline.querySelector('.handle-ne')!, { shiftKey: true })
    fireEvent.pointerDown(outline.querySelector('.rotation-handle')!)
    outline.ownerDocument.removeEventListener('pointerdown', outside)
    expect(onStartResize.mock.calls[0][0]).toBe('S')
    expect(onStartResize.mock.calls[0].slice(2)).toEqual(['ne', true])
    expect(onStartRotate.mock.calls[0][0]).toBe('S')
    expect(outside).not.toHaveBeenCalled()
  })

  it('nests a child overlay in its parents\' boxes, and draws none for groups, hidden or unselected elements', () => {
    const frame = {
      ...shape('F', box(100, 50, 300, 200, 10)),
      type: 'frame',
      background: { color: '#111' },
      layout: { direction: 'vertical', gap: 0, padding: { top: 16, right: 16, bottom: 16, left: 16 }, align: 'start', clip: true },
      children: [shape('C', box(0, 0, 50, 40))],
    } as unknown as Element
    const group = { ...shape('G', box(0, 0, 10, 10)), type: 'group', children: [] } as unknown as Element
    const hidden = { ...shape('H', box(0, 0, 10, 10)), visible: false }
    const { view, overlay } = draw([frame, group, hidden, shape('U', box(0, 0, 10, 10))], ['C', 'G', 'H'])
    const childBox = overlay('C')!.parentElement as HTMLElement
    expect(childBox.style.transform).toBe('translate(16px, 16px) scale(1) rotate(0deg)')
    expect((childBox.parentElement as HTMLElement).style.transform).toBe('translate(100px, 50px) scale(1) rotate(10deg)')
    expect(view.container.querySelectorAll('.selection-outline')).toHaveLength(1)
  })

  it('draws nothing without a selection', () => {
    const { view } = draw([shape('S', box(0, 0, 10, 10))], [])
    expect(view.container.innerHTML).toBe('')
  })
})
