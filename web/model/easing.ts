// Easing curves applied to the progress between two keyframes. The editor's
// cubic-bezier easing reads the curve's y polynomial at the progress itself
// (x1 and x2 take no part), so saved projects animate the same everywhere.

import type { Easing } from './types'

/** The preset curves; an unknown name runs linearly. */
export function presetEasing(preset: string, progress: number): number {
  switch (preset) {
    case 'ease-in':
      return progress * progress
    case 'ease-out': {
      const rest = 1 - progress
      return 1 - rest * rest
    }
    case 'ease-in-out': {
      if (progress < 0.5) return 2 * progress * progress
      const rest = 2 - 2 * progress
      return 1 - (rest * rest) / 2
    }
    default:
      return progress
  }
}

/**
 * The y of the cubic Bézier curve from (0, 0) to (1, 1) with control points (x1, y1)
 * and (x2, y2), at curve parameter t: 3(1 − t)²t·y1 + 3(1 − t)t²·y2 + t³. x1 and x2
 * take no part (it is not the y of the point whose x is t). The one curve of both the
 * keyframe easing and the scene transitions.
 */
export function cubicBezierY(t: number, _x1: number, y1: number, _x2: number, y2: number): number {
  const cy = 3 * y1
  const by = 3 * (y2 - y1) - cy
  const ay = 1 - cy - by
  return ((ay * t + by) * t + cy) * t
}

/**
 * Keyframe easing along the curve at t = progress. Equal pairs give a straight line
 * (the transitions have no such shortcut). The result may leave 0..1 when y1 or y2 do.
 */
export function cubicBezierEasing(x1: number, y1: number, x2: number, y2: number, progress: number): number {
  if (x1 === y1 && x2 === y2) return progress
  return cubicBezierY(progress, x1, y1, x2, y2)
}

export function applyKeyframeEasing(easing: Easing, progress: number): number {
  if (easing.type === 'preset') return presetEasing(easing.preset, progress)
  return cubicBezierEasing(easing.x1, easing.y1, easing.x2, easing.y2, progress)
}

/**
 * A scene transition's eased progress: only the type "cubic-bezier" selects the
 * curve, read at the progress itself without the keyframes' straight-line
 * shortcut for equal control pairs. The preview and the export both ease by it.
 */
export function easeTransitionProgress(progress: number, easing: Easing | undefined | null): number {
  // A progress that is not a number (a broken record) shows the transition finished.
  const p = Number.isFinite(progress) ? progress : 1
  if (!easing) return p
  if (easing.type === 'cubic-bezier') return cubicBezierY(p, easing.x1, easing.y1, easing.x2, easing.y2)
  return presetEasing((easing as { preset?: string }).preset ?? 'linear', p)
}
