// Style entries shared by the stage's element renderers: every renderer turns the
// evaluated transform, the effects and the stroke settings into CSS the same way.

import type { CSSProperties } from 'react'
import type { RenderTransform } from '../../model/animation'
import { elementEffects, isCssColor, overrideColor, polygonVertices, strokeBand } from '../../model/drawing'
import type { Effect } from '../../model/types'

/**
 * The outer box: one preview unit is one CSS pixel; scale and rotation act about the
 * centre. The position is a translation rather than left/top so that moving a box
 * during playback changes no layout: the translation comes before the scale and
 * rotation, which therefore still turn about the box's own centre.
 */
export function transformToBoxStyle(transform: RenderTransform): CSSProperties {
  return {
    position: 'absolute',
    left: 0,
    top: 0,
    width: Math.max(transform.width, 0),
    height: Math.max(transform.height, 0),
    opacity: transform.opacity,
    transform: `translate(${transform.x}px, ${transform.y}px) scale(${transform.scale}) rotate(${transform.rotation}deg)`,
  }
}

export function effectsToStyle(effects: readonly Effect[] | undefined): CSSProperties {
  const style: CSSProperties = {}
  const { filters, boxShadow, blendMode } = elementEffects(effects)
  // A spread needs a box shadow (filters cannot grow a shadow); without one the
  // drop-shadow filter follows the element's visible pixels.
  if (boxShadow) style.boxShadow = `${boxShadow.offsetX}px ${boxShadow.offsetY}px ${boxShadow.blur}px ${boxShadow.spread}px ${boxShadow.color}`
  if (filters.length > 0) {
    style.filter = filters
      .map((filter) => (filter.type === 'blur' ? `blur(${filter.amount}px)` : `drop-shadow(${filter.offsetX}px ${filter.offsetY}px ${filter.blur}px ${filter.color})`))
      .join(' ')
  }
  if (blendMode) style.mixBlendMode = blendMode as CSSProperties['mixBlendMode']
  return style
}

export function strokeToStyle(color: string | null | undefined, width: number, alignment: string = 'center'): CSSProperties {
  const band = strokeBand(color, width, alignment)
  if (!band) return {}
  if (band.outside) return { outline: `${width}px solid ${band.color}`, outlineOffset: '0px' }
  if (alignment === 'inside') return { boxSizing: 'border-box', border: `${width}px solid ${band.color}` }
  // Every box sizes border-box, so a centred stroke also lies inside the edge.
  return { border: `${width}px solid ${band.color}` }
}

/** SVG points of a regular polygon (or a star with 0 < innerRatio < 1), first vertex straight up. */
export function polygonPoints(sides: number, cx: number, cy: number, radius: number, innerRatio?: number): string {
  return polygonVertices(sides, cx, cy, radius, innerRatio)
    .map(([x, y]) => `${x},${y}`)
    .join(' ')
}

export { isCssColor, overrideColor }
