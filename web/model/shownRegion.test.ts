import { describe, expect, it } from 'vitest'
import { EVERYWHERE, regionInBox, sceneRegion } from './shownRegion'

const scene = sceneRegion(1280, 720)
const box = { x: 0, y: 0, width: 200, height: 100, rotation: 0, scale: 1 }

describe('regionInBox', () => {
  it.each([
    ['a box moved into the scene', { ...box, x: 100, y: 50 }, 0, { left: -100, top: -50, right: 1180, bottom: 670 }],
    ['a box scaled to twice its size about its centre', { ...box, scale: 2 }, 0, { left: 50, top: 25, right: 690, bottom: 385 }],
    // Turned a quarter clockwise about its centre (100, 50): what lies below the centre in the scene lies right of it in the box.
    ['a box turned a quarter', { ...box, rotation: 90 }, 0, { left: 50, top: -1130, right: 770, bottom: 150 }],
    ['a blurred box, whose blur carries what lies outside in', box, 30, { left: -30, top: -30, right: 1310, bottom: 750 }],
  ])('maps what the scene shows into %s', (_case, transform, reach, expected) => {
    const region = regionInBox(scene, transform, reach)
    for (const side of ['left', 'top', 'right', 'bottom'] as const) expect(region[side]).toBeCloseTo(expected[side], 6)
  })

  it.each([
    ['a box scaled to nothing', scene, { ...box, scale: 0 }],
    ['a region without bounds', EVERYWHERE, { ...box, rotation: 30 }],
  ])('shows everything of %s, where it cannot tell', (_case, outer, transform) => {
    expect(regionInBox(outer, transform)).toEqual(EVERYWHERE)
  })
})
