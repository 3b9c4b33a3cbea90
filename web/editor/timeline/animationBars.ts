// How an animation is drawn as a bar on an element's timeline track: the
// stretch its keyframes cover, its colour and its caption.

import type { Animation } from '../../model/types'

export interface AnimationSpan {
  startMs: number
  endMs: number
  durationMs: number
}

/** Bar colours by preset or property (one key space). */
export const ANIMATION_COLORS: Readonly<Record<string, string>> = Object.freeze({
  fade: '#3B82F6',
  opacity: '#3B82F6',
  slide: '#10B981',
  position: '#10B981',
  scale: '#8B5CF6',
  typewriter: '#F59E0B',
  reveal: '#F59E0B',
  rotate: '#EC4899',
  rotation: '#EC4899',
  color: '#14B8A6',
  videoStart: '#EF4444',
  videoPlayback: '#EF4444',
  default: '#6B7280',
})

/** From the earliest to the latest keyframe, in element time; 0..0 without keyframes. */
export function getAnimationSpan(animation: Animation): AnimationSpan {
  const keyframes = animation.keyframes
  if (!keyframes || keyframes.length === 0) return { startMs: 0, endMs: 0, durationMs: 0 }
  let startMs = keyframes[0].timeMs
  let endMs = startMs
  for (const keyframe of keyframes) {
    if (keyframe.timeMs < startMs) startMs = keyframe.timeMs
    if (keyframe.timeMs > endMs) endMs = keyframe.timeMs
  }
  return { startMs, endMs, durationMs: endMs - startMs }
}

function colorOf(key: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(ANIMATION_COLORS, key) ? ANIMATION_COLORS[key] : undefined
}

/** A preset decides alone (unknown presets get the default); otherwise the property. */
export function getAnimationColor(animation: Animation): string {
  const preset: string | undefined = animation.preset
  if (preset) return colorOf(preset) ?? ANIMATION_COLORS.default
  return colorOf(animation.property) ?? ANIMATION_COLORS.default
}

/** The preset, else the property, with its first character upper-cased. */
export function getAnimationLabel(animation: Animation): string {
  const name: string = animation.preset || animation.property || ''
  return name.charAt(0).toUpperCase() + name.slice(1)
}
