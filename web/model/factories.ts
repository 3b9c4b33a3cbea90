// New records with the editor's defaults. Every call builds fresh objects with
// fresh identifiers at every level; only DEFAULT_FONT is a shared constant, and
// element factories copy it so no two elements share a font record.

import { generateId } from './ids'
import type {
  Animation,
  ArrowElement,
  AudioTrack,
  BlendModeEffect,
  BlurEffect,
  CanvasSize,
  DesignTokens,
  DropShadowEffect,
  Easing,
  Effect,
  EffectType,
  Element,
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

function easeOut(): Easing {
  return { type: 'preset', preset: 'ease-out' }
}

/** A two-keyframe animation with ease-out easing, as the default elements carry. */
function twoKeyframeAnimation(
  preset: Animation['preset'] & string,
  property: Animation['property'],
  from: KeyframeValue,
  to: KeyframeValue,
  durationMs: number,
): Animation {
  return {
    id: generateId('anim'),
    preset,
    property,
    keyframes: [
      { id: generateId('kf'), timeMs: 0, value: from },
      { id: generateId('kf'), timeMs: durationMs, value: to },
    ],
    easing: easeOut(),
  }
}

export function createHeadlineElement(text: string): TextElement {
  return {
    id: generateId('el'),
    name: 'Headline',
    type: 'text',
    transform: transform(120, 160, 720, 120),
    timing: defaultTiming(),
    animations: [
      twoKeyframeAnimation('fade', 'opacity', 0, 1, 600),
      twoKeyframeAnimation('slide', 'position', { x: 0, y: 24 }, { x: 0, y: 0 }, 600),
    ],
    effects: [],
    visible: true,
    text,
    font: { ...DEFAULT_FONT },
  }
}

export function createAccentBlockElement(name = 'Accent Block'): ShapeElement {
  return {
    id: generateId('el'),
    name,
    type: 'shape',
    transform: transform(80, 120, 840, 260),
    timing: defaultTiming(),
    animations: [twoKeyframeAnimation('fade', 'opacity', 0, 1, 500), twoKeyframeAnimation('scale', 'scale', 0.96, 1, 500)],
    effects: [],
    visible: true,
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
    id: generateId('el'),
    name,
    type: 'image',
    transform: transform(140, 180, width, height),
    timing: defaultTiming(),
    animations: [],
    effects: [],
    visible: true,
    assetId,
    fit: 'cover',
    borderRadius: 0,
    aspectRatioLocked: true,
  }
}

export function createGroupElement(name = 'Group', children: Element[] = []): GroupElement {
  return {
    id: generateId('el'),
    name,
    type: 'group',
    transform: transform(100, 100, 400, 300),
    timing: defaultTiming(),
    animations: [],
    effects: [],
    visible: true,
    children,
  }
}

export function createLineElement(name = 'Line'): LineElement {
  return {
    id: generateId('el'),
    name,
    type: 'line',
    transform: transform(100, 200, 200, 0),
    timing: defaultTiming(),
    animations: [],
    effects: [],
    visible: true,
    stroke: '#60A5FA',
    strokeWidth: 2,
    strokeCap: 'round',
  }
}

export function createArrowElement(name = 'Arrow'): ArrowElement {
  return {
    id: generateId('el'),
    name,
    type: 'arrow',
    transform: transform(100, 200, 200, 0),
    timing: defaultTiming(),
    animations: [],
    effects: [],
    visible: true,
    stroke: '#60A5FA',
    strokeWidth: 2,
    headSize: 12,
    headStyle: 'filled',
    tailStyle: 'none',
  }
}

export function createPolygonElement(name = 'Polygon', sides = 6): PolygonElement {
  return {
    id: generateId('el'),
    name,
    type: 'polygon',
    transform: transform(140, 200, 120, 120),
    timing: defaultTiming(),
    animations: [],
    effects: [],
    visible: true,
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
    id: generateId('el'),
    name,
    type: 'ellipse',
    transform: transform(140, 200, 120, 120),
    timing: defaultTiming(),
    animations: [],
    effects: [],
    visible: true,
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

export function createDefaultDocument(name = 'Untitled Project', canvas: CanvasSize = { width: 1920, height: 1080 }): VideoDocument {
  // One reading of the clock so both moments are the same text.
  const now = new Date().toISOString()
  return {
    version: 0,
    id: generateId('doc'),
    name,
    createdAt: now,
    updatedAt: now,
    canvas: { width: canvas.width, height: canvas.height },
    scenes: [createScene('Scene 01')],
    assets: [],
    tokens: createDefaultTokens(),
    globalTimeline: createGlobalTimeline(),
  }
}
