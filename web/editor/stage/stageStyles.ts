// Style entries shared by the stage's element renderers: every renderer turns the
// evaluated transform, the effects and the stroke settings into CSS the same way.

import type { CSSProperties } from 'react'
import type { RenderTransform } from '../../model/animation'
import { hasColorTarget } from '../../model/sceneEvaluation'
import type { ColorTarget, Effect } from '../../model/types'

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
  const filters: string[] = []
  for (const effect of effects ?? []) {
    if (!effect.enabled) continue
    switch (effect.type) {
      case 'dropShadow':
        // A spread needs a box shadow (filters cannot grow a shadow); without one the
        // drop-shadow filter follows the element's visible pixels.
        if (effect.spread !== 0) {
          style.boxShadow = `${effect.offsetX}px ${effect.offsetY}px ${effect.blur}px ${effect.spread}px ${effect.color}`
        } else {
          filters.push(`drop-shadow(${effect.offsetX}px ${effect.offsetY}px ${effect.blur}px ${effect.color})`)
        }
        break
      case 'blur':
        filters.push(`blur(${effect.amount}px)`)
        break
      case 'blendMode':
        style.mixBlendMode = effect.mode as CSSProperties['mixBlendMode']
        break
    }
  }
  if (filters.length > 0) style.filter = filters.join(' ')
  return style
}

export function strokeToStyle(color: string | null | undefined, width: number, alignment: string = 'center'): CSSProperties {
  if (!color || !(width > 0)) return {}
  if (alignment === 'outside') return { outline: `${width}px solid ${color}`, outlineOffset: '0px' }
  if (alignment === 'inside') return { boxSizing: 'border-box', border: `${width}px solid ${color}` }
  // Every box sizes border-box, so a centred stroke also lies inside the edge.
  return { border: `${width}px solid ${color}` }
}

/** SVG points of a regular polygon (or a star with 0 < innerRatio < 1), first vertex straight up. */
export function polygonPoints(sides: number, cx: number, cy: number, radius: number, innerRatio?: number): string {
  const step = (2 * Math.PI) / sides
  const star = innerRatio !== undefined && innerRatio > 0 && innerRatio < 1
  const points: string[] = []
  const add = (angle: number, r: number) => points.push(`${cx + Math.cos(angle) * r},${cy + Math.sin(angle) * r}`)
  for (let i = 0; i < sides; i++) {
    const angle = -Math.PI / 2 + i * step
    add(angle, radius)
    if (star) add(angle + step / 2, radius * innerRatio)
  }
  return points.join(' ')
}

const validColors = new Map<string, boolean>()

/** Whether a text is a CSS colour; an unresolved "current" is not. Cached: called per frame. */
export function isCssColor(value: string): boolean {
  let known = validColors.get(value)
  if (known === undefined) {
    if (typeof CSS !== 'undefined' && typeof CSS.supports === 'function') {
      known = CSS.supports('color', value)
    } else {
      known = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(value) || /^(rgb|rgba|hsl|hsla)\(/i.test(value)
    }
    if (validColors.size > 4096) validColors.clear()
    validColors.set(value, known)
  }
  return known
}

/**
 * The colour an animation puts in place of the element's own colour for `target`,
 * or null when the node carries none for it.
 */
export function overrideColor(
  type: string,
  target: ColorTarget,
  animated: string | null | undefined,
  colorTarget: ColorTarget | undefined,
): string | null {
  if (!animated || colorTarget !== target || !hasColorTarget(type, target)) return null
  return isCssColor(animated) ? animated : null
}
