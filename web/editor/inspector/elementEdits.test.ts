import { describe, expect, it } from 'vitest'
import { createHeadlineElement, createImageElement } from '../../model/factories'
import type { ImageElement, TextElement } from '../../model/types'
import { withFontFamily, withTransformField } from './elementEdits'

const image = (width: number, height: number, locked?: boolean): ImageElement => {
  const element = createImageElement('asset_x', 'Image', width, height)
  const { aspectRatioLocked: _, ...rest } = element
  return locked === undefined ? rest : { ...rest, aspectRatioLocked: locked }
}

describe('inspector element edits', () => {
  it.each([
    ['locked width', image(320, 180), 'width', 640, { width: 640, height: 360 }],
    ['locked height', image(320, 180), 'height', 90, { width: 160, height: 90 }],
    ['locked keeps typed decimals', image(320, 180), 'width', 100.5, { width: 100.5, height: 57 }],
    ['locked never below 1', image(400, 100), 'width', 1, { width: 1, height: 1 }],
    ['unlocked height only', image(320, 180, false), 'height', 200, { width: 320, height: 200 }],
    ['zero height has no ratio', image(320, 0), 'width', 50, { width: 50, height: 0 }],
  ] as const)('%s', (_name, element, field, value, size) => {
    expect(withTransformField(element, field, value)?.transform).toMatchObject(size)
  })

  it('ignores values that are not finite numbers', () => {
    expect(withTransformField(image(10, 10), 'x', Number.POSITIVE_INFINITY)).toBeNull()
    expect(withTransformField(image(10, 10), 'x', Number.NaN)).toBeNull()
  })

  it.each([
    ['Anton', 700, 400],
    ['Inter', 600, 600],
    ['Helvetica', 500, 400],
    ['Roboto', 200, 100],
  ])('a change to %s from weight %d also sets weight %d', (family, weight, expected) => {
    const text = createHeadlineElement('Hi') as TextElement
    const next = withFontFamily({ ...text, font: { ...text.font, weight } }, family) as TextElement
    expect(next.font).toEqual({ ...text.font, family, weight: expected })
  })
})
