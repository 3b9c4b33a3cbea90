// Which part of an element's own box anyone can see. The stage shows a scene
// clipped to its box, so most of a text far wider than the scene lies where it
// is never seen: a renderer that leaves that out costs what is seen. Boxes are
// placed as both renderers place them: a box's content is moved to the box's
// centre, turned and scaled about it, and a child's box lies in its parent's.

import type { RenderTransform } from './animation'

/** An upright rectangle in a box's own units; its sides may lie at infinity. */
export interface Region {
  left: number
  top: number
  right: number
  bottom: number
}

export const EVERYWHERE: Region = { left: -Infinity, top: -Infinity, right: Infinity, bottom: Infinity }

/** What shows of the scene's own space: the scene's box, which clips the rest away. */
export function sceneRegion(width: number, height: number): Region {
  return { left: 0, top: 0, right: width, bottom: height }
}

export function growRegion(region: Region, by: number): Region {
  return { left: region.left - by, top: region.top - by, right: region.right + by, bottom: region.bottom + by }
}

/**
 * What can show of a box's own space, given what can show of the space it lies
 * in (its parent's box, or the scene): that region mapped back through the box's
 * transform (the upright rectangle around it, where the box is turned), grown by
 * `reach`, how far the box's filters carry what it draws. Everywhere where that
 * cannot be told (a region without bounds, a box scaled to nothing).
 */
export function regionInBox(outer: Region, transform: Pick<RenderTransform, 'x' | 'y' | 'width' | 'height' | 'rotation' | 'scale'>, reach = 0): Region {
  const halfWidth = Math.max(transform.width, 0) / 2
  const halfHeight = Math.max(transform.height, 0) / 2
  const turn = (-transform.rotation * Math.PI) / 180
  const cos = Math.cos(turn) / transform.scale
  const sin = Math.sin(turn) / transform.scale
  const centreX = transform.x + halfWidth
  const centreY = transform.y + halfHeight
  const xs: number[] = []
  const ys: number[] = []
  for (const [x, y] of [
    [outer.left, outer.top],
    [outer.right, outer.top],
    [outer.left, outer.bottom],
    [outer.right, outer.bottom],
  ]) {
    const dx = x - centreX
    const dy = y - centreY
    xs.push(halfWidth + cos * dx - sin * dy)
    ys.push(halfHeight + sin * dx + cos * dy)
  }
  const region = growRegion({ left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) }, reach)
  const bounded = [region.left, region.top, region.right, region.bottom].every(Number.isFinite)
  return bounded ? region : EVERYWHERE
}
