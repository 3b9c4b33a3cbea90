import { describe, expect, it } from 'vitest'
import {
  DEFAULT_FONT,
  createAccentBlockElement,
  createArrowElement,
  createAudioTrack,
  createBlendModeEffect,
  createBlurEffect,
  createDefaultDocument,
  createDefaultTransition,
  createDropShadowEffect,
  createEffect,
  createEllipseElement,
  createGroupElement,
  createHeadlineElement,
  createImageElement,
  createLineElement,
  createMarker,
  createPolygonElement,
  createScene,
} from './factories'
import type { EffectType } from './types'

/** Every identifier in a record tree ("id" keys at any depth). */
function collectIds(value: unknown, out: string[] = []): string[] {
  if (Array.isArray(value)) value.forEach((item) => collectIds(item, out))
  else if (value && typeof value === 'object') {
    for (const [key, item] of Object.entries(value)) {
      if (key === 'id' && typeof item === 'string') out.push(item)
      else collectIds(item, out)
    }
  }
  return out
}

const ID = expect.stringMatching(/^[a-z]+_[0-9a-z]+_[0-9a-z]{0,4}_\d+$/)

describe('element factories', () => {
  it.each([
    ['line', createLineElement(), { name: 'Line', stroke: '#60A5FA', strokeWidth: 2, strokeCap: 'round' }, [100, 200, 200, 0]],
    ['arrow', createArrowElement(), { name: 'Arrow', stroke: '#60A5FA', strokeWidth: 2, headSize: 12, headStyle: 'filled', tailStyle: 'none' }, [100, 200, 200, 0]],
    ['polygon', createPolygonElement(), { name: 'Polygon', sides: 6, fill: '#1D4ED8', stroke: null, strokeWidth: 0, strokeAlignment: 'center', cornerRadius: 0 }, [140, 200, 120, 120]],
    ['ellipse', createEllipseElement(), { name: 'Ellipse', fill: '#1D4ED8', stroke: null, strokeWidth: 0, strokeAlignment: 'center' }, [140, 200, 120, 120]],
    ['group', createGroupElement(), { name: 'Group', children: [] }, [100, 100, 400, 300]],
    ['image', createImageElement('asset_0badf00d'), { name: 'Asset Layer', assetId: 'asset_0badf00d', fit: 'cover', borderRadius: 0, aspectRatioLocked: true }, [140, 180, 320, 180]],
    ['shape', createAccentBlockElement(), { name: 'Accent Block', shape: 'rect', fill: '#1D4ED8', stroke: null, strokeWidth: 0, strokeAlignment: 'center', cornerRadius: 12 }, [80, 120, 840, 260]],
    ['text', createHeadlineElement('Hi'), { name: 'Headline', text: 'Hi', font: { ...DEFAULT_FONT } }, [120, 160, 720, 120]],
  ])('%s carries its defaults', (type, element, fields, [x, y, width, height]) => {
    expect(element).toMatchObject({ id: ID, type, ...fields, timing: { startMs: 0, durationMs: 2000 }, effects: [], visible: true })
    expect(element.transform).toEqual({ x, y, width, height, rotation: 0 })
    expect(element.id.startsWith('el_')).toBe(true)
  })

  it('writes no star radius on a new polygon and takes names, sides and sizes given', () => {
    const polygon = createPolygonElement('Hex', 3)
    expect('innerRadius' in polygon).toBe(false)
    expect(polygon).toMatchObject({ name: 'Hex', sides: 3 })
    expect(createImageElement('asset_1', 'Logo', 64, 48).transform).toEqual({ x: 140, y: 180, width: 64, height: 48, rotation: 0 })
  })

  it('gives the headline and the accent block their built-in animations', () => {
    const strip = (element: ReturnType<typeof createHeadlineElement> | ReturnType<typeof createAccentBlockElement>) =>
      element.animations.map((a) => ({
        preset: a.preset,
        property: a.property,
        easing: a.easing,
        keyframes: a.keyframes.map((k) => [k.timeMs, k.value]),
      }))
    const easeOut = { type: 'preset', preset: 'ease-out' }
    expect(strip(createHeadlineElement('x'))).toEqual([
      { preset: 'fade', property: 'opacity', easing: easeOut, keyframes: [[0, 0], [600, 1]] },
      { preset: 'slide', property: 'position', easing: easeOut, keyframes: [[0, { x: 0, y: 24 }], [600, { x: 0, y: 0 }]] },
    ])
    expect(strip(createAccentBlockElement())).toEqual([
      { preset: 'fade', property: 'opacity', easing: easeOut, keyframes: [[0, 0], [500, 1]] },
      { preset: 'scale', property: 'scale', easing: easeOut, keyframes: [[0, 0.96], [500, 1]] },
    ])
  })

  it('makes fresh identifiers at every level and shares no records between calls', () => {
    const a = createHeadlineElement('x')
    const b = createHeadlineElement('x')
    const idsA = collectIds(a)
    const idsB = collectIds(b)
    expect(idsA).toHaveLength(1 + 2 + 4)
    expect(new Set([...idsA, ...idsB]).size).toBe(idsA.length + idsB.length)
    expect(a.font).not.toBe(b.font)
    expect(a.font).not.toBe(DEFAULT_FONT)
    expect(createGroupElement().children).not.toBe(createGroupElement().children)
  })
})

describe('effect factories', () => {
  it.each<[EffectType, object]>([
    ['dropShadow', { offsetX: 4, offsetY: 4, blur: 8, spread: 0, color: '#00000040' }],
    ['blur', { amount: 4 }],
    ['blendMode', { mode: 'multiply' }],
  ])('%s', (type, fields) => {
    const effect = createEffect(type)
    expect(effect).toEqual({ id: expect.stringMatching(/^effect_/), type, enabled: true, ...fields })
  })

  it('matches the dedicated factories and refuses other types', () => {
    expect(createDropShadowEffect().type).toBe('dropShadow')
    expect(createBlurEffect().type).toBe('blur')
    expect(createBlendModeEffect().type).toBe('blendMode')
    expect(() => createEffect('glow' as EffectType)).toThrow('Unknown effect type: glow')
  })
})

describe('scenes, timeline and document', () => {
  it('builds a scene with the block behind the headline and no transition', () => {
    const scene = createScene('Intro')
    expect(scene).toMatchObject({ name: 'Intro', durationMs: 5000, background: { color: '#0B1220' } })
    expect(scene.id).toMatch(/^scene_/)
    expect(scene.elements.map((e) => [e.type, e.name])).toEqual([
      ['shape', 'Accent Block'],
      ['text', 'Headline'],
    ])
    expect(scene.elements[1]).toMatchObject({ text: 'Build bold product stories.' })
    expect(scene.transition).toEqual({ type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' } })
    expect('direction' in createDefaultTransition()).toBe(false)
  })

  it('builds audio tracks and markers with their defaults', () => {
    expect(createAudioTrack('asset_1', 'Music')).toEqual({
      id: expect.stringMatching(/^audio_/),
      name: 'Music',
      assetId: 'asset_1',
      startTimeMs: 0,
      trimStartMs: 0,
      trimEndMs: 0,
      volume: 1,
      muted: false,
      fadeInMs: 0,
      fadeOutMs: 0,
    })
    expect(createAudioTrack('asset_1', 'Music', 1500).startTimeMs).toBe(1500)
    expect(createMarker(1200, 'Drop')).toEqual({ id: expect.stringMatching(/^marker_/), globalTimeMs: 1200, name: 'Drop', color: '#FBBF24' })
    expect(createMarker(0, 'A', '#ff0000').color).toBe('#ff0000')
  })

  it('builds the default document from one clock reading', () => {
    const doc = createDefaultDocument()
    expect(doc).toMatchObject({ version: 0, name: 'Untitled Project', canvas: { width: 1920, height: 1080 }, assets: [] })
    expect(doc.id).toMatch(/^doc_/)
    expect(doc.createdAt).toBe(doc.updatedAt)
    expect(doc.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
    expect(doc.scenes.map((s) => [s.name, s.durationMs, s.elements.length])).toEqual([['Scene 01', 5000, 2]])
    expect(doc.scenes[0].elements.every((e) => e.timing.startMs === 0 && e.timing.durationMs === 2000)).toBe(true)
    expect(doc.tokens.colors.map((c) => [c.name, c.value])).toEqual([
      ['Ink', '#0B1220'],
      ['Slate', '#94A3B8'],
      ['Glow', '#60A5FA'],
    ])
    expect(doc.tokens.colors.every((c) => c.id.startsWith('color_'))).toBe(true)
    expect(doc.tokens.fonts).toEqual([{ id: expect.stringMatching(/^font_/), name: 'Helvetica', family: 'Helvetica', weight: 400 }])
    expect(doc.globalTimeline).toEqual({ audioTracks: [], markers: [] })
    expect(createDefaultDocument('Promo', { width: 1080, height: 1920 })).toMatchObject({ name: 'Promo', canvas: { width: 1080, height: 1920 } })
  })

  it('gives two documents no identifier in common', () => {
    const a = collectIds(createDefaultDocument())
    const b = collectIds(createDefaultDocument())
    expect(new Set([...a, ...b]).size).toBe(a.length + b.length)
  })
})
