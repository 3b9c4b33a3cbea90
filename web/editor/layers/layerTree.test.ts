import { describe, expect, it } from 'vitest'
import type { Element, GroupElement } from '../../model/types'
import { reorderElement } from '../../model/commands'
import { dropPosition, planLayerDrop, visibleLayerRows, visibleRowIds, type LayerDropTarget } from './layerTree'

const box = (id: string): Element =>
  ({ id, name: id, type: 'shape', shape: 'rect', fill: '#fff', stroke: null, strokeWidth: 0, transform: { x: 0, y: 0, width: 1, height: 1, rotation: 0 }, timing: { startMs: 0, durationMs: 1000 }, animations: [], visible: true }) as Element
const group = (id: string, children: Element[]): GroupElement =>
  ({ ...box(id), type: 'group', children }) as unknown as GroupElement

const tree = () => [box('A'), box('B'), group('G', [box('G1'), group('H', [box('H1')])]), box('C'), box('D')]

/** Applies the calls the way the editor shell does, one reorder command each. */
function apply(elements: Element[], drag: string[], target: LayerDropTarget) {
  const calls = planLayerDrop(elements, drag, target)
  let current = elements
  for (const call of calls) current = reorderElement(current, call.id, call.toIndex, call.parentId)?.elements ?? current
  const names = (list: Element[]): unknown[] => list.map((e) => (e.type === 'group' ? { [e.id]: names(e.children) } : e.id))
  return { calls: calls.map((c) => [c.id, c.toIndex, c.parentId]), result: names(current) }
}

describe('layer drop plan', () => {
  const flat = () => [box('A'), box('B'), box('C'), box('D')]

  it.each([
    ['A after B', ['A'], { elementId: 'B', position: 'after', parentId: null }, [['A', 1, null]], ['B', 'A', 'C', 'D']],
    ['D before B', ['D'], { elementId: 'B', position: 'before', parentId: null }, [['D', 1, null]], ['A', 'D', 'B', 'C']],
    ['A, B after D', ['A', 'B'], { elementId: 'D', position: 'after', parentId: null }, [['B', 3, null], ['A', 2, null]], ['C', 'D', 'A', 'B']],
    ['D, A before C', ['D', 'A'], { elementId: 'C', position: 'before', parentId: null }, [['A', 1, null], ['D', 1, null]], ['B', 'D', 'A', 'C']],
  ] as const)('%s', (_name, drag, target, calls, result) => {
    expect(apply(flat(), [...drag], target as LayerDropTarget)).toEqual({ calls, result })
  })

  it('drops into a top-level group as its first child', () => {
    expect(apply(tree(), ['A'], { elementId: 'G', position: 'inside', parentId: null })).toEqual({
      calls: [['A', 0, 'G']],
      result: ['B', { G: ['A', 'G1', { H: ['H1'] }] }, 'C', 'D'],
    })
  })

  it('moves a child out of its group', () => {
    expect(apply(tree(), ['G1'], { elementId: 'A', position: 'before', parentId: null }).result).toEqual([
      'G1', 'A', 'B', { G: [{ H: ['H1'] }] }, 'C', 'D',
    ])
  })

  it.each([
    ['a row two levels deep', ['A'], { elementId: 'H1', position: 'before', parentId: 'H' }],
    ['inside a nested group', ['A'], { elementId: 'H', position: 'inside', parentId: 'G' }],
    ['a row inside a dragged group', ['G'], { elementId: 'G1', position: 'after', parentId: 'G' }],
    ['inside the dragged group', ['G', 'A'], { elementId: 'G', position: 'inside', parentId: null }],
    ['an unknown row', ['A'], { elementId: 'nope', position: 'after', parentId: null }],
  ] as const)('moves nothing for a drop on %s', (_name, drag, target) => {
    expect(planLayerDrop(tree(), [...drag], target as LayerDropTarget)).toEqual([])
  })
})

describe('layer rows', () => {
  it('lists children of expanded groups only', () => {
    expect(visibleRowIds(tree(), new Set())).toEqual(['A', 'B', 'G', 'C', 'D'])
    expect(visibleRowIds(tree(), new Set(['G', 'H']))).toEqual(['A', 'B', 'G', 'G1', 'H', 'H1', 'C', 'D'])
    expect(visibleRowIds(tree(), new Set(['H']))).toEqual(['A', 'B', 'G', 'C', 'D'])
  })

  it('gives each row its depth, its group, and the drag looks of the groups around it', () => {
    const rows = visibleLayerRows(tree(), new Set(['G', 'H']), new Set(['G']), 'H')
    expect(rows.map((row) => [row.element.id, row.depth, row.parentId, row.dragged, row.insideVeil])).toEqual([
      ['A', 0, null, false, false],
      ['B', 0, null, false, false],
      ['G', 0, null, true, false],
      ['G1', 1, 'G', true, false],
      ['H', 1, 'G', true, false],
      ['H1', 2, 'H', true, true],
      ['C', 0, null, false, false],
      ['D', 0, null, false, false],
    ])
  })

  it.each([
    [2, 20, true, 'before'],
    [6, 20, true, 'inside'],
    [14, 20, true, 'inside'],
    [16, 20, true, 'after'],
    [9, 20, false, 'before'],
    [10, 20, false, 'after'],
  ] as const)('offset %d of %d (group %s) drops %s', (offset, height, isGroup, position) => {
    expect(dropPosition(offset, height, isGroup)).toBe(position)
  })
})
