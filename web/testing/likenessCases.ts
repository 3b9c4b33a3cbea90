// The likeness table's cases: each is a small scene (or a pair of scenes and a
// transition) that the stage and the export's frame renderer both draw, at one
// pixel per preview unit, for a pixel comparison. A new case is one row of
// LIKENESS_CASES.
import { createKeyframeAnimation } from '../model/factories'
import { getTemplates } from '../model/templates'
import { createPresetAnimation } from '../model/presets'
import type { Animation, Easing, Effect, Element, ElementType, FontStyle, Scene, SceneTransition, Transform } from '../model/types'
import { comparisonScene } from './exportFixtures'
import { group, scene } from './stageFixtures'

export interface LikenessTransition {
  type: SceneTransition['type']
  direction?: SceneTransition['direction']
  /** Progress through the transition before easing, 0 to 1. */
  progress: number
  easing?: Easing
}

export interface LikenessCase {
  /** The scene drawn; the outgoing scene of a transition. */
  scene: () => Scene
  /** Scene time drawn; the outgoing scene's time in a transition. */
  timeMs?: number
  /** The incoming scene and the transition, drawn at the incoming scene's time 0. */
  transition?: { to: () => Scene } & LikenessTransition
  /** Image assets the case shows: asset id to a data URL. */
  images?: () => Record<string, string>
  /** The share of element pixels allowed to differ, where the table's own limit does not fit the case. */
  maxShare?: number
  /** The same, exported at another size than the stage's. */
  scaledMaxShare?: number
}

const timing = { startMs: 0, durationMs: 10_000 }

/** An element of any kind with the fields every element has; `fields` adds the kind's own. */
export function element<T extends ElementType>(type: T, id: string, box: Partial<Transform> & { x: number; y: number; width: number; height: number }, fields: Record<string, unknown> = {}) {
  return {
    id,
    name: id,
    type,
    transform: { rotation: 0, ...box },
    timing,
    animations: [] as Animation[],
    effects: [] as Effect[],
    visible: true,
    ...fields,
  } as unknown as Extract<Element, { type: T }>
}

export function shadow(offsetX: number, offsetY: number, blur: number, color = '#000000b0', spread = 0): Effect {
  return { id: `shadow-${offsetX}-${offsetY}`, type: 'dropShadow', enabled: true, offsetX, offsetY, blur, spread, color }
}

/** Holds a property at one value from the element's start. */
export function hold(property: Animation['property'], value: number): Animation {
  return createKeyframeAnimation('fade', property, [0, value], [1000, value], 'linear')
}

const BACKGROUND = '#0B1220'
const one = (...elements: Element[]) => () => scene('case', BACKGROUND, elements)
// Shadows show on a light background.
const onLight = (...elements: Element[]) => () => scene('case', '#CBD5E1', elements)

// A 64 x 32 vector picture, shown far larger than its own size in the cases below.
const SVG_PICTURE =
  'data:image/svg+xml;base64,' +
  btoa(
    '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32"><rect width="32" height="32" fill="#f97316"/>' +
      '<rect x="32" width="32" height="32" fill="#14b8a6"/><circle cx="32" cy="16" r="6" fill="#fff"/></svg>',
  )

/** A 160 x 90 raster picture with hard edges, drawn on a page canvas. */
function rasterPicture(): string {
  const canvas = document.createElement('canvas')
  canvas.width = 160
  canvas.height = 90
  const ctx = canvas.getContext('2d')!
  ctx.fillStyle = '#f43f5e'
  ctx.fillRect(0, 0, 160, 90)
  ctx.fillStyle = '#facc15'
  ctx.fillRect(20, 15, 60, 60)
  ctx.fillStyle = '#3b82f6'
  ctx.beginPath()
  ctx.arc(115, 45, 30, 0, Math.PI * 2)
  ctx.fill()
  return canvas.toDataURL('image/png')
}

const pictures = () => ({ asset_svg: SVG_PICTURE, asset_png: rasterPicture() })

const shape = (id: string, box: { x: number; y: number; width: number; height: number; rotation?: number }, fields: Record<string, unknown> = {}) =>
  element('shape', id, box, { shape: 'rect', fill: '#1D4ED8', stroke: null, strokeWidth: 0, ...fields })

const colorAnimation = (colorTarget: Animation['colorTarget'], from: string, to: string): Animation => ({
  ...createKeyframeAnimation('color', 'color', [0, from], [1000, to], 'linear'),
  colorTarget,
})

function transitionScenes(): { from: () => Scene; to: () => Scene } {
  return {
    from: one(shape('from-a', { x: 120, y: 140, width: 420, height: 300 }, { fill: '#F97316', cornerRadius: 24 }), element('ellipse', 'from-b', { x: 700, y: 220, width: 360, height: 360 }, { fill: '#FDE047', stroke: '#F8FAFC', strokeWidth: 8 })),
    to: () =>
      scene('to', '#14532D', [
        shape('to-a', { x: 680, y: 120, width: 440, height: 320 }, { fill: '#E879F9', cornerRadius: 0 }),
        element('polygon', 'to-b', { x: 160, y: 300, width: 320, height: 320 }, { sides: 6, fill: '#22D3EE', stroke: null, strokeWidth: 0 }),
      ]),
  }
}

function transitionCase(transition: LikenessTransition): LikenessCase {
  const { from, to } = transitionScenes()
  return { scene: from, timeMs: 500, transition: { to, ...transition } }
}

/** Fade, slide in every direction and diffuse, each at two points of the transition. */
function transitionRows(): Record<string, LikenessCase> {
  const rows: Record<string, LikenessCase> = {}
  for (const progress of [0.25, 0.7]) {
    rows[`fade at ${progress}`] = transitionCase({ type: 'fade', progress })
    rows[`diffuse at ${progress}`] = transitionCase({ type: 'diffuse', progress })
    for (const direction of ['left', 'right', 'up', 'down'] as const) {
      rows[`slide ${direction} at ${progress}`] = transitionCase({ type: 'slide', direction, progress })
    }
  }
  return rows
}

/** The first template's opening scene, without its texts, which the text rows compare. */
function templateScene(): Scene {
  const template = getTemplates()[0]
  const first = template.createDocument({ projectName: template.metadata.name }).scenes[0]
  return { ...first, elements: first.elements.filter((item) => item.type !== 'text') }
}

const overlapping = () => [shape('a', { x: 0, y: 0, width: 260, height: 260 }, { fill: '#F8FAFC' }), shape('b', { x: 160, y: 100, width: 260, height: 260 }, { fill: '#22C55E' })]

/** A text box; `font` adds to or replaces the white 40 px Inter of every text row. */
const text = (id: string, box: { x: number; y: number; width: number; height: number }, words: string, font: Partial<FontStyle> = {}) =>
  element('text', id, box, { text: words, font: { family: 'Inter', size: 40, weight: 400, color: '#F8FAFC', align: 'left', ...font } })

/** A text row in a font that no page text has used before the case is drawn. */
export const PAGE_FONT_CASE = 'text in a family the page loads (Space Grotesk bold)'

const WRAPPING = 'Motion graphics for launches, made on one stage and shown the same'
/** A Thai sentence: no spaces between its words. */
export const THAI = 'ภาษาไทยเขียนติดกันโดยไม่เว้นวรรคระหว่างคำ แต่หน้าเว็บตัดบรรทัดตามพจนานุกรม'
const wide = { x: 200, y: 120, width: 380, height: 420 }

/** Text: one line, wrapping, a word longer than the line, each alignment, weight, family, reveal and colour. */
function textRows(): Record<string, LikenessCase> {
  const rows: Record<string, LikenessCase> = {
    'one-line text': { scene: one(text('t', { x: 200, y: 200, width: 700, height: 80 }, 'One line of text')) },
    'wrapping text (4 lines)': { scene: one(text('t', wide, WRAPPING)) },
    'a long unbreakable word': { scene: one(text('t', { x: 200, y: 160, width: 300, height: 300 }, 'A Supercalifragilistic word', { align: 'center' })) },
    'lines, spaces and hyphens': { scene: one(text('t', wide, 'Lines  kept\n\n  as typed: state-of-the-art\nend  ', { align: 'right' })) },
    'bold text': { scene: one(text('t', wide, WRAPPING, { weight: 700 })) },
    'text in another family': { scene: one(text('t', wide, WRAPPING, { family: 'EB Garamond', size: 44 })) },
    // A family the page declares and loads on first use, unlike the installed ones.
    [PAGE_FONT_CASE]: { scene: one(text('t', wide, WRAPPING, { family: 'Space Grotesk', weight: 700 })) },
    'text reveal mid-way': { scene: one({ ...text('t', wide, WRAPPING), animations: [createKeyframeAnimation('typewriter', 'reveal', [0, 0], [1000, 1], 'linear')] }) },
    'colour animation from the current text colour': {
      scene: one({ ...text('t', wide, WRAPPING, { weight: 700 }), animations: [colorAnimation('textColor', 'current', '#EC4899')] }),
      timeMs: 300,
    },
    // The stock preset aims at the fill, which a text has not: the text keeps its colour.
    'stock "Color" preset on text': { scene: one({ ...text('t', wide, WRAPPING, { weight: 700 }), animations: [createPresetAnimation('color')] }), timeMs: 700 },
    // Right-to-left paragraphs read from the right, their words in the page's
    // order, with a Latin word and digits inside and punctuation at the end.
    'Hebrew lines': { scene: one(text('t', wide, 'שלום עולם! זהו סרטון של Vorlane על במה אחת, 2026 והלאה.', { align: 'right' })) },
    'Arabic lines': { scene: one(text('t', wide, 'مرحبا بالعالم، هذا فيديو واحد من مسرح واحد ويظهر كما هو.', { align: 'right' })) },
    'CJK wrapping': { scene: one(text('t', { x: 200, y: 120, width: 300, height: 420 }, '動画は一つのステージで作り、書き出しても同じように見えます。')) },
    'em-dash wrapping': { scene: one(text('t', { x: 200, y: 120, width: 330, height: 420 }, 'Launches—made on one stage—shown the same—everywhere—always')) },
    // The longest text a document holds (100,000 characters), drawn by both in time.
    'text of the longest length': { scene: one(text('t', wide, WRAPPING.concat(' ').repeat(Math.ceil(100_000 / (WRAPPING.length + 1))).slice(0, 100_000))) },
    // Numbers inside right-to-left lines run from the left, each stretch of one
    // direction set apart from the words around it, as the page sets them.
    'right-to-left line with a decimal number': { scene: one(text('t', { x: 200, y: 200, width: 700, height: 80 }, 'גרסה 3.1 כבר כאן', { align: 'right' })) },
    'right-to-left line with a price and a percentage': { scene: one(text('t', { x: 200, y: 200, width: 700, height: 80 }, 'מחיר 12,500 ₪ הנחה 15%', { align: 'right' })) },
    // Written without spaces, broken between its words as the page's dictionary finds them.
    'Thai sentence, 240 units wide': { scene: one(text('t', { x: 200, y: 60, width: 240, height: 600 }, THAI, { size: 32 })) },
    'a soft hyphen at a break': { scene: one(text('t', { x: 200, y: 120, width: 330, height: 420 }, 'Extra\u00ADordinary motion\u00ADgraphics, in\u00ADcredibly')) },
    // Far wider than the scene on both sides: the stage and the export each draw only what the picture shows of it.
    'a line of 4,000 words far wider than the scene': { scene: one(text('t', { x: -30_000, y: 330, width: 100_000, height: 60 }, 'ab '.repeat(4_000), { size: 32 })) },
    'tabs at tab stops': { scene: one(text('t', { x: 200, y: 120, width: 800, height: 420 }, 'Name\tValue\nA longer name\t42\n\tindented\tand more', { size: 32 })) },
  }
  for (const align of ['left', 'center', 'right'] as const) rows[`text aligned ${align}`] = { scene: one(text('t', wide, WRAPPING, { align })) }
  for (const verticalAlign of ['top', 'middle', 'bottom'] as const) {
    rows[`text at vertical alignment ${verticalAlign}`] = { scene: one(text('t', { x: 200, y: 60, width: 520, height: 600 }, WRAPPING, { align: 'center', verticalAlign })) }
  }
  // Nearly every pixel of a text is a glyph's edge, and the canvas may set a kerned
  // glyph up to a pixel from where the page sets it: a handful of letters differ
  // by their edges. Text that is placed or broken otherwise differs in most of them.
  // Exported at another size, the glyphs are drawn at that size rather than
  // scaled down with the photograph, and their edges differ in most of a
  // text's pixels (8 to 13 % at half the size) while the mean stays near 0.25; a
  // line out of place raises the mean well past the limit.
  for (const row of Object.values(rows)) Object.assign(row, { maxShare: TEXT_MAX_SHARE, scaledMaxShare: TEXT_SCALED_MAX_SHARE })
  return rows
}

const TEXT_MAX_SHARE = 0.03
const TEXT_SCALED_MAX_SHARE = 0.2

export const LIKENESS_CASES: Record<string, LikenessCase> = {
  rectangle: { scene: one(shape('r', { x: 200, y: 150, width: 500, height: 300 }, { cornerRadius: 0 })) },
  'rotated rectangle with stroke': { scene: one(shape('r', { x: 300, y: 180, width: 480, height: 260, rotation: 30 }, { cornerRadius: 12, stroke: '#F8FAFC', strokeWidth: 4 })) },
  'stroke 12 inside': { scene: one(shape('r', { x: 300, y: 160, width: 500, height: 320 }, { cornerRadius: 0, stroke: '#F59E0B', strokeWidth: 12, strokeAlignment: 'inside' })) },
  'stroke 12 outside': { scene: one(shape('r', { x: 300, y: 160, width: 500, height: 320 }, { cornerRadius: 0, stroke: '#F59E0B', strokeWidth: 12, strokeAlignment: 'outside' })) },
  'stroke 12 centre, corner radius 40': { scene: one(shape('r', { x: 300, y: 160, width: 500, height: 320 }, { cornerRadius: 40, stroke: '#F59E0B', strokeWidth: 12 })) },
  'corner radius 40': { scene: one(...[0, 1, 2].map((i) => shape(`r${i}`, { x: 80 + i * 400, y: 200, width: 300, height: 240 }, { cornerRadius: 40 }))) },
  // Small squares, so that corners are a good share of what is drawn.
  'corner radius 0': { scene: one(...Array.from({ length: 24 }, (_, i) => shape(`r${i}`, { x: 80 + (i % 8) * 140, y: 160 + Math.floor(i / 8) * 140, width: 48, height: 48 }, { cornerRadius: 0 }))) },
  'corner radius absent': { scene: one(shape('r', { x: 300, y: 200, width: 300, height: 240 }, { cornerRadius: undefined })) },
  'shape ellipse with stroke': { scene: one(shape('r', { x: 300, y: 160, width: 600, height: 360 }, { shape: 'ellipse', stroke: '#F8FAFC', strokeWidth: 10 })) },
  ellipse: { scene: one(element('ellipse', 'e', { x: 200, y: 100, width: 700, height: 400, rotation: 20 }, { fill: '#22C55E', stroke: '#0F172A', strokeWidth: 6 })) },
  line: { scene: one(element('line', 'l', { x: 150, y: 340, width: 900, height: 40, rotation: -15 }, { stroke: '#FBBF24', strokeWidth: 14, strokeCap: 'round' })) },
  'line of height 0 (as new lines are made)': { scene: one(element('line', 'l', { x: 150, y: 360, width: 900, height: 0, rotation: -15 }, { stroke: '#FBBF24', strokeWidth: 14, strokeCap: 'round' })) },
  'arrow, head size 10, stroke 6': { scene: one(element('arrow', 'a', { x: 150, y: 340, width: 800, height: 40 }, { stroke: '#F472B6', strokeWidth: 6, headSize: 10, headStyle: 'filled', tailStyle: 'filled' })) },
  'arrow with an outline head': { scene: one(element('arrow', 'a', { x: 150, y: 340, width: 800, height: 40, rotation: 10 }, { stroke: '#38BDF8', strokeWidth: 4, headSize: 12, headStyle: 'outline', tailStyle: 'outline' })) },
  'star in a 600 x 300 box': { scene: one(element('polygon', 's', { x: 300, y: 200, width: 600, height: 300 }, { sides: 5, innerRadius: 0.5, fill: '#EAB308', stroke: '#7C2D12', strokeWidth: 3 })) },
  // SVG cuts a stroke off at the drawing's box: the outer points lose their tips.
  'thick-stroked star': { scene: one(element('polygon', 's', { x: 300, y: 120, width: 480, height: 480 }, { sides: 5, innerRadius: 0.45, fill: '#EAB308', stroke: '#F8FAFC', strokeWidth: 14 })) },
  'hexagon, rotated': { scene: one(element('polygon', 'h', { x: 400, y: 160, width: 420, height: 360, rotation: 15 }, { sides: 6, fill: '#A855F7', stroke: null, strokeWidth: 0 })) },
  path: {
    scene: one(element('path', 'p', { x: 300, y: 150, width: 400, height: 400 }, { d: 'M 0 0 L 320 80 L 120 300 Z M 80 80 L 180 120 L 120 200 Z', fill: '#38BDF8', stroke: '#F8FAFC', strokeWidth: 6, fillRule: 'evenodd' })),
  },
  'group at opacity 0.5, children overlap': { scene: one({ ...group('g', 300, 150, 420, 360, overlapping()), animations: [hold('opacity', 0.5)] }) },
  // The children cover the frame's background: faded as one layer, the background does not show through.
  'frame at opacity 0.5 over its background': {
    scene: one({
      ...element('frame', 'f', { x: 300, y: 150, width: 520, height: 400 }, { background: { color: '#334155' }, layout: { direction: 'horizontal', gap: 0, padding: { top: 20, right: 20, bottom: 20, left: 20 }, align: 'start', clip: true }, children: overlapping() }),
      animations: [hold('opacity', 0.5)],
    }),
  },
  'shape at opacity 0.5 with a stroke': { scene: one({ ...shape('r', { x: 300, y: 160, width: 500, height: 320 }, { cornerRadius: 20, stroke: '#F8FAFC', strokeWidth: 16 }), animations: [hold('opacity', 0.5)] }) },
  'shadow on a rotated element': { scene: onLight({ ...shape('r', { x: 400, y: 200, width: 400, height: 240, rotation: 90 }, { cornerRadius: 0, fill: '#F8FAFC' }), effects: [shadow(40, 0, 8)] }) },
  'shadow on a scaled element': { scene: onLight({ ...shape('r', { x: 400, y: 200, width: 300, height: 200 }, { cornerRadius: 0, fill: '#F8FAFC' }), effects: [shadow(30, 30, 10)], animations: [hold('scale', 2)] }) },
  // The element lies wholly left of the frame; only its shadow falls into it.
  'shadow of an element outside the frame': { scene: onLight({ ...shape('r', { x: -360, y: 200, width: 300, height: 240 }, { cornerRadius: 0, fill: '#F8FAFC' }), effects: [shadow(500, 40, 12)] }) },
  'blur across the frame edge': {
    scene: one(
      { ...shape('left', { x: -120, y: 160, width: 300, height: 260 }, { fill: '#F59E0B', cornerRadius: 0 }), effects: [{ id: 'b', type: 'blur', enabled: true, amount: 16 }] },
      { ...shape('bottom', { x: 700, y: 600, width: 360, height: 240 }, { fill: '#22D3EE', cornerRadius: 0 }), effects: [{ id: 'b', type: 'blur', enabled: true, amount: 10 }] },
    ),
  },
  // The group's layer reaches past the frame's left edge; the faded child, drawn
  // on a layer of its own inside it, lies at the frame's right edge.
  'faded child of a shadowed group that reaches past the frame': {
    scene: onLight({
      ...group('g', -200, 200, 1380, 300, [
        { ...shape('a', { x: 0, y: 0, width: 400, height: 300 }, { fill: '#0EA5E9', cornerRadius: 0 }) },
        { ...shape('b', { x: 1240, y: 40, width: 120, height: 200 }, { fill: '#F97316', stroke: '#0F172A', strokeWidth: 10, cornerRadius: 0 }), animations: [hold('opacity', 0.5)] },
      ]),
      effects: [shadow(300, 0, 6)],
    }),
  },
  'shadow on a group': { scene: onLight({ ...group('g', 300, 150, 420, 360, overlapping()), effects: [shadow(-40, -40, 6)] }) },
  'shadow on a shape with a stroke': { scene: onLight({ ...shape('r', { x: 300, y: 160, width: 500, height: 320 }, { cornerRadius: 30, stroke: '#F8FAFC', strokeWidth: 16 }), effects: [shadow(30, 30, 4)] }) },
  'box shadow (spread 10) on a rotated image with corner radius': {
    scene: onLight({ ...element('image', 'i', { x: 300, y: 150, width: 480, height: 270, rotation: 25 }, { assetId: 'asset_png', fit: 'cover', borderRadius: 40 }), effects: [shadow(30, 20, 16, '#000000b0', 10)] }),
    images: pictures,
  },
  'blur on a scaled, rotated group': {
    scene: one({ ...group('g', 300, 150, 420, 360, overlapping()), transform: { x: 300, y: 150, width: 420, height: 360, rotation: 30 }, effects: [{ id: 'b', type: 'blur', enabled: true, amount: 6 }], animations: [hold('scale', 1.3)] }),
  },
  'blend mode inside a group': {
    scene: one(
      shape('under', { x: 100, y: 100, width: 1080, height: 520 }, { fill: '#64748B', cornerRadius: 0 }),
      group('g', 300, 150, 600, 400, [
        shape('a', { x: 0, y: 0, width: 400, height: 300 }, { fill: '#0EA5E9' }),
        { ...shape('b', { x: 200, y: 100, width: 400, height: 300 }, { fill: '#F97316' }), effects: [{ id: 'm', type: 'blendMode', enabled: true, mode: 'multiply' } as Effect] },
      ]),
    ),
  },
  'blur and blend modes': {
    scene: one(
      shape('under', { x: 60, y: 60, width: 1160, height: 600 }, { fill: '#64748B', cornerRadius: 0 }),
      { ...shape('blurred', { x: 120, y: 120, width: 300, height: 200 }, { fill: '#F59E0B', cornerRadius: 12 }), effects: [{ id: 'b', type: 'blur', enabled: true, amount: 16 }] },
      ...(['multiply', 'screen', 'difference'] as const).map((mode, i) => ({
        ...shape(`blend-${mode}`, { x: 500 + i * 240, y: 300, width: 200, height: 200, rotation: 20 }, { fill: '#F97316', cornerRadius: 12 }),
        effects: [{ id: `m${i}`, type: 'blendMode', enabled: true, mode } as Effect],
      })),
    ),
  },
  'image with corner radius': { scene: one(element('image', 'i', { x: 300, y: 150, width: 480, height: 270 }, { assetId: 'asset_png', fit: 'cover', borderRadius: 60 })), images: pictures },
  'image, contain and cover': {
    scene: one(
      element('image', 'contain', { x: 100, y: 150, width: 400, height: 400 }, { assetId: 'asset_png', fit: 'contain' }),
      element('image', 'cover', { x: 700, y: 150, width: 400, height: 400 }, { assetId: 'asset_png', fit: 'cover' }),
    ),
    images: pictures,
  },
  'SVG shown larger than its own size': { scene: one(element('image', 'i', { x: 100, y: 100, width: 1000, height: 500 }, { assetId: 'asset_svg', fit: 'contain' })), images: pictures },
  'colour animation aimed at the stroke': {
    scene: one({ ...shape('r', { x: 300, y: 160, width: 500, height: 320 }, { cornerRadius: 0, fill: '#1D4ED8', stroke: '#F8FAFC', strokeWidth: 16 }), animations: [colorAnimation('stroke', '#F8FAFC', '#EF4444')] }),
  },
  'colour animation from the current fill': { scene: one({ ...shape('r', { x: 300, y: 160, width: 500, height: 320 }, { cornerRadius: 0, fill: '#1D4ED8' }), animations: [colorAnimation('fill', 'current', '#EC4899')] }), timeMs: 300 },
  'animated element': {
    scene: one({
      ...shape('r', { x: 300, y: 160, width: 400, height: 260 }, { cornerRadius: 20, fill: '#14B8A6' }),
      animations: [
        createKeyframeAnimation('fade', 'opacity', [0, 0], [1000, 1], 'linear'),
        createKeyframeAnimation('slide', 'position', [0, { x: -200, y: 0 }], [1000, { x: 0, y: 0 }], 'ease-out'),
        createKeyframeAnimation('rotate', 'rotation', [0, 0], [1000, 90], 'ease-in-out'),
      ],
    }),
  },
  ...textRows(),
  ...transitionRows(),
  'slide, cubic-bezier with x1 = y1 and x2 = y2': transitionCase({ type: 'slide', direction: 'left', progress: 0.25, easing: { type: 'cubic-bezier', x1: 0.3, y1: 0.3, x2: 0.7, y2: 0.7 } }),
  template: { scene: templateScene, timeMs: 2500 },
  'hidden element beside a rotated, a faded and a blended one': { scene: comparisonScene },
}
