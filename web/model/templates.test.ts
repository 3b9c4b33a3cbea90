import { describe, expect, it } from 'vitest'
import { evaluateScene, getPreviewSize } from './sceneEvaluation'
import {
  ASPECT_RATIO_SIZES,
  getTemplates,
  templateFadeIn,
  templateScaleIn,
  templateShape,
  templateSlideUp,
  templateText,
} from './templates'
import type { Element, ShapeElement, TextElement, VideoDocument } from './types'

function template(id: string) {
  const found = getTemplates().find((t) => t.metadata.id === id)
  if (!found) throw new Error(`no template ${id}`)
  return found
}

function allElements(document: VideoDocument): Element[] {
  return document.scenes.flatMap((scene) => scene.elements)
}

function byName(document: VideoDocument, sceneName: string, elementName: string): Element {
  const scene = document.scenes.find((s) => s.name === sceneName)!
  return scene.elements.find((e) => e.name === elementName)!
}

function collectIds(value: unknown, ids: string[] = []): string[] {
  if (Array.isArray(value)) value.forEach((v) => collectIds(v, ids))
  else if (value && typeof value === 'object') {
    for (const [key, v] of Object.entries(value)) {
      if (key === 'id' && typeof v === 'string') ids.push(v)
      else collectIds(v, ids)
    }
  }
  return ids
}

describe('getTemplates', () => {
  it('lists the three templates in order, the same records every call', () => {
    expect(getTemplates().map((t) => t.metadata)).toEqual([
      {
        id: 'product-demo',
        name: 'Product Demo',
        description: 'A 5-scene product demonstration video with feature highlights and call-to-action',
        category: 'product',
        aspectRatio: '16:9',
        sceneCount: 5,
        estimatedDurationMs: 20000,
      },
      {
        id: 'feature-release',
        name: 'Feature Release',
        description: 'A 4-scene feature announcement video with before/after comparison',
        category: 'product',
        aspectRatio: '16:9',
        sceneCount: 4,
        estimatedDurationMs: 16000,
      },
      {
        id: 'social-ad',
        name: 'Social Ad',
        description: 'A 3-scene social media ad with hook, value proposition, and call-to-action',
        category: 'social',
        aspectRatio: '9:16',
        sceneCount: 3,
        estimatedDurationMs: 9000,
      },
    ])
    expect(getTemplates()).toBe(getTemplates())
  })

  it('knows the canvas sizes of the aspect ratios', () => {
    expect(ASPECT_RATIO_SIZES).toEqual({
      '16:9': { width: 1920, height: 1080 },
      '9:16': { width: 1080, height: 1920 },
      '1:1': { width: 1080, height: 1080 },
      '4:5': { width: 1080, height: 1350 },
      '21:9': { width: 2560, height: 1080 },
    })
  })
})

describe.each(getTemplates().map((t) => [t.metadata.id, t] as const))('template %s', (_, t) => {
  const document = t.createDocument()

  it('matches its metadata and carries the fixed tokens and nothing else', () => {
    expect(document.name).toBe(t.metadata.name)
    expect(t.createDocument({ projectName: 'Launch 2' }).name).toBe('Launch 2')
    expect(document.scenes).toHaveLength(t.metadata.sceneCount)
    expect(document.scenes.reduce((sum, s) => sum + s.durationMs, 0)).toBe(t.metadata.estimatedDurationMs)
    expect(document.canvas).toEqual(ASPECT_RATIO_SIZES[t.metadata.aspectRatio])
    expect(document.version).toBe(0)
    expect(document.createdAt).toBe(document.updatedAt)
    expect(document.assets).toEqual([])
    expect(document.globalTimeline).toEqual({ audioTracks: [], markers: [] })
    expect(document.tokens.colors.map((c) => [c.name, c.value])).toEqual([
      ['Background', '#0B1220'],
      ['Primary', '#1D4ED8'],
      ['Accent', '#60A5FA'],
      ['Text', '#F8FAFC'],
    ])
    expect(document.tokens.fonts.map(({ name, family, weight }) => ({ name, family, weight }))).toEqual([
      { name: 'Helvetica', family: 'Helvetica', weight: 400 },
    ])
  })

  it('gives every scene the dark background and no transition, and every element 0 to 3000 ms', () => {
    for (const scene of document.scenes) {
      expect(scene.background).toEqual({ color: '#0B1220' })
      expect(scene.transition).toEqual({ type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' } })
      expect(evaluateScene(scene, 3000)).toHaveLength(scene.elements.length)
      expect(evaluateScene(scene, 3001)).toHaveLength(0)
    }
    for (const element of allElements(document)) {
      expect(element.timing).toEqual({ startMs: 0, durationMs: 3000 })
      expect(element.visible).toBe(true)
      expect(element.effects).toEqual([])
      if (element.type === 'text') {
        expect(element.font.family).toBe('Helvetica')
        expect('verticalAlign' in element.font).toBe(false)
      } else {
        expect(element.type).toBe('shape')
        expect((element as ShapeElement).stroke).toBeNull()
      }
    }
  })

  it('uses fresh identifiers on every call', () => {
    const first = collectIds(document)
    const second = collectIds(t.createDocument())
    expect(new Set(first).size).toBe(first.length)
    expect(second.filter((id) => first.includes(id))).toEqual([])
  })

  it('looks the same on every canvas of its aspect ratio', () => {
    const [w, h] = t.metadata.aspectRatio === '16:9' ? [3840, 2160] : [2160, 3840]
    const large = t.createDocument({ canvas: { width: w, height: h } })
    expect(large.canvas).toEqual({ width: w, height: h })
    const shape = (d: VideoDocument) =>
      allElements(d).map((e) => [e.transform, e.type === 'text' ? e.font.size : null, e.animations.map((a) => a.keyframes.map((k) => k.value))])
    expect(shape(large)).toEqual(shape(document))
  })

  it.each([
    ['its own canvas', undefined],
    ['1920 × 1080', { width: 1920, height: 1080 }],
    ['1080 × 1920', { width: 1080, height: 1920 }],
    ['1080 × 1080', { width: 1080, height: 1080 }],
    ['2560 × 1080', { width: 2560, height: 1080 }],
  ])('stays inside the preview space on %s', (_, canvas) => {
    const d = t.createDocument({ canvas })
    const preview = getPreviewSize(d.canvas)
    for (const element of allElements(d)) {
      const { x, y, width, height } = element.transform
      if (element.name === 'Accent Shape') {
        // Reaches past the left edge on purpose, but still shows.
        expect(x).toBeLessThan(0)
        expect(x + width).toBeGreaterThan(0)
        continue
      }
      expect(x).toBeGreaterThanOrEqual(0)
      expect(y).toBeGreaterThanOrEqual(0)
      expect(x + width).toBeLessThanOrEqual(preview.width)
      expect(y + height).toBeLessThanOrEqual(preview.height)
      if (element.type === 'text') expect(element.font.size).toBeLessThan(height)
    }
  })

  it('falls back to its own canvas for an unusable one', () => {
    const d = t.createDocument({ canvas: { width: 0, height: -5 } })
    expect(d.canvas).toEqual(ASPECT_RATIO_SIZES[t.metadata.aspectRatio])
  })
})

describe('template contents in preview units', () => {
  it('builds the product demo intro at 1920 × 1080 in 1280 × 720 units', () => {
    const d = template('product-demo').createDocument({ projectName: 'Demo', canvas: { width: 1920, height: 1080 } })
    expect(d.scenes.map((s) => [s.name, s.durationMs])).toEqual([
      ['Intro', 4000],
      ['Feature 1', 4000],
      ['Feature 2', 4000],
      ['Feature 3', 4000],
      ['Call to Action', 4000],
    ])
    expect(d.scenes[0].elements.map((e) => e.name)).toEqual(['Background Accent', 'Headline', 'Subheadline'])
    const accent = byName(d, 'Intro', 'Background Accent') as ShapeElement
    expect(accent).toMatchObject({ shape: 'rect', fill: '#1D4ED8', transform: { x: 0, y: 533.33, width: 1280, height: 186.67, rotation: 0 } })
    expect(accent.animations.map((a) => [a.preset, a.property, a.keyframes.map((k) => [k.timeMs, k.value]), a.easing])).toEqual([
      ['fade', 'opacity', [[0, 0], [600, 1]], { type: 'preset', preset: 'ease-out' }],
      ['slide', 'position', [[0, { x: 0, y: 33.33 }], [600, { x: 0, y: 0 }]], { type: 'preset', preset: 'ease-out' }],
    ])
    const headline = byName(d, 'Intro', 'Headline') as TextElement
    expect(headline.text).toBe('Introducing Your Product')
    expect(headline.font).toEqual({ family: 'Helvetica', size: 48, weight: 700, color: '#F8FAFC', align: 'center' })
    expect(headline.transform).toEqual({ x: 53.33, y: 253.33, width: 1173.33, height: 66.67, rotation: 0 })
    const description = byName(d, 'Feature 1', 'Feature Description') as TextElement
    expect(description.text).toBe('Experience the power of lightning fast. Our solution makes it effortless.')
    expect((byName(d, 'Feature 3', 'Feature Number') as TextElement).text).toBe('3')
    expect(byName(d, 'Feature 2', 'Feature Number BG')).toMatchObject({ shape: 'ellipse' })
  })

  it('builds the feature release badge from the brand colour', () => {
    const d = template('feature-release').createDocument()
    expect(d.scenes.map((s) => s.name)).toEqual(['Announcement', 'Comparison', 'Details', 'Availability'])
    expect(byName(d, 'Announcement', 'Badge BG')).toMatchObject({ fill: '#7C3AED20' })
    expect((byName(d, 'Announcement', 'Badge') as TextElement).font.color).toBe('#7C3AED')
    expect((byName(d, 'Announcement', 'Subheadline') as TextElement).text).toBe('Coming to Your Product')
    expect(d.scenes[2].elements.map((e) => (e.type === 'text' ? e.text : e.name))).toEqual([
      'How it works',
      'Underline',
      'Step 1: Enable the feature in settings',
      'Step 2: Configure your preferences',
      'Step 3: Start using it immediately',
    ])
    // In the last 1000 ms of a scene only the background shows.
    expect(evaluateScene(d.scenes[1], 3500)).toEqual([])
  })

  it('builds the social ad at 1080 × 1920 in 720 × 1280 units', () => {
    const d = template('social-ad').createDocument({ canvas: { width: 1080, height: 1920 } })
    expect(byName(d, 'Hook', 'Accent Shape').transform).toEqual({ x: -133.33, y: 400, width: 400, height: 400, rotation: 0 })
    expect(byName(d, 'Hook', 'Full BG').animations).toEqual([])
    const stars = d.scenes[1].elements.filter((e) => e.name.startsWith('Star'))
    expect(stars.map((s) => [s.name, s.transform.x, s.animations[0].keyframes[0].timeMs])).toEqual([
      ['Star 1', 260, 700],
      ['Star 2', 306.67, 800],
      ['Star 3', 353.33, 900],
      ['Star 4', 400, 1000],
      ['Star 5', 446.67, 1100],
    ])
    expect(byName(d, 'Call to Action', 'Swipe Up Indicator')).toMatchObject({ shape: 'ellipse', fill: '#FFFFFF40' })
    expect((byName(d, 'Call to Action', 'CTA Text') as TextElement).font.size).toBe(42.67)
  })
})

describe('template builders', () => {
  it('fill in their defaults', () => {
    expect(templateFadeIn()).toMatchObject({
      preset: 'fade',
      property: 'opacity',
      keyframes: [
        { timeMs: 0, value: 0 },
        { timeMs: 500, value: 1 },
      ],
      easing: { type: 'preset', preset: 'ease-out' },
    })
    expect(templateSlideUp({ delayMs: 100 }).keyframes.map((k) => [k.timeMs, k.value])).toEqual([
      [100, { x: 0, y: 30 }],
      [600, { x: 0, y: 0 }],
    ])
    expect(templateScaleIn().keyframes.map((k) => [k.timeMs, k.value])).toEqual([
      [0, 0.9],
      [400, 1],
    ])
    expect(templateText('Hi')).toMatchObject({
      name: 'Text',
      font: { family: 'Helvetica', size: 48, weight: 400, color: '#F8FAFC', align: 'left' },
      transform: { x: 80, y: 100, width: 800, height: 100, rotation: 0 },
      timing: { startMs: 0, durationMs: 3000 },
      animations: [],
      effects: [],
      visible: true,
    })
    const shape = templateShape()
    expect(shape).toMatchObject({
      name: 'Shape',
      shape: 'rect',
      fill: '#1D4ED8',
      stroke: null,
      strokeWidth: 0,
      transform: { x: 0, y: 0, width: 200, height: 200, rotation: 0 },
    })
    expect('strokeAlignment' in shape || 'cornerRadius' in shape).toBe(false)
  })
})
