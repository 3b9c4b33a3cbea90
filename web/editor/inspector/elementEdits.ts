// How each inspector edit turns into the whole updated element. The panel never
// changes the document: these build the record that it hands to onUpdateElement.

import { createEffect } from '../../model/factories'
import type { Effect, EffectType, Element, FontStyle, Transform } from '../../model/types'
import { SIZE } from '../../model/validation'
import type { EffectChanges } from '../effects/EffectsList'
import { nearestFontWeight } from '../fonts/fontCatalog'

export type TransformField = keyof Transform

/** Elements whose "Fill" and "Stroke" sections are shown. */
export const FILLED_TYPES = new Set<Element['type']>(['shape', 'ellipse', 'polygon', 'path'])

export type FilledElement = Extract<Element, { type: 'shape' | 'ellipse' | 'polygon' | 'path' }>

/** Decided by the kind alone: a record of these kinds without a `fill` field still has one to edit. */
export function isFilled(element: Element): element is FilledElement {
  return FILLED_TYPES.has(element.type)
}

export function hasCorner(element: Element): boolean {
  return (element.type === 'shape' && element.shape === 'rect') || element.type === 'polygon'
}

/**
 * The element with one transform field set, or null when the value is not a finite
 * number. A ratio-locked image (the flag missing counts as locked) keeps its
 * ratio: the other dimension follows, rounded, and never drops below 1.
 */
export function withTransformField(element: Element, field: TransformField, value: number): Element | null {
  if (!Number.isFinite(value)) return null
  const transform = { ...element.transform, [field]: value }
  const locked = element.type === 'image' && element.aspectRatioLocked !== false
  if (locked && (field === 'width' || field === 'height')) {
    const ratio = element.transform.width / element.transform.height
    if (Number.isFinite(ratio) && ratio > 0) {
      // The edited side stops where the other would pass the largest size, so the ratio holds.
      if (field === 'width') {
        transform.width = Math.min(value, SIZE.max * ratio)
        transform.height = Math.max(1, Math.round(transform.width / ratio))
      } else {
        transform.height = Math.min(value, SIZE.max / ratio)
        transform.width = Math.max(1, Math.round(transform.height * ratio))
      }
    }
  }
  return { ...element, transform }
}

/** A text element with one font field set; other kinds are left alone. */
export function withFontField<K extends keyof FontStyle>(element: Element, field: K, value: FontStyle[K]): Element | null {
  if (element.type !== 'text') return null
  return { ...element, font: { ...element.font, [field]: value } }
}

/**
 * A new family together with the nearest weight it offers, as one update, so that
 * one undo step brings the previous family and weight back together.
 */
export function withFontFamily(element: Element, family: string): Element | null {
  if (element.type !== 'text') return null
  return { ...element, font: { ...element.font, family, weight: nearestFontWeight(family, element.font.weight) } }
}

export function withEffects(element: Element, update: (effects: Effect[]) => Effect[]): Element {
  return { ...element, effects: update(element.effects ?? []) }
}

export const effectEdits = {
  add: (type: EffectType) => (effects: Effect[]) => [...effects, createEffect(type)],
  remove: (effectId: string) => (effects: Effect[]) => effects.filter((effect) => effect.id !== effectId),
  update: (effectId: string, changes: EffectChanges) => (effects: Effect[]) =>
    effects.map((effect) => (effect.id === effectId ? ({ ...effect, ...changes } as Effect) : effect)),
  toggle: (effectId: string) => (effects: Effect[]) =>
    effects.map((effect) => (effect.id === effectId ? { ...effect, enabled: !effect.enabled } : effect)),
}
