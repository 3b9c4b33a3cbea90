import { describe, expect, it } from 'vitest'
import { FONT_CATALOG, findFont, fontWeightName, getFontWeights, groupFonts, nearestFontWeight } from './fontCatalog'

describe('font catalogue', () => {
  it('holds 118 unique families, each with ascending weights that include 400', () => {
    expect(FONT_CATALOG).toHaveLength(118)
    expect(new Set(FONT_CATALOG.map((font) => font.family)).size).toBe(118)
    for (const font of FONT_CATALOG) {
      expect(font.weights).toContain(400)
      expect([...font.weights].sort((a, b) => a - b)).toEqual(font.weights)
    }
    expect(FONT_CATALOG.filter((font) => font.source === 'system')).toHaveLength(9)
    expect(FONT_CATALOG.filter((font) => font.source === 'local').map((font) => font.family)).toEqual(['Satoshi', 'Geist'])
    expect(FONT_CATALOG.findIndex((font) => font.family === 'Satoshi')).toBe(25)
  })

  it.each([
    ['Helvetica', [300, 400, 700]],
    ['helvetica', [400, 700]],
    ['Nowhere Sans', [400, 700]],
    ['Roboto', [100, 300, 400, 500, 700, 900]],
    ['Anton', [400]],
  ])('getFontWeights(%s)', (family, weights) => {
    expect(getFontWeights(family)).toEqual(weights)
  })

  it.each([
    ['Helvetica', 350, 300],
    ['Helvetica', 600, 700],
    ['Helvetica', 500, 400],
    ['Helvetica', 800, 700],
    ['Roboto', 200, 100],
    ['Arial', 550, 400],
    ['Inter', 600, 600],
    ['Anton', 900, 400],
    ['Nowhere Sans', 650, 700],
    ['Roboto', Number.NaN, 100],
  ])('nearestFontWeight(%s, %d) is %d', (family, weight, nearest) => {
    expect(nearestFontWeight(family, weight)).toBe(nearest)
  })

  it('names weights, Regular for unknown ones', () => {
    expect(fontWeightName(600)).toBe('SemiBold')
    expect(fontWeightName(450)).toBe('Regular')
    expect(findFont('Inter')?.category).toBe('sans-serif')
  })

  it.each([
    ['mono', { display: ['Monoton'], monospace: ['JetBrains Mono', 'Roboto Mono', 'IBM Plex Mono', 'Space Mono', 'Ubuntu Mono', 'PT Mono', 'Overpass Mono'] }],
    ['serif', { serif: ['PT Serif', 'Noto Serif', 'Source Serif 4', 'DM Serif Display'] }],
    ['sans ', { 'sans-serif': ['Source Sans 3'], handwriting: ['Comic Sans MS'] }],
    ['zzz', {}],
  ])('search %j groups by category in catalogue order', (search, expected) => {
    const groups = Object.fromEntries(groupFonts(search).map((group) => [group.id, group.fonts.map((font) => font.family)]))
    expect(groups).toEqual(expected)
  })

  it('ignores case and treats a blank search as no filter', () => {
    const sans = groupFonts('SANS')
    expect(sans.find((group) => group.id === 'sans-serif')?.fonts).toHaveLength(10)
    expect(sans.find((group) => group.id === 'handwriting')?.fonts.map((font) => font.family)).toEqual(['Comic Sans MS'])
    expect(groupFonts('   ').flatMap((group) => group.fonts)).toHaveLength(118)
  })
})
