// The stage's view and drag arithmetic, kept apart from the component so that it
// can be checked without a browser.

import type { Element, GroupElement, Transform } from '../../model/types'

export const MIN_ELEMENT_SIZE = 32
export const STAGE_MIN_ZOOM = 0.25
export const STAGE_MAX_ZOOM = 4
export const STAGE_ZOOM_STEP = 0.05
export const STAGE_WHEEL_ZOOM_FACTOR = 0.005

export type ResizeHandle = 'nw' | 'ne' | 'sw' | 'se'

export type DragMode = { type: 'move' } | { type: 'resize'; handle: ResizeHandle; shiftKey: boolean } | { type: 'rotate' }

export interface Point {
  x: number
  y: number
}

export interface DragSession {
  elementId: string
  /** The pointer at the press, in preview units. */
  startPointer: Point
  /** The element's stored transform at the press (not the animated one). */
  origin: Transform
  mode: DragMode
  parentGroupId?: string
}

export interface PanSession {
  /** The pointer at the press, in client pixels. */
  startPointer: Point
  startPan: Point
}

export interface StageRect {
  left: number
  top: number
}

/** The pointer in preview units relative to the stage box, or null without a stage box. */
export function clientToStage(pointer: { clientX: number; clientY: number }, stageBox: StageRect | null, scale: number): Point | null {
  if (!stageBox) return null
  return { x: (pointer.clientX - stageBox.left) / scale, y: (pointer.clientY - stageBox.top) / scale }
}

/** The group that directly holds the element with this id; frames are not searched. */
export function findParentGroup(elements: readonly Element[], id: string): GroupElement | null {
  for (const element of elements) {
    if (element.type !== 'group') continue
    if (element.children.some((child) => child.id === id)) return element
    const inner = findParentGroup(element.children, id)
    if (inner) return inner
  }
  return null
}

/** Top-level elements and the children of groups at any depth; frames' children are not draggable. */
export function buildElementIndex(elements: readonly Element[]): Map<string, Element> {
  const index = new Map<string, Element>()
  const visit = (list: readonly Element[]) => {
    for (const element of list) {
      if (!index.has(element.id)) index.set(element.id, element)
      if (element.type === 'group') visit(element.children)
    }
  }
  visit(elements)
  return index
}

export function applyDragToTransform(origin: Transform, dx: number, dy: number, mode: DragMode): Transform {
  if (mode.type === 'move') return { ...origin, x: origin.x + dx, y: origin.y + dy }
  if (mode.type === 'rotate') return { ...origin, rotation: origin.rotation + 0.5 * dx }

  const { x, y, width: w, height: h } = origin
  const growsRight = mode.handle === 'se' || mode.handle === 'ne'
  const growsDown = mode.handle === 'se' || mode.handle === 'sw'
  const width = Math.max(MIN_ELEMENT_SIZE, growsRight ? w + dx : w - dx)
  let height = Math.max(MIN_ELEMENT_SIZE, growsDown ? h + dy : h - dy)
  if (mode.shiftKey) {
    // A zero-width origin has no usable ratio (0 or 0/0): keep the free height then,
    // so the document never receives NaN or Infinity. A zero height gives an
    // unbounded ratio and so the minimum height.
    const locked = width / (w / h)
    if (Number.isFinite(locked)) height = Math.max(MIN_ELEMENT_SIZE, locked)
  }
  return {
    ...origin,
    width,
    height,
    x: growsRight ? x : x + (w - width),
    y: growsDown ? y : y + (h - height),
  }
}

export function clampZoom(zoom: number): number {
  return Math.min(STAGE_MAX_ZOOM, Math.max(STAGE_MIN_ZOOM, zoom))
}

export const zoomOut = (zoom: number) => Math.max(zoom - STAGE_ZOOM_STEP, STAGE_MIN_ZOOM)
export const zoomIn = (zoom: number) => Math.min(zoom + STAGE_ZOOM_STEP, STAGE_MAX_ZOOM)
export const wheelZoom = (zoom: number, deltaY: number) => clampZoom(zoom * (1 - deltaY * STAGE_WHEEL_ZOOM_FACTOR))

export interface StagePlacement {
  /** Screen pixels per preview unit. */
  scale: number
  left: number
  top: number
}

/**
 * Fits the W × H scene into the container (never enlarging it by fitting), then
 * centres it while it is smaller and pins it to the top-left edge once it is larger.
 */
export function computeStagePlacement(
  container: { width: number; height: number },
  preview: { width: number; height: number },
  zoom: number,
  pan: Point,
): StagePlacement {
  const fit =
    container.width > 0 ? Math.min(container.width / preview.width, container.height / preview.height, 1) : 1
  const scale = fit * zoom
  return {
    scale,
    left: Math.max((container.width - preview.width * scale) / 2, 0) + pan.x,
    top: Math.max((container.height - preview.height * scale) / 2, 0) + pan.y,
  }
}
