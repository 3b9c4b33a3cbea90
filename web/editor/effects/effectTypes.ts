import type { BlendMode, EffectType } from '../../model/types'

export const EFFECT_TYPES: readonly { value: EffectType; label: string }[] = [
  { value: 'dropShadow', label: 'Drop Shadow' },
  { value: 'blur', label: 'Blur' },
  { value: 'blendMode', label: 'Blend Mode' },
]

export const BLEND_MODES: readonly { value: BlendMode; label: string }[] = [
  { value: 'normal', label: 'Normal' },
  { value: 'multiply', label: 'Multiply' },
  { value: 'screen', label: 'Screen' },
  { value: 'overlay', label: 'Overlay' },
  { value: 'darken', label: 'Darken' },
  { value: 'lighten', label: 'Lighten' },
  { value: 'color-dodge', label: 'Color Dodge' },
  { value: 'color-burn', label: 'Color Burn' },
  { value: 'hard-light', label: 'Hard Light' },
  { value: 'soft-light', label: 'Soft Light' },
  { value: 'difference', label: 'Difference' },
  { value: 'exclusion', label: 'Exclusion' },
]

export function effectTypeLabel(type: string): string {
  return EFFECT_TYPES.find((entry) => entry.value === type)?.label ?? type
}
