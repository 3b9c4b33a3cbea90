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
 * The y coordinate of the Bézier curve from (0, 0) to (1, 1) through the control
 * points (x1, y1), (x2, y2) at curve parameter t = progress. Equal pairs give a
 * straight line. The result may leave 0..1 when y1 or y2 do.
 */
export function cubicBezierEasing(x1: number, y1: number, x2: number, y2: number, progress: number): number {
  if (x1 === y1 && x2 === y2) return progress
  const p = progress
  const rest = 1 - p
  return 3 * rest * rest * p * y1 + 3 * rest * p * p * y2 + p * p * p
}

export function applyKeyframeEasing(easing: Easing, progress: number): number {
  if (easing.type === 'preset') return presetEasing(easing.preset, progress)
  return cubicBezierEasing(easing.x1, easing.y1, easing.x2, easing.y2, progress)
}
