// The built-in project templates. Their layouts are drawn on a design canvas
// (1920 × 1080, or 1080 × 1920 for the vertical ad) and converted into the
// preview units of the canvas the project is created with, so a template keeps
// its look at every canvas size: positions, sizes, font sizes and slide
// distances all scale with it.

import { createDocumentRecord, createKeyframeAnimation } from './factories'
import { generateId } from './ids'
import { getPreviewSize } from './sceneEvaluation'
import type { Animation, CanvasSize, Element, Scene, ShapeElement, TextElement, VideoDocument } from './types'

export type TemplateAspectRatio = '16:9' | '9:16'

export interface TemplateMetadata {
  id: string
  name: string
  description: string
  category: 'product' | 'social'
  aspectRatio: TemplateAspectRatio
  sceneCount: number
  estimatedDurationMs: number
}

export interface TemplateParams {
  projectName?: string
  /** The canvas of the new project; the template's own canvas when absent or unusable. */
  canvas?: CanvasSize
}

export interface DocumentTemplate {
  metadata: TemplateMetadata
  createDocument: (params?: TemplateParams) => VideoDocument
}

/** Nominal canvas size of each aspect ratio, in pixels. */
export const ASPECT_RATIO_SIZES: Readonly<Record<'16:9' | '9:16' | '1:1' | '4:5' | '21:9', Readonly<CanvasSize>>> = Object.freeze({
  '16:9': Object.freeze({ width: 1920, height: 1080 }),
  '9:16': Object.freeze({ width: 1080, height: 1920 }),
  '1:1': Object.freeze({ width: 1080, height: 1080 }),
  '4:5': Object.freeze({ width: 1080, height: 1350 }),
  '21:9': Object.freeze({ width: 2560, height: 1080 }),
})

const BACKGROUND = '#0B1220'
const TEXT_COLOR = '#F8FAFC'
const FONT_FAMILY = 'Helvetica'

// --- builders -----------------------------------------------------------------

interface TimingOptions {
  durationMs?: number
  delayMs?: number
}

export function templateFadeIn({ durationMs = 500, delayMs = 0 }: TimingOptions = {}): Animation {
  return createKeyframeAnimation('fade', 'opacity', [delayMs, 0], [delayMs + durationMs, 1], 'ease-out')
}

/** Rises into place from `distance` below. */
export function templateSlideUp({ durationMs = 500, delayMs = 0, distance = 30 }: TimingOptions & { distance?: number } = {}): Animation {
  return createKeyframeAnimation('slide', 'position', [delayMs, { x: 0, y: distance }], [delayMs + durationMs, { x: 0, y: 0 }], 'ease-out')
}

export function templateScaleIn({ durationMs = 400, delayMs = 0 }: TimingOptions = {}): Animation {
  return createKeyframeAnimation('scale', 'scale', [delayMs, 0.9], [delayMs + durationMs, 1], 'ease-out')
}

/** Where and when a template element shows, and how it animates. */
export interface TemplateLayerOptions {
  x?: number
  y?: number
  width?: number
  height?: number
  startMs?: number
  durationMs?: number
  animations?: Animation[]
}

/** The fields that follow an element's kind fields, with the builder's default box. */
function templateLayer(options: TemplateLayerOptions, x: number, y: number, width: number, height: number) {
  return {
    transform: {
      x: options.x ?? x,
      y: options.y ?? y,
      width: options.width ?? width,
      height: options.height ?? height,
      rotation: 0,
    },
    timing: { startMs: options.startMs ?? 0, durationMs: options.durationMs ?? 3000 },
    animations: options.animations ?? [],
    effects: [],
    visible: true,
  }
}

export interface TemplateTextOptions extends TemplateLayerOptions {
  name?: string
  size?: number
  weight?: number
  color?: string
  align?: 'left' | 'center' | 'right'
}

export function templateText(text: string, options: TemplateTextOptions = {}): TextElement {
  return {
    id: generateId('el'),
    name: options.name ?? 'Text',
    type: 'text',
    text,
    font: {
      family: FONT_FAMILY,
      size: options.size ?? 48,
      weight: options.weight ?? 400,
      color: options.color ?? TEXT_COLOR,
      align: options.align ?? 'left',
    },
    ...templateLayer(options, 80, 100, 800, 100),
  }
}

export interface TemplateShapeOptions extends TemplateLayerOptions {
  name?: string
  shape?: 'rect' | 'ellipse'
  fill?: string
  stroke?: string | null
  strokeWidth?: number
}

export function templateShape(options: TemplateShapeOptions = {}): ShapeElement {
  return {
    id: generateId('el'),
    name: options.name ?? 'Shape',
    type: 'shape',
    shape: options.shape ?? 'rect',
    fill: options.fill ?? '#1D4ED8',
    stroke: options.stroke ?? null,
    strokeWidth: options.strokeWidth ?? 0,
    ...templateLayer(options, 0, 0, 200, 200),
  }
}

export function templateScene(
  name: string,
  elements: Element[],
  options: { durationMs?: number; backgroundColor?: string } = {},
): Scene {
  return {
    id: generateId('scene'),
    name,
    durationMs: options.durationMs ?? 5000,
    background: { color: options.backgroundColor ?? BACKGROUND },
    elements,
    transition: { type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' } },
  }
}

export function templateDocument(name: string, scenes: Scene[], canvas: CanvasSize = ASPECT_RATIO_SIZES['16:9']): VideoDocument {
  return createDocumentRecord(generateId('doc'), name, canvas, scenes, {
    colors: [
      { id: generateId('color'), name: 'Background', value: '#0B1220' },
      { id: generateId('color'), name: 'Primary', value: '#1D4ED8' },
      { id: generateId('color'), name: 'Accent', value: '#60A5FA' },
      { id: generateId('color'), name: 'Text', value: '#F8FAFC' },
    ],
    fonts: [{ id: generateId('font'), name: 'Helvetica', family: 'Helvetica', weight: 400 }],
  })
}

// --- design canvas to preview units ------------------------------------------------

/** Converts lengths drawn on the design canvas into preview units of the project's canvas. */
interface TemplateUnits {
  x(value: number): number
  y(value: number): number
  /** Font sizes and other lengths that must keep their proportions. */
  uniform(value: number): number
}

function hundredths(value: number): number {
  return Math.round(value * 100) / 100
}

function templateUnits(designCanvas: CanvasSize, canvas: CanvasSize): TemplateUnits {
  const preview = getPreviewSize(canvas)
  const sx = preview.width / designCanvas.width
  const sy = preview.height / designCanvas.height
  const s = Math.min(sx, sy)
  return {
    x: (value) => hundredths(value * sx),
    y: (value) => hundredths(value * sy),
    uniform: (value) => hundredths(value * s),
  }
}

function isUsableCanvas(canvas: CanvasSize | undefined): canvas is CanvasSize {
  return (
    canvas !== undefined &&
    canvas !== null &&
    Number.isFinite(canvas.width) &&
    Number.isFinite(canvas.height) &&
    canvas.width > 0 &&
    canvas.height > 0
  )
}

// --- template tables -----------------------------------------------------------------

/** fade D at T, slide D at T by Y, scale D at T (times from the element's start). */
type AnimationSpec = ['fade', number, number] | ['slide', number, number, number] | ['scale', number, number]

type Box = [x: number, y: number, width: number, height: number]

type RowSpec =
  | {
      kind: 'text'
      name: string
      text: string
      box: Box
      font: [size: number, weight: number, color: string, align: 'left' | 'center' | 'right']
      animations: AnimationSpec[]
    }
  | { kind: 'rect' | 'ellipse'; name: string; box: Box; fill: string; animations: AnimationSpec[] }

function buildAnimation(spec: AnimationSpec, units: TemplateUnits): Animation {
  switch (spec[0]) {
    case 'fade':
      return templateFadeIn({ durationMs: spec[1], delayMs: spec[2] })
    case 'slide':
      return templateSlideUp({ durationMs: spec[1], delayMs: spec[2], distance: units.y(spec[3]) })
    case 'scale':
      return templateScaleIn({ durationMs: spec[1], delayMs: spec[2] })
  }
}

function buildElement(row: RowSpec, units: TemplateUnits): Element {
  const [x, y, width, height] = row.box
  const placement = { x: units.x(x), y: units.y(y), width: units.x(width), height: units.y(height) }
  const animations = row.animations.map((spec) => buildAnimation(spec, units))
  if (row.kind === 'text') {
    const [size, weight, color, align] = row.font
    return templateText(row.text, { name: row.name, size: units.uniform(size), weight, color, align, ...placement, animations })
  }
  return templateShape({ name: row.name, shape: row.kind, fill: row.fill, ...placement, animations })
}

interface SceneSpec {
  name: string
  durationMs: number
  rows: RowSpec[]
}

interface TemplateSpec {
  metadata: TemplateMetadata
  designCanvas: CanvasSize
  scenes: () => SceneSpec[]
}

function text(
  name: string,
  content: string,
  box: Box,
  font: [number, number, string, 'left' | 'center' | 'right'],
  animations: AnimationSpec[],
): RowSpec {
  return { kind: 'text', name, text: content, box, font, animations }
}

function shape(kind: 'rect' | 'ellipse', name: string, box: Box, fill: string, animations: AnimationSpec[]): RowSpec {
  return { kind, name, box, fill, animations }
}

const FEATURE_TITLES = ['Lightning Fast', 'Easy to Use', 'Powerful Features']

function productDemoScenes(): SceneSpec[] {
  const brand = '#1D4ED8'
  const intro: SceneSpec = {
    name: 'Intro',
    durationMs: 4000,
    rows: [
      shape('rect', 'Background Accent', [0, 800, 1920, 280], brand, [['fade', 600, 0], ['slide', 600, 0, 50]]),
      text('Headline', 'Introducing Your Product', [80, 380, 1760, 100], [72, 700, TEXT_COLOR, 'center'], [
        ['fade', 500, 200],
        ['slide', 500, 200, 40],
      ]),
      text('Subheadline', "The solution you've been waiting for", [80, 480, 1760, 100], [36, 400, '#94A3B8', 'center'], [
        ['fade', 500, 400],
        ['slide', 500, 400, 30],
      ]),
    ],
  }
  const features = FEATURE_TITLES.map(
    (title, index): SceneSpec => ({
      name: `Feature ${index + 1}`,
      durationMs: 4000,
      rows: [
        shape('ellipse', 'Feature Number BG', [80, 200, 120, 120], brand, [['fade', 400, 0], ['scale', 400, 0]]),
        text('Feature Number', String(index + 1), [80, 220, 120, 80], [48, 700, TEXT_COLOR, 'center'], [['fade', 400, 100]]),
        text('Feature Title', title, [240, 220, 1600, 100], [56, 600, TEXT_COLOR, 'left'], [
          ['fade', 500, 200],
          ['slide', 500, 200, 30],
        ]),
        shape('rect', 'Feature Underline', [240, 300, 200, 4], brand, [['fade', 400, 400]]),
        text(
          'Feature Description',
          `Experience the power of ${title.toLowerCase()}. Our solution makes it effortless.`,
          [240, 340, 1400, 200],
          [28, 400, '#94A3B8', 'left'],
          [['fade', 500, 500], ['slide', 500, 500, 20]],
        ),
      ],
    }),
  )
  const callToAction: SceneSpec = {
    name: 'Call to Action',
    durationMs: 4000,
    rows: [
      shape('rect', 'CTA Background', [460, 380, 1000, 320], brand, [['fade', 500, 0], ['scale', 500, 0]]),
      text('CTA Text', 'Get Started Today', [460, 480, 1000, 100], [56, 700, TEXT_COLOR, 'center'], [['fade', 500, 300]]),
      text('CTA Subtext', 'Start your free trial now', [460, 560, 1000, 100], [24, 400, TEXT_COLOR, 'center'], [['fade', 500, 500]]),
    ],
  }
  return [intro, ...features, callToAction]
}

function featureReleaseScenes(): SceneSpec[] {
  const brand = '#7C3AED'
  const step = (n: number, label: string, delay: number) =>
    text(`Step ${n}`, `Step ${n}: ${label}`, [80, 280 + 60 * n, 1400, 100], [28, 400, '#CBD5E1', 'left'], [
      ['fade', 400, delay],
      ['slide', 400, delay, 20],
    ])
  return [
    {
      name: 'Announcement',
      durationMs: 4000,
      rows: [
        shape('rect', 'Top Bar', [0, 0, 1920, 8], brand, [['fade', 300, 0]]),
        // The brand colour at alpha 0x20.
        shape('rect', 'Badge BG', [70, 375, 140, 45], `${brand}20`, [['fade', 400, 200]]),
        text('Badge', 'NEW', [80, 380, 120, 50], [24, 700, brand, 'center'], [['fade', 400, 200], ['scale', 400, 200]]),
        text('Headline', 'New Feature Alert', [80, 440, 1760, 100], [64, 700, TEXT_COLOR, 'left'], [
          ['fade', 500, 400],
          ['slide', 500, 400, 40],
        ]),
        text('Subheadline', 'Coming to Your Product', [80, 530, 1760, 100], [32, 400, '#94A3B8', 'left'], [['fade', 500, 600]]),
      ],
    },
    {
      name: 'Comparison',
      durationMs: 4000,
      rows: [
        text('Before Label', 'Before', [80, 150, 880, 100], [32, 600, '#64748B', 'center'], [['fade', 400, 0]]),
        shape('rect', 'Before Box', [80, 220, 880, 560], '#1E293B', [['fade', 500, 100]]),
        text('After Label', 'After', [960, 150, 880, 100], [32, 600, brand, 'center'], [['fade', 400, 300]]),
        shape('rect', 'After Box', [960, 220, 880, 560], brand, [['fade', 500, 400], ['scale', 500, 400]]),
        shape('rect', 'Divider', [955, 150, 4, 700], '#334155', [['fade', 300, 200]]),
      ],
    },
    {
      name: 'Details',
      durationMs: 4000,
      rows: [
        text('Section Title', 'How it works', [80, 200, 800, 100], [48, 600, TEXT_COLOR, 'left'], [['fade', 400, 0]]),
        shape('rect', 'Underline', [80, 270, 150, 4], brand, [['fade', 300, 200]]),
        step(1, 'Enable the feature in settings', 400),
        step(2, 'Configure your preferences', 600),
        step(3, 'Start using it immediately', 800),
      ],
    },
    {
      name: 'Availability',
      durationMs: 4000,
      rows: [
        shape('rect', 'Center Card', [360, 280, 1200, 520], '#1E293B', [['fade', 500, 0], ['scale', 500, 0]]),
        text('Available Text', 'Available Now', [360, 400, 1200, 100], [56, 700, TEXT_COLOR, 'center'], [['fade', 500, 300]]),
        text('Instructions', 'Update your app to get started', [360, 500, 1200, 100], [28, 400, '#94A3B8', 'center'], [
          ['fade', 500, 500],
        ]),
        shape('rect', 'Update Button', [760, 580, 400, 64], brand, [['fade', 400, 700], ['scale', 400, 700]]),
        text('Button Text', 'Update Now', [760, 595, 400, 100], [24, 600, TEXT_COLOR, 'center'], [['fade', 400, 800]]),
      ],
    },
  ]
}

function socialAdScenes(): SceneSpec[] {
  const brand = '#EC4899'
  const stars = [0, 1, 2, 3, 4].map((i) =>
    shape('ellipse', `Star ${i + 1}`, [390 + 70 * i, 700, 60, 60], '#FBBF24', [['fade', 200, 700 + 100 * i]]),
  )
  return [
    {
      name: 'Hook',
      durationMs: 3000,
      rows: [
        shape('rect', 'Full BG', [0, 0, 1080, 1920], BACKGROUND, []),
        // Deliberately reaches 200 px past the left edge.
        shape('ellipse', 'Accent Shape', [-200, 600, 600, 600], brand, [['fade', 600, 0], ['scale', 600, 0]]),
        text('Hook Text', 'Stop Scrolling!', [60, 800, 960, 100], [72, 800, TEXT_COLOR, 'center'], [
          ['fade', 400, 300],
          ['slide', 400, 300, 50],
        ]),
        shape('rect', 'Arrow Down', [490, 950, 100, 100], brand, [['fade', 400, 600]]),
      ],
    },
    {
      name: 'Value Proposition',
      durationMs: 3000,
      rows: [
        shape('rect', 'Top Accent', [0, 0, 1080, 200], brand, [['fade', 400, 0]]),
        text('Value Text', 'This will change everything', [60, 400, 960, 100], [56, 600, TEXT_COLOR, 'center'], [
          ['fade', 500, 200],
          ['slide', 500, 200, 40],
        ]),
        text('Social Proof', 'Join 10,000+ happy users', [60, 600, 960, 100], [32, 400, '#94A3B8', 'center'], [['fade', 500, 500]]),
        ...stars,
      ],
    },
    {
      name: 'Call to Action',
      durationMs: 3000,
      rows: [
        shape('rect', 'CTA Background', [0, 0, 1080, 1920], brand, [['fade', 400, 0]]),
        text('CTA Text', 'Try It Free', [60, 800, 960, 100], [64, 700, TEXT_COLOR, 'center'], [['fade', 500, 200], ['scale', 500, 200]]),
        text('Link Text', 'Link in bio', [60, 920, 960, 100], [32, 500, TEXT_COLOR, 'center'], [['fade', 400, 500]]),
        shape('ellipse', 'Swipe Up Indicator', [490, 1100, 100, 100], '#FFFFFF40', [['fade', 300, 700]]),
      ],
    },
  ]
}

const TEMPLATE_SPECS: TemplateSpec[] = [
  {
    metadata: {
      id: 'product-demo',
      name: 'Product Demo',
      description: 'A 5-scene product demonstration video with feature highlights and call-to-action',
      category: 'product',
      aspectRatio: '16:9',
      sceneCount: 5,
      estimatedDurationMs: 20000,
    },
    designCanvas: ASPECT_RATIO_SIZES['16:9'],
    scenes: productDemoScenes,
  },
  {
    metadata: {
      id: 'feature-release',
      name: 'Feature Release',
      description: 'A 4-scene feature announcement video with before/after comparison',
      category: 'product',
      aspectRatio: '16:9',
      sceneCount: 4,
      estimatedDurationMs: 16000,
    },
    designCanvas: ASPECT_RATIO_SIZES['16:9'],
    scenes: featureReleaseScenes,
  },
  {
    metadata: {
      id: 'social-ad',
      name: 'Social Ad',
      description: 'A 3-scene social media ad with hook, value proposition, and call-to-action',
      category: 'social',
      aspectRatio: '9:16',
      sceneCount: 3,
      estimatedDurationMs: 9000,
    },
    designCanvas: ASPECT_RATIO_SIZES['9:16'],
    scenes: socialAdScenes,
  },
]

function makeTemplate(spec: TemplateSpec): DocumentTemplate {
  return {
    metadata: Object.freeze({ ...spec.metadata }),
    createDocument(params?: TemplateParams): VideoDocument {
      const canvas = isUsableCanvas(params?.canvas) ? params.canvas : spec.designCanvas
      const units = templateUnits(spec.designCanvas, canvas)
      const scenes = spec.scenes().map((scene) =>
        templateScene(
          scene.name,
          scene.rows.map((row) => buildElement(row, units)),
          { durationMs: scene.durationMs },
        ),
      )
      return templateDocument(params?.projectName ?? spec.metadata.name, scenes, canvas)
    },
  }
}

export const TEMPLATES: readonly DocumentTemplate[] = Object.freeze(TEMPLATE_SPECS.map(makeTemplate))

export function getTemplates(): readonly DocumentTemplate[] {
  return TEMPLATES
}
