// Fixture scenes for the frame renderer's browser tests: one per element kind,
// effect and transition, and a scene of shapes drawn both by the stage and by
// the export for comparison.
import { createKeyframeAnimation } from '../model/factories'
import type { Effect, Element, Scene, VideoDocument } from '../model/types'
import { createDefaultDocument } from '../model/factories'
import { group, rect, scene, text } from './stageFixtures'

const timing = { startMs: 0, durationMs: 10_000 }

function base<T extends Element['type']>(id: string, type: T, x: number, y: number, width: number, height: number, rotation = 0) {
  return { id, name: id, type, transform: { x, y, width, height, rotation }, timing, animations: [], effects: [] as Effect[], visible: true }
}

const holdOpacity = (value: number) => createKeyframeAnimation('fade', 'opacity', [0, value], [1000, value], 'linear')

// A 64 x 32 picture: left half orange, right half teal, with a white dot.
export const IMAGE_DATA_URL =
  'data:image/svg+xml;base64,' +
  btoa(
    '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32"><rect width="32" height="32" fill="#f97316"/>' +
      '<rect x="32" width="32" height="32" fill="#14b8a6"/><circle cx="32" cy="16" r="6" fill="#fff"/></svg>',
  )

export const FIXTURE_ASSETS = new Map([['asset_img', IMAGE_DATA_URL]])

function kindsScene(): Scene {
  const elements: Element[] = [
    { ...text('text', 40, 30, 'Kinds\nsecond line'), transform: { x: 40, y: 30, width: 360, height: 110, rotation: 0 } },
    { ...rect('shape', 440, 40, 200, 110, '#1D4ED8'), stroke: '#F8FAFC', strokeWidth: 4 },
    { ...base('ellipse', 'ellipse', 680, 40, 180, 110), fill: '#22C55E', stroke: null, strokeWidth: 0 },
    { ...base('line', 'line', 900, 90, 300, 0), stroke: '#FBBF24', strokeWidth: 8, strokeCap: 'round' },
    { ...base('arrow', 'arrow', 40, 200, 320, 40), stroke: '#F472B6', strokeWidth: 6, headSize: 30, headStyle: 'filled', tailStyle: 'outline' },
    { ...base('star', 'polygon', 420, 180, 160, 160), sides: 5, innerRadius: 0.5, fill: '#EAB308', stroke: '#7C2D12', strokeWidth: 3 },
    { ...base('hexagon', 'polygon', 620, 180, 160, 160, 15), sides: 6, fill: '#A855F7', stroke: null, strokeWidth: 0 },
    {
      ...base('path', 'path', 820, 180, 200, 160),
      d: 'M 0 0 L 160 40 L 60 150 Z M 40 40 L 90 60 L 60 100 Z',
      fill: '#38BDF8',
      stroke: '#0F172A',
      strokeWidth: 4,
      fillRule: 'evenodd',
    },
    { ...base('cover', 'image', 40, 400, 200, 200), assetId: 'asset_img', fit: 'cover' },
    { ...base('contain', 'image', 280, 400, 200, 200), assetId: 'asset_img', fit: 'contain' },
    { ...base('placeholder', 'image', 520, 400, 200, 150), assetId: 'asset_missing', fit: 'cover' },
    {
      ...base('frame', 'frame', 760, 380, 460, 260),
      background: { color: '#334155' },
      layout: { direction: 'horizontal', gap: 20, padding: { top: 20, right: 20, bottom: 20, left: 20 }, align: 'start', clip: true },
      children: [rect('frame-a', 0, 0, 200, 120, '#F97316'), rect('frame-b', 0, 0, 300, 300, '#10B981')],
    },
    group('group', 1000, 30, 240, 120, [rect('group-a', 0, 0, 100, 100, '#EF4444'), rect('group-b', 120, 0, 100, 100, '#84CC16')]),
  ]
  return scene('kinds', '#0B1220', elements)
}

function effect(id: string, fields: Partial<Effect> & { type: Effect['type'] }): Effect {
  return { id, enabled: true, ...fields } as Effect
}

export function effectsScene(): Scene {
  const blendModes = ['multiply', 'screen', 'overlay', 'difference'] as const
  const elements: Element[] = [
    {
      ...rect('shadowed', 60, 60, 240, 160, '#3B82F6'),
      effects: [effect('e1', { type: 'dropShadow', offsetX: 20, offsetY: 24, blur: 18, spread: 0, color: '#000000cc' })],
    },
    { ...rect('blurred', 380, 60, 240, 160, '#F59E0B'), effects: [effect('e2', { type: 'blur', amount: 8 })] },
    {
      ...group('blurred-group', 700, 60, 300, 160, [rect('bg-a', 0, 0, 140, 160, '#EC4899'), rect('bg-b', 160, 0, 140, 160, '#22D3EE')]),
      effects: [effect('e3', { type: 'blur', amount: 4 })],
    },
    rect('under', 60, 320, 1160, 300, '#64748B'),
    ...blendModes.map((mode, i) => ({
      ...rect(`blend-${mode}`, 100 + i * 280, 360, 220, 220, '#F97316'),
      transform: { x: 100 + i * 280, y: 360, width: 220, height: 220, rotation: 20 },
      effects: [effect(`b${i}`, { type: 'blendMode', mode })],
    })),
  ]
  return scene('effects', '#0F172A', elements)
}

/** Shapes that the stage and the export draw alike, with the cases where they once differed. */
export function comparisonScene(): Scene {
  const elements: Element[] = [
    { ...rect('rotated', 160, 120, 360, 200, '#1D4ED8'), cornerRadius: 12, transform: { x: 160, y: 120, width: 360, height: 200, rotation: 30 } },
    { ...rect('hidden', 700, 80, 300, 220, '#EF4444'), cornerRadius: 12, visible: false },
    {
      ...group('faded', 640, 380, 520, 220, [
        { ...rect('faded-a', 0, 0, 220, 220, '#F8FAFC'), cornerRadius: 12 },
        { ...rect('faded-b', 300, 0, 220, 220, '#22C55E'), cornerRadius: 12 },
      ]),
      animations: [holdOpacity(0.5)],
    },
    {
      ...rect('blended', 360, 260, 260, 260, '#FBBF24'),
      cornerRadius: 12,
      effects: [effect('blend', { type: 'blendMode', mode: 'multiply' })],
    },
  ]
  return scene('comparison', '#0B1220', elements)
}

// Animated reveal and fill: half of each at 500 ms of a 1000 ms linear run.
function animatedScene(): Scene {
  const reveal = createKeyframeAnimation('typewriter', 'reveal', [0, 0], [1000, 1], 'linear')
  const tint = { ...createKeyframeAnimation('color', 'color', [0, 'current'], [1000, '#0000FF'], 'linear'), colorTarget: 'fill' as const }
  const elements: Element[] = [
    // Longer than its box, so the line is squeezed to the box's whole width.
    { ...text('reveal', 40, 40, 'M'.repeat(40)), transform: { x: 40, y: 40, width: 600, height: 80, rotation: 0 }, animations: [reveal] },
    rect('tint', 40, 300, 300, 200, '#FF0000', [tint]),
  ]
  return scene('animated', '#000000', elements)
}

// Colours no canvas reads, over a red band: each must paint nothing, not the
// style left from what was drawn before it (the background's black), and a
// stroke no canvas reads must not take its fill's green (a document from
// before colours were checked may hold them).
function foreignPaintScene(): Scene {
  const elements: Element[] = [
    rect('red', 40, 40, 1200, 200, '#FF0000'),
    rect('bogus-fill', 100, 40, 200, 200, 'bogus'),
    { ...base('bogus-line', 'line', 400, 140, 200, 0), stroke: 'rgb(,,,)', strokeWidth: 40, strokeCap: 'butt' },
    { ...base('bogus-ellipse', 'ellipse', 700, 40, 200, 200), fill: 'hsl(nonsense)', stroke: null, strokeWidth: 0 },
    { ...rect('bogus-stroke', 300, 400, 200, 200, '#00FF00'), stroke: 'bogus', strokeWidth: 20, strokeAlignment: 'outside' },
  ]
  return scene('foreign paint', '#000000', elements)
}

export function transitionPair(): { from: Scene; to: Scene } {
  const from = scene('from', '#1E3A8A', [rect('from-box', 200, 200, 400, 300, '#F97316'), text('from-text', 220, 80, 'Outgoing')])
  const to = scene('to', '#14532D', [rect('to-box', 680, 200, 400, 300, '#E879F9'), text('to-text', 700, 80, 'Incoming')])
  return { from, to }
}

export const FIXTURE_SCENES: Record<string, () => Scene> = {
  kinds: kindsScene,
  effects: effectsScene,
  comparison: comparisonScene,
  animated: animatedScene,
  foreignPaint: foreignPaintScene,
}

export function fixtureDocument(sceneName: string): VideoDocument {
  return { ...createDefaultDocument('Fixture'), canvas: { width: 1920, height: 1080 }, scenes: [FIXTURE_SCENES[sceneName]()] }
}
