// A motion-graphics video holds still most of the time: a frame whose evaluated
// scene is the same as the previous frame's is the same picture, so its PNG can
// be reused instead of drawn and encoded again.
import type { RenderNode } from '../model/sceneEvaluation'

/**
 * Structural equality of plain data (the evaluated nodes: records, lists,
 * numbers, texts). The nodes hold the stored elements themselves, so the
 * identity check settles most of it at once.
 */
export function samePlainData(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false
  if (Array.isArray(a) !== Array.isArray(b)) return false
  if (Array.isArray(a)) {
    const list = b as unknown[]
    return a.length === list.length && a.every((item, i) => samePlainData(item, list[i]))
  }
  const left = a as Record<string, unknown>
  const right = b as Record<string, unknown>
  const keys = Object.keys(left)
  if (keys.length !== Object.keys(right).length) return false
  return keys.every((key) => Object.prototype.hasOwnProperty.call(right, key) && samePlainData(left[key], right[key]))
}

/**
 * What a plain frame shows: the scene's background under its evaluated nodes.
 * Everything the picture depends on must be in here (the frame renderer draws
 * from nothing else), or a changed frame would be taken for the previous one.
 */
export interface FrameContent {
  background: unknown
  nodes: RenderNode[]
}

export function sameFrameContent(a: FrameContent, b: FrameContent): boolean {
  return samePlainData(a.background, b.background) && samePlainData(a.nodes, b.nodes)
}
