// The animations behind the timeline's add-animation menu. Which element may
// take which preset is the caller's choice; this only builds the record.

import { createKeyframeAnimation } from './factories'
import type { Animation, AnimationPresetName, AnimationProperty, EasingPresetName, KeyframeValue } from './types'

interface PresetSpec {
  property: AnimationProperty
  from: [number, KeyframeValue]
  to: [number, KeyframeValue]
  easing: EasingPresetName
}

const PRESETS: Record<AnimationPresetName, PresetSpec> = {
  fade: { property: 'opacity', from: [0, 0], to: [600, 1], easing: 'ease-out' },
  slide: { property: 'position', from: [0, { x: 0, y: 24 }], to: [600, { x: 0, y: 0 }], easing: 'ease-out' },
  scale: { property: 'scale', from: [0, 0.96], to: [500, 1], easing: 'ease-out' },
  typewriter: { property: 'reveal', from: [0, 0], to: [800, 1], easing: 'linear' },
  rotate: { property: 'rotation', from: [0, 0], to: [1000, 360], easing: 'ease-in-out' },
  color: { property: 'color', from: [0, 'current'], to: [1000, '#EC4899'], easing: 'ease-in-out' },
  videoStart: { property: 'videoPlayback', from: [0, 0], to: [2000, 1], easing: 'linear' },
}

function copyValue(value: KeyframeValue): KeyframeValue {
  return typeof value === 'object' ? { x: value.x, y: value.y } : value
}

/** A new animation for a preset name; an unknown or missing name gives the fade. */
export function createPresetAnimation(presetName?: string): Animation {
  const preset: AnimationPresetName =
    presetName !== undefined && Object.prototype.hasOwnProperty.call(PRESETS, presetName)
      ? (presetName as AnimationPresetName)
      : 'fade'
  const spec = PRESETS[preset]
  const animation = createKeyframeAnimation(
    preset,
    spec.property,
    [spec.from[0], copyValue(spec.from[1])],
    [spec.to[0], copyValue(spec.to[1])],
    spec.easing,
  )
  if (preset === 'color') animation.colorTarget = 'fill'
  if (preset === 'videoStart') animation.videoStartOffsetMs = 0
  return animation
}
