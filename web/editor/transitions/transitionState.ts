// Whether the playhead lies in the transition into the next scene, and how far.
import type { Scene, SceneTransition } from '../../model/types'

export interface TransitionState {
  fromScene: Scene
  toScene: Scene
  /** 0 .. 1, not eased. */
  progress: number
  /** The incoming scene's transition. */
  transition: SceneTransition
}

/**
 * The transition under way at scene time `timeMs` of scenes[index]: the next scene's
 * transition plays over the last `durationMs` of this one. A transition of zero (or
 * negative) duration counts as finished once reached, never as NaN progress.
 */
export function getTransitionState(scenes: readonly Scene[], index: number, timeMs: number): TransitionState | null {
  const fromScene = scenes[index]
  const toScene = scenes[index + 1]
  if (!fromScene || !toScene || index < 0) return null
  const transition = toScene.transition
  if (!transition || transition.type === 'none') return null
  const durationMs = transition.durationMs
  const start = fromScene.durationMs - durationMs
  if (!(timeMs >= start)) return null
  const progress = durationMs > 0 ? Math.min((timeMs - start) / durationMs, 1) : 1
  return { fromScene, toScene, progress, transition }
}
