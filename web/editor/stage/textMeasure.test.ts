import { describe, expect, it } from 'vitest'
import type { FontStyle } from '../../model/types'
import { TextLayoutCache } from './textMeasure'

const font: FontStyle = { family: 'Inter', size: 20, weight: 400, color: '#FFFFFF', align: 'left' }

describe('TextLayoutCache', () => {
  it('lays a text out once while what its layout reads stays the same, whatever else changes', () => {
    const cache = new TextLayoutCache()
    const first = cache.layout('ab '.repeat(4_000), font, 1000, 200)
    // Another colour (an animated one, say) changes nothing the layout reads.
    expect(cache.layout('ab '.repeat(4_000), { ...font, color: '#000000' } as FontStyle, 1000, 200)).toBe(first)
  })

  it.each([
    ['the text', 'other', font, 1000, 200],
    ['the family', 'text', { ...font, family: 'Lato' }, 1000, 200],
    ['the weight', 'text', { ...font, weight: 700 }, 1000, 200],
    ['the size', 'text', { ...font, size: 21 }, 1000, 200],
    ['the alignment', 'text', { ...font, align: 'center' as const }, 1000, 200],
    ['the vertical alignment', 'text', { ...font, verticalAlign: 'bottom' as const }, 1000, 200],
    ['the width', 'text', font, 999, 200],
    ['the height', 'text', font, 1000, 201],
  ])('lays it out again when %s changes', (_case, text, changed, width, height) => {
    const cache = new TextLayoutCache()
    const first = cache.layout('text', font, 1000, 200)
    const again = cache.layout(text, changed, width, height)
    expect(again).not.toBe(first)
  })

  it('keeps a bounded number of layouts', () => {
    const cache = new TextLayoutCache()
    const first = cache.layout('text 0', font, 1000, 200)
    for (let i = 1; i <= TextLayoutCache.LIMIT; i++) cache.layout(`text ${i}`, font, 1000, 200)
    expect(cache.layout('text 0', font, 1000, 200)).not.toBe(first)
  })
})
