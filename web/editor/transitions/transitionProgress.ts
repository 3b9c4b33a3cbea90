// Easing of a scene transition's progress. Transitions read the Bézier curve at the
// progress itself, like keyframes, but without the straight-line shortcut for equal
// control pairs, and only the type "cubic-bezier" selects the curve.

import { presetEasing } from '../../model/easing'
import type { Easing } from '../../model/types'

/** The y of the cubic Bézier curve from (0, 0) to (1, 1) at curve parameter t; x1 and x2 take no part. */
export function cubicBezierY(t: number, _x1: number, y1: number, _x2: number, y2: number): number {
  const cy = 3 * y1
  const by = 3 * (y2 - y1) - cy
  const ay = 1 - cy - by
  return ((ay * t + by) * t + cy) * t
}

export function easeTransitionProgress(progress: number, easing: Easing | undefined | null): number {
  // A progress that is not a number (a broken record) shows the transition finished.
  const p = Number.isFinite(progress) ? progress : 1
  if (!easing) return p
  if (easing.type === 'cubic-bezier') return cubicBezierY(p, easing.x1, easing.y1, easing.x2, easing.y2)
  return presetEasing((easing as { preset?: string }).preset ?? 'linear', p)
}
