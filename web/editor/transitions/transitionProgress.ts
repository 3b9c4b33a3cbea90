// Easing of a scene transition's progress. Transitions read the Bézier curve at the
// progress itself, like keyframes, but without the straight-line shortcut for equal
// control pairs, and only the type "cubic-bezier" selects the curve.

import { cubicBezierY, presetEasing } from '../../model/easing'
import type { Easing } from '../../model/types'

export { cubicBezierY }

export function easeTransitionProgress(progress: number, easing: Easing | undefined | null): number {
  // A progress that is not a number (a broken record) shows the transition finished.
  const p = Number.isFinite(progress) ? progress : 1
  if (!easing) return p
  if (easing.type === 'cubic-bezier') return cubicBezierY(p, easing.x1, easing.y1, easing.x2, easing.y2)
  return presetEasing((easing as { preset?: string }).preset ?? 'linear', p)
}
