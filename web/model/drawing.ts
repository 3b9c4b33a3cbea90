// What an element looks like, where the stage (page elements, CSS and SVG) and
// the export's frame renderer (a 2D canvas) must draw the same picture: the
// colours a node paints, corner radii, where a stroke lies, polygon and star
// points in the element's box, the arrow head, how effects apply and how
// transitions blend. Both renderers read these functions; neither keeps its own
// copy of a rule. Lengths are preview units, in the element's own box.

import type { RenderNode } from './sceneEvaluation'
import { hasColorTarget } from './sceneEvaluation'
import type { ColorTarget, DropShadowEffect, Effect, ShapeElement, StrokeAlignment } from './types'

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
 * or null when the node carries none for it: the animation aims elsewhere, the
 * kind has no such colour, or the value is no colour (an unresolved "current").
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

/** The colour a node paints for one of its targets: the animated one, else its own (null: none). */
export function paintColor(node: RenderNode, target: ColorTarget, own: string | null | undefined): string | null {
  return overrideColor(node.element.type, target, node.transform.color, node.colorTarget) ?? (own || null)
}

export const DEFAULT_CORNER_RADIUS = 12
/** Every frame's box has rounded corners of this radius; its background and clip follow them. */
export const FRAME_CORNER_RADIUS = 8

/** A shape's corner radius, or "ellipse" for an ellipse whatever its radius. */
export function shapeCornerRadius(element: Pick<ShapeElement, 'shape' | 'cornerRadius'>): number | 'ellipse' {
  return element.shape === 'ellipse' ? 'ellipse' : (element.cornerRadius ?? DEFAULT_CORNER_RADIUS)
}

/**
 * The band a box's stroke covers: inside the edge for "inside" and "center"
 * (the stage sizes boxes border-box, so a centred border lies inside too),
 * outside it for "outside". Null when nothing is stroked.
 */
export interface StrokeBand {
  color: string
  width: number
  outside: boolean
}

export function strokeBand(color: string | null | undefined, width: number, alignment: StrokeAlignment | string = 'center'): StrokeBand | null {
  if (!color || !(width > 0)) return null
  return { color, width, outside: alignment === 'outside' }
}

/**
 * The band's two edges as distances from the box's edge inwards (negative:
 * outside): [outer, inner]. A rounded box's edge at distance d has the corner
 * radius r − d, and none when r is 0, as CSS rounds a border's inner edge and an
 * outline's outer edge.
 */
export function strokeEdges(band: StrokeBand): [number, number] {
  return band.outside ? [-band.width, 0] : [0, band.width]
}

/**
 * The corners of a regular polygon, or a star when 0 < innerRatio < 1, first
 * corner straight up. The stage draws them in a 100 x 100 space stretched to the
 * box (POLYGON_SPACE), so the figure and its stroke fill the box.
 */
export function polygonVertices(sides: number, cx: number, cy: number, radius: number, innerRatio?: number): [number, number][] {
  const step = (2 * Math.PI) / sides
  const star = innerRatio !== undefined && innerRatio > 0 && innerRatio < 1
  const points: [number, number][] = []
  const add = (angle: number, r: number) => points.push([cx + Math.cos(angle) * r, cy + Math.sin(angle) * r])
  for (let i = 0; i < sides; i++) {
    const angle = -Math.PI / 2 + i * step
    add(angle, radius)
    if (star) add(angle + step / 2, radius * innerRatio)
  }
  return points
}

/** The square space a polygon is drawn in before it is stretched to the element's box. */
export const POLYGON_SPACE = 100

/** A polygon's corners in POLYGON_SPACE. */
export function polygonInSpace(sides: number, innerRatio?: number): [number, number][] {
  const half = POLYGON_SPACE / 2
  return polygonVertices(sides, half, half, half, innerRatio)
}

/**
 * An arrow's head, in units of the line's stroke width: a triangle `size` long
 * and wide whose reference point (size − 1, size / 2) sits on the line's end, so
 * the tip reaches one unit past it. Drawn only within its size x size box.
 * Null for "none"; an unknown style is drawn neither filled nor outlined.
 */
export interface ArrowHead {
  size: number
  refX: number
  refY: number
  /** The triangle, in head units from the head box's top-left corner. */
  points: [number, number][]
  filled: boolean
  outlined: boolean
  /** Width of the outline, head units. */
  outlineWidth: number
}

export function arrowHead(headSize: number, headStyle: string): ArrowHead | null {
  if (headStyle === 'none') return null
  const size = headSize
  return {
    size,
    refX: size - 1,
    refY: size / 2,
    points: [
      [0, 0],
      [size, size / 2],
      [0, size],
    ],
    filled: headStyle === 'filled',
    outlined: headStyle === 'outline',
    outlineWidth: headStyle === 'outline' ? 1 : 0,
  }
}

/**
 * How an element's enabled effects apply, in the element's own space: drop
 * shadows without spread and blurs are filters applied in list order to the
 * element drawn as one picture (a group with its children); a drop shadow with a
 * spread is a shadow of the box (the last such counts); the last blend mode
 * counts.
 */
export type ElementFilter = { type: 'dropShadow'; offsetX: number; offsetY: number; blur: number; color: string } | { type: 'blur'; amount: number }

export interface ElementEffects {
  filters: ElementFilter[]
  boxShadow: DropShadowEffect | null
  blendMode: string | null
}

export function elementEffects(effects: readonly Effect[] | undefined): ElementEffects {
  const result: ElementEffects = { filters: [], boxShadow: null, blendMode: null }
  for (const effect of effects ?? []) {
    if (!effect.enabled) continue
    if (effect.type === 'dropShadow') {
      if (effect.spread !== 0) result.boxShadow = effect
      else result.filters.push({ type: 'dropShadow', offsetX: effect.offsetX, offsetY: effect.offsetY, blur: effect.blur, color: effect.color })
    } else if (effect.type === 'blur') {
      result.filters.push({ type: 'blur', amount: effect.amount })
    } else if (effect.type === 'blendMode') {
      result.blendMode = effect.mode
    }
  }
  return result
}

/**
 * How far an element's filters carry what it draws, in its own units: a blur
 * reaches three deviations, a drop shadow its offset and three deviations of
 * its blur. Each filter applies to what the ones before made, so they add up.
 */
export function filterReach(filters: readonly ElementFilter[]): number {
  let reach = 0
  for (const filter of filters) reach += filter.type === 'blur' ? 3 * filter.amount : Math.hypot(filter.offsetX, filter.offsetY) + 3 * filter.blur
  return reach
}

/** One scene's layer of a transition: its opacity, blur (px of the scene) and offset (shares of the scene's size). */
export interface TransitionLayer {
  opacity: number
  blur: number
  x: number
  y: number
}

/** The diffuse transition's blur at its start (outgoing) or end (incoming), preview units. */
export const DIFFUSE_BLUR = 20

/**
 * The outgoing and the incoming scene's layers at eased progress e; the incoming
 * layer lies on top. An unknown type shows neither scene; an unknown slide
 * direction moves neither layer.
 */
export function transitionLayers(type: string, direction: string | undefined, e: number): { from: TransitionLayer; to: TransitionLayer } | null {
  const layer = (opacity: number, blur = 0, x = 0, y = 0): TransitionLayer => ({ opacity, blur, x, y })
  switch (type) {
    case 'fade':
      return { from: layer(1 - e), to: layer(e) }
    case 'diffuse':
      return { from: layer(1 - e, e * DIFFUSE_BLUR), to: layer(e, (1 - e) * DIFFUSE_BLUR) }
    case 'slide':
      switch (direction ?? 'left') {
        case 'left':
          return { from: layer(1, 0, -e), to: layer(1, 0, 1 - e) }
        case 'right':
          return { from: layer(1, 0, e), to: layer(1, 0, -(1 - e)) }
        case 'up':
          return { from: layer(1, 0, 0, -e), to: layer(1, 0, 0, 1 - e) }
        case 'down':
          return { from: layer(1, 0, 0, e), to: layer(1, 0, 0, -(1 - e)) }
        default:
          return { from: layer(1), to: layer(1) }
      }
    default:
      return null
  }
}
