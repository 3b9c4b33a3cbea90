// Folding an element's keyframe animations into the values of one moment.
// Pure and stateless: the scene evaluation calls this for every active element
// on every drawn frame, over the live document, so nothing here may change or
// cache an input record.

import { interpolateColor } from './color'
import { applyKeyframeEasing } from './easing'
import type { Animation, Keyframe, KeyframeValue, PositionOffset, Transform } from './types'

export interface AnimatedValues {
  opacity: number
  scale: number
  offset: PositionOffset
  reveal: number
  rotationOffset: number
  color: string | null
  videoPlayback: number | null
}

export const DEFAULT_ANIMATED_VALUES: Readonly<AnimatedValues> = Object.freeze({
  opacity: 1,
  scale: 1,
  offset: Object.freeze({ x: 0, y: 0 }),
  reveal: 1,
  rotationOffset: 0,
  color: null,
  videoPlayback: null,
})

/** An element's transform after its animations, as the renderers draw it. */
export interface RenderTransform {
  x: number
  y: number
  width: number
  height: number
  rotation: number
  opacity: number
  scale: number
  reveal: number
  /** From "color" animations; the text "current" when the element has no colour for the target. */
  color: string | null
  videoPlayback: number | null
}

function isOffset(value: KeyframeValue): value is PositionOffset {
  return typeof value === 'object' && value !== null
}

function interpolateValues(a: KeyframeValue, b: KeyframeValue, eased: number): KeyframeValue {
  if (typeof a === 'number' && typeof b === 'number') return a + (b - a) * eased
  if (typeof a === 'string' && typeof b === 'string') return interpolateColor(a, b, eased)
  if (isOffset(a) && isOffset(b)) return { x: a.x + (b.x - a.x) * eased, y: a.y + (b.y - a.y) * eased }
  return b
}

/** The value between two keyframes at eased progress e (not limited to 0..1). */
export function interpolateKeyframeValue(earlier: Keyframe, later: Keyframe, eased: number): KeyframeValue {
  return interpolateValues(earlier.value, later.value, eased)
}

function isSortedByTime(keyframes: readonly Keyframe[]): boolean {
  for (let i = 1; i < keyframes.length; i++) {
    if (keyframes[i].timeMs < keyframes[i - 1].timeMs) return false
  }
  return true
}

function byTime(a: Keyframe, b: Keyframe): number {
  return a.timeMs - b.timeMs
}

/**
 * Samples keyframes with "current" read as `currentColor` when one is given:
 * the same result as sampling a copy whose "current" keyframes hold that colour,
 * without building the copy on every frame.
 */
function sampleWithCurrent(animation: Animation, localTimeMs: number, currentColor: string | null): KeyframeValue | null {
  const stored = animation.keyframes
  if (!stored || stored.length === 0) return null
  const keyframes = isSortedByTime(stored) ? stored : stored.slice().sort(byTime)
  const first = keyframes[0]
  const last = keyframes[keyframes.length - 1]
  let value: KeyframeValue
  if (localTimeMs <= first.timeMs) value = first.value
  else if (localTimeMs >= last.timeMs) value = last.value
  else {
    let laterIndex = 1
    while (keyframes[laterIndex].timeMs < localTimeMs) laterIndex++
    const later = keyframes[laterIndex]
    const earlier = keyframes[laterIndex - 1]
    const span = later.timeMs - earlier.timeMs
    if (span === 0) value = later.value
    else {
      const progress = Math.min(1, Math.max(0, (localTimeMs - earlier.timeMs) / span))
      const eased = applyKeyframeEasing(animation.easing, progress)
      let a = earlier.value
      let b = later.value
      if (currentColor !== null) {
        if (a === 'current') a = currentColor
        if (b === 'current') b = currentColor
      }
      return interpolateValues(a, b, eased)
    }
  }
  return currentColor !== null && value === 'current' ? currentColor : value
}

/**
 * The animation's value at a time from the element's start, or null without
 * keyframes. Keyframes are taken in time order (equal times keep their list
 * order); the stored list is never reordered. Lists that are already in order —
 * nearly all of them — are read in place instead of copied.
 */
export function sampleAnimation(animation: Animation, localTimeMs: number): KeyframeValue | null {
  return sampleWithCurrent(animation, localTimeMs, null)
}

/** The element's own colour for a colour target, used in place of "current" keyframes. */
export type CurrentColorLookup<E> = (owner: E, target: Animation['colorTarget']) => string | null

/**
 * Folds the animations into `out`, a RenderTransform that starts from `base`
 * with default values. Later animations of a property replace earlier ones at
 * every time (an offset or a rotation is added to the base, never to an earlier
 * animation's); nothing is added up between animations.
 */
function foldInto<E>(
  out: RenderTransform,
  base: Transform,
  animations: readonly Animation[],
  localTimeMs: number,
  owner: E | undefined,
  currentColorOf: CurrentColorLookup<E> | undefined,
): void {
  for (let i = 0; i < animations.length; i++) {
    const animation = animations[i]
    const property = animation.property
    let currentColor: string | null = null
    if (property === 'color' && currentColorOf !== undefined) {
      // An empty colour text resolves nothing, like a missing one.
      currentColor = currentColorOf(owner as E, animation.colorTarget) || null
    }
    const sample = sampleWithCurrent(animation, localTimeMs, currentColor)
    if (sample === null) continue
    switch (property) {
      case 'opacity':
        out.opacity = sample as number
        break
      case 'scale':
        out.scale = sample as number
        break
      case 'position':
        out.x = base.x + (sample as PositionOffset).x
        out.y = base.y + (sample as PositionOffset).y
        break
      case 'reveal':
        out.reveal = sample as number
        break
      case 'rotation':
        out.rotation = base.rotation + (sample as number)
        break
      case 'color':
        out.color = sample as string
        break
      case 'videoPlayback':
        out.videoPlayback = sample as number
        break
      default:
        break
    }
  }
}

const ORIGIN: Transform = Object.freeze({ x: 0, y: 0, width: 0, height: 0, rotation: 0 })

export function evaluateAnimations(animations: readonly Animation[], localTimeMs: number): AnimatedValues {
  // Folded onto a zero box, the position and rotation come out as the offsets themselves.
  const folded = evaluateRenderTransform(ORIGIN, animations, localTimeMs)
  return {
    opacity: folded.opacity,
    scale: folded.scale,
    offset: { x: folded.x, y: folded.y },
    reveal: folded.reveal,
    rotationOffset: folded.rotation,
    color: folded.color,
    videoPlayback: folded.videoPlayback,
  }
}

export function applyAnimatedValues(transform: Transform, values: AnimatedValues): RenderTransform {
  return {
    x: transform.x + values.offset.x,
    y: transform.y + values.offset.y,
    width: transform.width,
    height: transform.height,
    rotation: transform.rotation + values.rotationOffset,
    opacity: values.opacity,
    scale: values.scale,
    reveal: values.reveal,
    color: values.color,
    videoPlayback: values.videoPlayback,
  }
}

/**
 * evaluateAnimations followed by applyAnimatedValues without the intermediate
 * record: the scene evaluation's hot path. With `currentColorOf`, "current"
 * colour keyframes read as the owner's own colour for their target.
 */
export function evaluateRenderTransform<E>(
  base: Transform,
  animations: readonly Animation[],
  localTimeMs: number,
  owner?: E,
  currentColorOf?: CurrentColorLookup<E>,
): RenderTransform {
  const out: RenderTransform = {
    x: base.x,
    y: base.y,
    width: base.width,
    height: base.height,
    rotation: base.rotation,
    opacity: 1,
    scale: 1,
    reveal: 1,
    color: null,
    videoPlayback: null,
  }
  foldInto(out, base, animations, localTimeMs, owner, currentColorOf)
  return out
}
