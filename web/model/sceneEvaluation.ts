// One scene at one moment as the list of things to draw. The canvas stage,
// presentation mode, the transition preview and the export all draw from
// evaluateScene, so timing, layout and animation rules live here only.
// Pure: the scene is read, never changed, and nothing is carried between calls.

import { evaluateRenderTransform, type RenderTransform } from './animation'
import type {
  Animation,
  CanvasSize,
  ColorTarget,
  Effect,
  Element,
  FrameElement,
  FramePadding,
  Keyframe,
  Scene,
  Transform,
} from './types'

export type { RenderTransform } from './animation'

/** One evaluated element; children are drawn inside the parent's frame of reference. */
export interface RenderNode {
  id: string
  /** The stored element itself; renderers read the kind's own fields from it. */
  element: Element
  transform: RenderTransform
  /** Active children of a group or frame in stacking order; empty for other kinds. */
  children: RenderNode[]
  /** The element's effects, or an empty list. */
  effects: Effect[]
  /** Target of the element's first "color" animation (`defaultColorTarget` when it names none). */
  colorTarget?: ColorTarget
  /** From the element's first "videoPlayback" animation. */
  videoStartOffsetMs?: number
  /** Span of that animation's keyframe times, when it has at least two keyframes. */
  videoAnimationDurationMs?: number
}

export interface PreviewSize {
  width: number
  height: number
}

export const DEFAULT_PREVIEW_SIZE: Readonly<PreviewSize> = Object.freeze({ width: 1280, height: 720 })
export const STAGE_GRID_SIZE = 8
export const STAGE_GRID_SNAP_DISTANCE = 4

const DEFAULT_LONG_SIDE = 1280

/**
 * The document canvas fitted to `longSide` units on its long side: the space of
 * every element transform. A canvas that is missing or has a side that is not a
 * positive number falls back to the default 16:9 space instead of yielding
 * Infinity or NaN, and no side comes out below one unit.
 */
export function getPreviewSize(canvas?: CanvasSize | null, longSide: number = DEFAULT_LONG_SIDE): PreviewSize {
  const width = canvas?.width
  const height = canvas?.height
  const usable =
    typeof width === 'number' && typeof height === 'number' && width > 0 && height > 0 && Number.isFinite(width) && Number.isFinite(height)
  const ratio = usable ? width / height : DEFAULT_PREVIEW_SIZE.width / DEFAULT_PREVIEW_SIZE.height
  if (ratio >= 1) return { width: longSide, height: Math.max(1, Math.round(longSide / ratio)) }
  return { width: Math.max(1, Math.round(longSide * ratio)), height: longSide }
}

export function isElementActive(element: Element, sceneTimeMs: number): boolean {
  const { startMs, durationMs } = element.timing
  return durationMs > 0 && startMs <= sceneTimeMs && sceneTimeMs <= startMs + durationMs
}

/**
 * The colours each kind has, by colour target: what an animated colour may replace.
 * The renderers of every view read it through `hasColorTarget`.
 */
const COLOR_TARGETS: Readonly<Record<string, readonly ColorTarget[]>> = {
  text: ['textColor'],
  shape: ['fill', 'stroke'],
  ellipse: ['fill', 'stroke'],
  polygon: ['fill', 'stroke'],
  path: ['fill', 'stroke'],
  line: ['stroke'],
  arrow: ['stroke'],
  frame: ['fill'],
}

export function hasColorTarget(type: string, target: ColorTarget): boolean {
  return COLOR_TARGETS[type]?.includes(target) ?? false
}

/**
 * What a colour animation that names no target drives: the fill, and for a text,
 * which has no fill, its text colour.
 */
export function defaultColorTarget(type: string): ColorTarget {
  return type === 'text' ? 'textColor' : 'fill'
}

/** The element's own colour that a colour target names (absent: `defaultColorTarget`), or null. */
export function getTargetColor(element: Element, target?: ColorTarget): string | null {
  const which = target ?? defaultColorTarget(element.type)
  if (!hasColorTarget(element.type, which)) return null
  switch (element.type) {
    case 'text':
      return element.font?.color ?? null
    case 'frame':
      return element.background?.color ?? null
    case 'shape':
    case 'ellipse':
    case 'polygon':
    case 'path':
      return (which === 'fill' ? element.fill : element.stroke) ?? null
    case 'line':
    case 'arrow':
      return element.stroke ?? null
    default:
      return null
  }
}

function hasCurrentKeyframe(keyframes: readonly Keyframe[]): boolean {
  for (let i = 0; i < keyframes.length; i++) {
    if (keyframes[i].value === 'current') return true
  }
  return false
}

/**
 * The animations with every "current" colour keyframe replaced by the element's
 * own colour for the animation's target. The stored animations stay as they
 * are, so "current" keeps following the element's colour. Returns the given list
 * itself when there is nothing to resolve.
 */
export function resolveCurrentColorKeyframes(element: Element, animations: readonly Animation[]): Animation[] {
  let resolved: Animation[] | null = null
  for (let i = 0; i < animations.length; i++) {
    const animation = animations[i]
    if (animation.property !== 'color' || !hasCurrentKeyframe(animation.keyframes)) continue
    const color = getTargetColor(element, animation.colorTarget)
    if (!color) continue
    resolved ??= animations.slice()
    resolved[i] = {
      ...animation,
      keyframes: animation.keyframes.map((keyframe) =>
        keyframe.value === 'current' ? { ...keyframe, value: color } : keyframe,
      ),
    }
  }
  return resolved ?? (animations as Animation[])
}

export function normalizePadding(padding: FramePadding): FramePadding {
  return {
    top: Math.max(0, padding?.top ?? 0),
    right: Math.max(0, padding?.right ?? 0),
    bottom: Math.max(0, padding?.bottom ?? 0),
    left: Math.max(0, padding?.left ?? 0),
  }
}

/**
 * The frame's children placed by its layout, in child order: stacked along the
 * direction inside the padding, without wrapping or shrinking. Stored sizes are
 * used (never animated or stretched ones), and inactive children keep their place.
 */
export function layoutFrameChildren(frame: FrameElement): Transform[] {
  const layout = frame.layout
  const children = frame.children ?? []
  const padding = normalizePadding(layout?.padding)
  const gap = Math.max(layout?.gap ?? 0, 0)
  const innerWidth = Math.max(frame.transform.width - padding.left - padding.right, 0)
  const innerHeight = Math.max(frame.transform.height - padding.top - padding.bottom, 0)
  const vertical = layout?.direction === 'vertical'
  const align = layout?.align
  let cursorX = padding.left
  let cursorY = padding.top
  const placed: Transform[] = new Array(children.length)
  for (let i = 0; i < children.length; i++) {
    const stored = children[i].transform
    const w = stored.width
    const h = stored.height
    const rect: Transform = { ...stored, x: cursorX, y: cursorY }
    if (vertical) {
      if (align === 'center') rect.x = cursorX + (innerWidth - w) / 2
      else if (align === 'end') rect.x = cursorX + innerWidth - w
      else if (align === 'stretch') rect.width = innerWidth
      cursorY += h + gap
    } else {
      if (align === 'center') rect.y = cursorY + (innerHeight - h) / 2
      else if (align === 'end') rect.y = cursorY + innerHeight - h
      else if (align === 'stretch') rect.height = innerHeight
      cursorX += w + gap
    }
    placed[i] = rect
  }
  return placed
}

const NO_CHILDREN: RenderNode[] = []
const NO_ANIMATIONS: Animation[] = []

/**
 * The node of an element at a scene time, with `base` standing in for its own
 * transform (a frame's layout rectangle), or null when the element is not active.
 */
export function evaluateElement(element: Element, sceneTimeMs: number, base?: Transform): RenderNode | null {
  // isElementActive, with the timing read once.
  const { startMs, durationMs } = element.timing
  if (!(durationMs > 0 && startMs <= sceneTimeMs && sceneTimeMs <= startMs + durationMs)) return null
  const box = base ?? element.transform
  const localTimeMs = sceneTimeMs - startMs
  const animations = element.animations ?? NO_ANIMATIONS

  let colorAnimation: Animation | undefined
  let videoAnimation: Animation | undefined
  for (let i = 0; i < animations.length; i++) {
    const property = animations[i].property
    if (property === 'color') colorAnimation ??= animations[i]
    else if (property === 'videoPlayback') videoAnimation ??= animations[i]
  }

  // "current" keyframes are resolved as they are read (as resolveCurrentColorKeyframes
  // would), so no copy of the animations is built per frame.
  const transform = colorAnimation
    ? evaluateRenderTransform(box, animations, localTimeMs, element, getTargetColor)
    : evaluateRenderTransform(box, animations, localTimeMs)

  let children: RenderNode[] = NO_CHILDREN
  if (element.type === 'frame' || element.type === 'group') {
    const list = element.children ?? []
    const rects = element.type === 'frame' ? layoutFrameChildren(element) : null
    for (let i = 0; i < list.length; i++) {
      const child = evaluateElement(list[i], sceneTimeMs, rects ? rects[i] : undefined)
      if (child === null) continue
      if (children === NO_CHILDREN) children = []
      children.push(child)
    }
  }

  const node: RenderNode = {
    id: element.id,
    element,
    transform,
    // A fresh empty list per leaf keeps callers free to treat children as their own.
    children: children === NO_CHILDREN ? [] : children,
    effects: element.effects ?? [],
  }
  // A colour animation without a target drives the default one, in every view that draws the node.
  if (colorAnimation) node.colorTarget = colorAnimation.colorTarget ?? defaultColorTarget(element.type)
  if (videoAnimation) {
    if (videoAnimation.videoStartOffsetMs !== undefined) node.videoStartOffsetMs = videoAnimation.videoStartOffsetMs
    const span = keyframeSpan(videoAnimation.keyframes)
    if (span !== undefined) node.videoAnimationDurationMs = span
  }
  return node
}

function keyframeSpan(keyframes: readonly Keyframe[]): number | undefined {
  if (!keyframes || keyframes.length < 2) return undefined
  let min = keyframes[0].timeMs
  let max = min
  for (let i = 1; i < keyframes.length; i++) {
    const t = keyframes[i].timeMs
    if (t < min) min = t
    if (t > max) max = t
  }
  return max - min
}

/** One node per top-level element active at the scene time, in stacking order (back first). */
export function evaluateScene(scene: Scene, sceneTimeMs: number = 0): RenderNode[] {
  const nodes: RenderNode[] = []
  const elements = scene.elements
  for (let i = 0; i < elements.length; i++) {
    const node = evaluateElement(elements[i], sceneTimeMs)
    if (node !== null) nodes.push(node)
  }
  return nodes
}

/** The nearest multiple of the grid when it lies within the snap distance (it always does). */
export function snapToGrid(value: number): number {
  const snapped = Math.round(value / STAGE_GRID_SIZE) * STAGE_GRID_SIZE
  // + 0 turns -0 into 0.
  return Math.abs(snapped - value) <= STAGE_GRID_SNAP_DISTANCE ? snapped + 0 : value
}

/** x, y, width and height on the grid, sizes no lower than 0; other fields kept. */
export function snapRectToGrid<T extends Transform>(transform: T): T {
  return {
    ...transform,
    x: snapToGrid(transform.x),
    y: snapToGrid(transform.y),
    width: Math.max(0, snapToGrid(transform.width)),
    height: Math.max(0, snapToGrid(transform.height)),
  }
}
