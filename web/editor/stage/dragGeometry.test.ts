import { describe, expect, it } from 'vitest'
import {
  applyDragToTransform,
  buildElementIndex,
  clientToStage,
  computeStagePlacement,
  findParentGroup,
  wheelZoom,
  zoomIn,
  zoomOut,
  type DragMode,
} from './dragGeometry'
import type { Element, Transform } from '../../model/types'

const box = (x: number, y: number, width: number, height: number, rotation = 0): Transform => ({ x, y, width, height, rotation })
const resize = (handle: 'nw' | 'ne' | 'sw' | 'se', shiftKey = false): DragMode => ({ type: 'resize', handle, shiftKey })

describe('applyDragToTransform', () => {
  it.each([
    ['move', box(13, 20, 100, 50, 10), 5, -7, { type: 'move' } as DragMode, box(18, 13, 100, 50, 10)],
    ['rotate right by 90 units', box(0, 0, 10, 10, 5), 90, 300, { type: 'rotate' } as DragMode, box(0, 0, 10, 10, 50)],
    ['se', box(10, 10, 200, 100), 30, 40, resize('se'), box(10, 10, 230, 140)],
    ['se locked', box(0, 0, 200, 100), 100, 0, resize('se', true), box(0, 0, 300, 150)],
    ['se far left hits the minimum', box(0, 0, 200, 100), -500, 0, resize('se'), box(0, 0, 32, 100)],
    ['sw', box(100, 100, 200, 100), 20, 10, resize('sw'), box(120, 100, 180, 110)],
    ['ne', box(100, 100, 200, 100), 20, 10, resize('ne'), box(100, 110, 220, 90)],
    ['nw', box(80, 120, 840, 260), 20, 30, resize('nw'), box(100, 150, 820, 230)],
    ['nw past the opposite corner keeps it in place', box(0, 0, 100, 100), 200, 200, resize('nw'), box(68, 68, 32, 32)],
    ['locked with a zero height gives the minimum height', box(0, 0, 200, 0), 10, 0, resize('se', true), box(0, 0, 210, 32)],
    ['unlocked lifts a zero height', box(0, 0, 200, 0), 0, 0, resize('se'), box(0, 0, 200, 32)],
  ])('%s', (_name, origin, dx, dy, mode, expected) => {
    expect(applyDragToTransform(origin, dx, dy, mode)).toEqual(expected)
  })

  it.each([
    ['zero width and height', box(5, 5, 0, 0)],
    ['zero width', box(5, 5, 0, 40)],
  ])('a locked resize of %s writes finite numbers', (_name, origin) => {
    for (const handle of ['nw', 'ne', 'sw', 'se'] as const) {
      const result = applyDragToTransform(origin, 12, 9, resize(handle, true))
      for (const value of Object.values(result)) expect(Number.isFinite(value)).toBe(true)
      expect(result.width).toBeGreaterThanOrEqual(32)
      expect(result.height).toBeGreaterThanOrEqual(32)
    }
  })
})

describe('view placement and zoom', () => {
  it.each([
    ['fits a 1280x720 scene into 1000x600', { width: 1000, height: 600 }, 1, { scale: 0.78125, left: 0, top: 18.75 }],
    ['never enlarges by fitting', { width: 2560, height: 1440 }, 1, { scale: 1, left: 640, top: 360 }],
    ['pins a zoomed scene to the edge', { width: 1000, height: 600 }, 2, { scale: 1.5625, left: 0, top: 0 }],
    ['scale 1 before the container is measured', { width: 0, height: 0 }, 1, { scale: 1, left: 0, top: 0 }],
  ])('%s', (_name, container, zoom, expected) => {
    expect(computeStagePlacement(container, { width: 1280, height: 720 }, zoom, { x: 0, y: 0 })).toEqual(expected)
  })

  it('adds the pan to the placement', () => {
    expect(computeStagePlacement({ width: 2560, height: 1440 }, { width: 1280, height: 720 }, 1, { x: 10, y: -20 })).toEqual({
      scale: 1,
      left: 650,
      top: 340,
    })
  })

  it.each([
    [1, 100, 0.5],
    [1, -100, 1.5],
    [1, 200, 0.25],
    [1, 500, 0.25],
    [3, -400, 4],
  ])('wheel zoom from %s with deltaY %s gives %s', (zoom, deltaY, expected) => {
    expect(wheelZoom(zoom, deltaY)).toBeCloseTo(expected, 10)
  })

  it('steps zoom by 5 points within 25 % and 400 %', () => {
    expect(zoomOut(0.3)).toBe(0.25)
    expect(zoomOut(0.25)).toBe(0.25)
    expect(zoomIn(1)).toBeCloseTo(1.05)
    expect(zoomIn(3.98)).toBe(4)
  })

  it('converts client points to preview units', () => {
    expect(clientToStage({ clientX: 150, clientY: 70 }, { left: 50, top: 20 }, 0.5)).toEqual({ x: 200, y: 100 })
    expect(clientToStage({ clientX: 1, clientY: 1 }, null, 1)).toBeNull()
  })
})

describe('element lookup', () => {
  const leaf = (id: string): Element =>
    ({ id, name: id, type: 'shape', transform: box(0, 0, 1, 1), timing: { startMs: 0, durationMs: 1 }, animations: [], visible: true }) as unknown as Element
  const group = (id: string, children: Element[]): Element => ({ ...leaf(id), type: 'group', children }) as Element
  const frame = (id: string, children: Element[]): Element => ({ ...leaf(id), type: 'frame', children }) as unknown as Element
  const elements = [leaf('a'), group('g1', [leaf('b'), group('g2', [leaf('c')])]), frame('f', [leaf('d')])]

  it.each([
    ['a', null],
    ['b', 'g1'],
    ['g2', 'g1'],
    ['c', 'g2'],
    ['d', null],
    ['missing', null],
  ])('the parent group of %s is %s', (id, parent) => {
    expect(findParentGroup(elements, id)?.id ?? null).toBe(parent)
  })

  it('indexes groups at any depth but not the children of frames', () => {
    expect([...buildElementIndex(elements).keys()].sort()).toEqual(['a', 'b', 'c', 'f', 'g1', 'g2'])
  })
})
