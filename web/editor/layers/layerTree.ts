// The layers panel's tree rules, kept free of React: which rows are visible,
// where a pointer over a row drops, and which reorder calls a drop makes.

import { findElementPath } from '../../model/commands'
import type { Element } from '../../model/types'

export const LAYER_DRAG_THRESHOLD = 5

export type LayerDropPosition = 'before' | 'after' | 'inside'

export interface LayerDropTarget {
  elementId: string
  position: LayerDropPosition
  /** The group whose children hold the row, or null for a top-level row. */
  parentId: string | null
}

export interface LayerDragState {
  isDragging: boolean
  isActive: boolean
  elementIds: string[]
  startY: number
  currentY: number
}

export const LAYER_DRAG_AT_REST: LayerDragState = { isDragging: false, isActive: false, elementIds: [], startY: 0, currentY: 0 }

/** One row of the tree as shown: its element, how deep it is nested, and the drag's looks that come from above it. */
export interface LayerRowPlace {
  element: Element
  depth: number
  /** The group whose children hold the row, or null for a top-level row. */
  parentId: string | null
  /** The row's element, or a group around it, is being dragged. */
  dragged: boolean
  /** A group around the row is the target of an "inside" drop. */
  insideVeil: boolean
}

/**
 * The rows in display order: children follow an expanded group; frames never
 * show theirs. Linear in the rows, however many are dragged.
 */
export function visibleLayerRows(
  elements: readonly Element[],
  expanded: ReadonlySet<string>,
  draggedIds: ReadonlySet<string> = new Set(),
  insideId: string | null = null,
): LayerRowPlace[] {
  const rows: LayerRowPlace[] = []
  const walk = (list: readonly Element[], depth: number, parentId: string | null, underDragged: boolean, underInside: boolean) => {
    for (const element of list) {
      const dragged = underDragged || draggedIds.has(element.id)
      rows.push({ element, depth, parentId, dragged, insideVeil: underInside })
      if (element.type === 'group' && expanded.has(element.id)) walk(element.children, depth + 1, element.id, dragged, underInside || element.id === insideId)
    }
  }
  walk(elements, 0, null, false, false)
  return rows
}

/** Row ids in display order. */
export function visibleRowIds(elements: readonly Element[], expanded: ReadonlySet<string>): string[] {
  return visibleLayerRows(elements, expanded).map((row) => row.element.id)
}

/** The element with this id at the top level or inside groups (not frames). */
export function findLayer(elements: readonly Element[], id: string): Element | null {
  return findElementPath(elements, id)
}

/** Where a pointer `offset` px below the top of a row `height` px high drops. */
export function dropPosition(offset: number, height: number, isGroup: boolean): LayerDropPosition {
  if (isGroup && offset > 0.25 * height && offset < 0.75 * height) return 'inside'
  return offset < 0.5 * height ? 'before' : 'after'
}

export interface ReorderCall {
  id: string
  toIndex: number
  parentId: string | null
}

function topLevelGroup(elements: readonly Element[], id: string) {
  const found = elements.find((element) => element.id === id)
  return found && found.type === 'group' ? found : null
}

/**
 * The reorder calls of a drop, the last dragged element first, so that the dragged
 * elements end up together at the drop line in drag order. Empty when the drop lies
 * beyond what the reorder command can reach (two levels deep, or into a dragged group).
 */
export function planLayerDrop(elements: readonly Element[], draggedIds: readonly string[], target: LayerDropTarget): ReorderCall[] {
  if (draggedIds.length === 0) return []
  let targetList: readonly Element[]
  if (target.parentId === null) targetList = elements
  else {
    const parent = topLevelGroup(elements, target.parentId)
    if (!parent) return []
    targetList = parent.children
  }
  const targetIndex = targetList.findIndex((element) => element.id === target.elementId)
  if (targetIndex === -1) return []

  let destination: readonly Element[]
  let parentId: string | null
  let slot: number
  if (target.position === 'inside') {
    const group = target.parentId === null ? topLevelGroup(elements, target.elementId) : null
    if (!group) return []
    destination = group.children
    parentId = group.id
    slot = 0
  } else {
    destination = targetList
    parentId = target.parentId
    slot = target.position === 'before' ? targetIndex : targetIndex + 1
  }
  if (parentId !== null && draggedIds.includes(parentId)) return []

  // Elements of the destination list above the slot; each moved element goes just
  // below the slot, so it stops counting once placed.
  const above = new Set(destination.slice(0, slot).map((element) => element.id))
  const calls: ReorderCall[] = []
  for (const id of [...draggedIds].reverse()) {
    above.delete(id)
    calls.push({ id, toIndex: above.size, parentId })
  }
  return calls
}
