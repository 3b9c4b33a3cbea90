import { describe, expect, it } from 'vitest'
import { arrowHead, elementEffects, paintColor, polygonInSpace, shapeCornerRadius, strokeBand, strokeEdges, transitionLayers } from './drawing'
import { evaluateElement } from './sceneEvaluation'
import type { Effect, ShapeElement } from './types'

const shape = (fields: Partial<ShapeElement> = {}): ShapeElement => ({
  id: 's',
  name: 's',
  type: 'shape',
  shape: 'rect',
  transform: { x: 0, y: 0, width: 100, height: 50, rotation: 0 },
  timing: { startMs: 0, durationMs: 1000 },
  animations: [],
  visible: true,
  fill: '#111111',
  stroke: '#222222',
  strokeWidth: 4,
  ...fields,
})

describe('element geometry', () => {
  it.each([
    ['inside', [0, 12]],
    ['center', [0, 12]],
    [undefined, [0, 12]],
    ['outside', [-12, 0]],
  ] as const)('puts a %s stroke of 12 between %j from the edge', (alignment, edges) => {
    expect(strokeEdges(strokeBand('#fff', 12, alignment)!)).toEqual(edges)
  })

  it('strokes nothing without a colour or a width', () => {
    expect(strokeBand(null, 4)).toBeNull()
    expect(strokeBand('#fff', 0)).toBeNull()
  })

  it('rounds a shape by its own radius, 12 when it has none, and an ellipse whatever its radius', () => {
    expect(shapeCornerRadius({ shape: 'rect', cornerRadius: 40 })).toBe(40)
    expect(shapeCornerRadius({ shape: 'rect', cornerRadius: 0 })).toBe(0)
    expect(shapeCornerRadius({ shape: 'rect' })).toBe(12)
    expect(shapeCornerRadius({ shape: 'ellipse', cornerRadius: 40 })).toBe('ellipse')
  })

  it('measures an arrow head in stroke widths, its tip one unit past the line’s end', () => {
    expect(arrowHead(10, 'filled')).toMatchObject({ size: 10, refX: 9, refY: 5, filled: true, outlined: false })
    expect(arrowHead(10, 'outline')).toMatchObject({ filled: false, outlined: true, outlineWidth: 1 })
    expect(arrowHead(10, 'none')).toBeNull()
  })

  it('draws a star in the square space that is stretched to the box, top point first', () => {
    const star = polygonInSpace(5, 0.5)
    expect(star).toHaveLength(10)
    expect(star[0][0]).toBeCloseTo(50)
    expect(star[0][1]).toBeCloseTo(0)
    expect(Math.hypot(star[1][0] - 50, star[1][1] - 50)).toBeCloseTo(25)
  })
})

describe('colours', () => {
  const colorAnimation = (colorTarget: 'fill' | 'stroke', from: string) => ({
    id: 'a',
    property: 'color' as const,
    colorTarget,
    easing: { type: 'preset' as const, preset: 'linear' as const },
    keyframes: [
      { id: 'k1', timeMs: 0, value: from },
      { id: 'k2', timeMs: 1000, value: '#ff0000' },
    ],
  })

  it('puts an animated colour on the target it aims at and leaves the other colour', () => {
    const node = evaluateElement(shape({ animations: [colorAnimation('stroke', '#00ff00')] }), 0)!
    expect(paintColor(node, 'stroke', '#222222')).toBe('#00ff00')
    expect(paintColor(node, 'fill', '#111111')).toBe('#111111')
  })

  it('resolves "current" to the element’s own colour, and an unresolvable one to none', () => {
    const shapeNode = evaluateElement(shape({ animations: [colorAnimation('fill', 'current')] }), 0)!
    expect(paintColor(shapeNode, 'fill', '#111111')).toBe('#111111')
    const strokeless = evaluateElement(shape({ stroke: null, animations: [colorAnimation('stroke', 'current')] }), 0)!
    expect(strokeless.transform.color).toBe('current')
    expect(paintColor(strokeless, 'stroke', null)).toBeNull()
  })
})

describe('effects and transitions', () => {
  it('applies spread-less shadows and blurs as filters in order, a spread as a box shadow, the last blend mode', () => {
    const effects: Effect[] = [
      { id: '1', type: 'blur', enabled: true, amount: 4 },
      { id: '2', type: 'dropShadow', enabled: true, offsetX: 1, offsetY: 2, blur: 3, spread: 0, color: '#000' },
      { id: '3', type: 'dropShadow', enabled: true, offsetX: 1, offsetY: 2, blur: 3, spread: 5, color: '#000' },
      { id: '4', type: 'blendMode', enabled: true, mode: 'screen' },
      { id: '5', type: 'blendMode', enabled: false, mode: 'multiply' },
    ]
    const look = elementEffects(effects)
    expect(look.filters.map((filter) => filter.type)).toEqual(['blur', 'dropShadow'])
    expect(look.boxShadow?.spread).toBe(5)
    expect(look.blendMode).toBe('screen')
  })

  it.each([
    ['fade', undefined, { opacity: 0.75, blur: 0, x: 0, y: 0 }, { opacity: 0.25, blur: 0, x: 0, y: 0 }],
    ['diffuse', undefined, { opacity: 0.75, blur: 5, x: 0, y: 0 }, { opacity: 0.25, blur: 15, x: 0, y: 0 }],
    ['slide', undefined, { opacity: 1, blur: 0, x: -0.25, y: 0 }, { opacity: 1, blur: 0, x: 0.75, y: 0 }],
    ['slide', 'down', { opacity: 1, blur: 0, x: 0, y: 0.25 }, { opacity: 1, blur: 0, x: 0, y: -0.75 }],
  ])('blends a %s %s at a quarter', (type, direction, from, to) => {
    expect(transitionLayers(type, direction, 0.25)).toEqual({ from, to })
  })
})
