// New records with the editor's defaults. Every call builds fresh objects with
// fresh identifiers at every level; only DEFAULT_FONT is a shared constant, and
// element factories copy it so no two elements share a font record.

import { generateId } from './ids'
import type {
  Animation,
  AnimationPresetName,
  AnimationProperty,
  ArrowElement,
  AudioTrack,
  BlendModeEffect,
  BlurEffect,
  CanvasSize,
  DesignTokens,
  DropShadowEffect,
  EasingPresetName,
  Effect,
  EffectType,
  Element,
  ElementType,
  EllipseElement,
  FontStyle,
  GlobalTimeline,
  GroupElement,
  ImageElement,
  KeyframeValue,
  LineElement,
  Marker,
  PolygonElement,
  Scene,
  SceneTransition,
  ShapeElement,
  TextElement,
  Timing,
  Transform,
  VideoDocument,
} from './types'

export const DEFAULT_FONT: Readonly<FontStyle> = Object.freeze({
  family: 'Helvetica',
  size: 48,
  weight: 400,
  color: '#F8FAFC',
  align: 'left',
  verticalAlign: 'top',
})

export const DEFAULT_HEADLINE_TEXT = 'Build bold product stories.'

// --- effects ---------------------------------------------------------------

export function createDropShadowEffect(): DropShadowEffect {
  return { id: generateId('effect'), type: 'dropShadow', enabled: true, offsetX: 4, offsetY: 4, blur: 8, spread: 0, color: '#00000040' }
}

export function createBlurEffect(): BlurEffect {
  return { id: generateId('effect'), type: 'blur', enabled: true, amount: 4 }
}

export function createBlendModeEffect(): BlendModeEffect {
  return { id: generateId('effect'), type: 'blendMode', enabled: true, mode: 'multiply' }
}

export function createEffect(type: EffectType): Effect {
  switch (type) {
    case 'dropShadow':
      return createDropShadowEffect()
    case 'blur':
      return createBlurEffect()
    case 'blendMode':
      return createBlendModeEffect()
    default:
      throw new Error(`Unknown effect type: ${String(type)}`)
  }
}

// --- elements --------------------------------------------------------------

function transform(x: number, y: number, width: number, height: number): Transform {
  return { x, y, width, height, rotation: 0 }
}

function defaultTiming(): Timing {
  return { startMs: 0, durationMs: 2000 }
}

/**
 * An animation from one keyframe to another with a preset easing. Identifiers
 * are taken in this order: the animation, then each keyframe.
 */
export function createKeyframeAnimation(
  preset: AnimationPresetName,
  property: AnimationProperty,
  from: [timeMs: number, value: KeyframeValue],
  to: [timeMs: number, value: KeyframeValue],
  easing: EasingPresetName,
): Animation {
  return {
    id: generateId('anim'),
    preset,
    property,
    keyframes: [
      { id: generateId('kf'), timeMs: from[0], value: from[1] },
      { id: generateId('kf'), timeMs: to[0], value: to[1] },
    ],
    easing: { type: 'preset', preset: easing },
  }
}

/** The fields every new element starts with; its own id comes first. */
function newElement<T extends ElementType>(type: T, name: string, box: Transform) {
  return {
    id: generateId('el'),
    name,
    type,
    transform: box,
    timing: defaultTiming(),
    animations: [] as Animation[],
    effects: [] as Effect[],
    visible: true,
  }
}

/** Fades in and rises by 24 units over 600 ms. */
export function createHeadlineElement(text: string): TextElement {
  return {
    ...newElement('text', 'Headline', transform(120, 160, 720, 120)),
    animations: [
      createKeyframeAnimation('fade', 'opacity', [0, 0], [600, 1], 'ease-out'),
      createKeyframeAnimation('slide', 'position', [0, { x: 0, y: 24 }], [600, { x: 0, y: 0 }], 'ease-out'),
    ],
    text,
    font: { ...DEFAULT_FONT },
  }
}

/** Fades in and grows from 96 % over 500 ms. */
export function createAccentBlockElement(name = 'Accent Block'): ShapeElement {
  return {
    ...newElement('shape', name, transform(80, 120, 840, 260)),
    animations: [
      createKeyframeAnimation('fade', 'opacity', [0, 0], [500, 1], 'ease-out'),
      createKeyframeAnimation('scale', 'scale', [0, 0.96], [500, 1], 'ease-out'),
    ],
    shape: 'rect',
    fill: '#1D4ED8',
    stroke: null,
    strokeWidth: 0,
    strokeAlignment: 'center',
    cornerRadius: 12,
  }
}

export function createImageElement(assetId: string, name = 'Asset Layer', width = 320, height = 180): ImageElement {
  return {
    ...newElement('image', name, transform(140, 180, width, height)),
    assetId,
    fit: 'cover',
    borderRadius: 0,
    aspectRatioLocked: true,
  }
}

export function createGroupElement(name = 'Group', children: Element[] = []): GroupElement {
  return { ...newElement('group', name, transform(100, 100, 400, 300)), children }
}

export function createLineElement(name = 'Line'): LineElement {
  return {
    ...newElement('line', name, transform(100, 200, 200, 0)),
    stroke: '#60A5FA',
    strokeWidth: 2,
    strokeCap: 'round',
  }
}

export function createArrowElement(name = 'Arrow'): ArrowElement {
  return {
    ...newElement('arrow', name, transform(100, 200, 200, 0)),
    stroke: '#60A5FA',
    strokeWidth: 2,
    headSize: 12,
    headStyle: 'filled',
    tailStyle: 'none',
  }
}

/** No innerRadius: a new polygon is never a star. */
export function createPolygonElement(name = 'Polygon', sides = 6): PolygonElement {
  return {
    ...newElement('polygon', name, transform(140, 200, 120, 120)),
    sides,
    fill: '#1D4ED8',
    stroke: null,
    strokeWidth: 0,
    strokeAlignment: 'center',
    cornerRadius: 0,
  }
}

export function createEllipseElement(name = 'Ellipse'): EllipseElement {
  return {
    ...newElement('ellipse', name, transform(140, 200, 120, 120)),
    fill: '#1D4ED8',
    stroke: null,
    strokeWidth: 0,
    strokeAlignment: 'center',
  }
}

// --- scenes, timeline, document ---------------------------------------------

export function createDefaultTransition(): SceneTransition {
  return { type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' } }
}

export function createScene(name: string): Scene {
  return {
    id: generateId('scene'),
    name,
    durationMs: 5000,
    background: { color: '#0B1220' },
    // Block first so it is painted behind the headline.
    elements: [createAccentBlockElement(), createHeadlineElement(DEFAULT_HEADLINE_TEXT)],
    transition: createDefaultTransition(),
  }
}

export function createAudioTrack(assetId: string, name: string, startTimeMs = 0): AudioTrack {
  return {
    id: generateId('audio'),
    name,
    assetId,
    startTimeMs,
    trimStartMs: 0,
    trimEndMs: 0,
    volume: 1,
    muted: false,
    fadeInMs: 0,
    fadeOutMs: 0,
  }
}

export function createMarker(globalTimeMs: number, name: string, color = '#FBBF24'): Marker {
  return { id: generateId('marker'), globalTimeMs, name, color }
}

export function createGlobalTimeline(): GlobalTimeline {
  return { audioTracks: [], markers: [] }
}

export function createDefaultTokens(): DesignTokens {
  return {
    colors: [
      { id: generateId('color'), name: 'Ink', value: '#0B1220' },
      { id: generateId('color'), name: 'Slate', value: '#94A3B8' },
      { id: generateId('color'), name: 'Glow', value: '#60A5FA' },
    ],
    fonts: [{ id: generateId('font'), name: 'Helvetica', family: 'Helvetica', weight: 400 }],
  }
}

/** A new document record around its scenes and tokens; both moments come from one clock reading. */
export function createDocumentRecord(id: string, name: string, canvas: CanvasSize, scenes: Scene[], tokens: DesignTokens): VideoDocument {
  const now = new Date().toISOString()
  return {
    version: 0,
    id,
    name,
    createdAt: now,
    updatedAt: now,
    canvas: { width: canvas.width, height: canvas.height },
    scenes,
    assets: [],
    tokens,
    globalTimeline: createGlobalTimeline(),
  }
}

export function createDefaultDocument(name = 'Untitled Project', canvas: CanvasSize = { width: 1920, height: 1080 }): VideoDocument {
  // The document's id is taken before those of its scenes and tokens.
  const id = generateId('doc')
  return createDocumentRecord(id, name, canvas, [createScene('Scene 01')], createDefaultTokens())
}
