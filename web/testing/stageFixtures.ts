// Fixture documents for the stage's browser tests and benchmark.
import { createDefaultDocument, createKeyframeAnimation } from '../model/factories'
import type { Animation, Element, GroupElement, ImageElement, Scene, ShapeElement, TextElement, VideoDocument } from '../model/types'

const timing = { startMs: 0, durationMs: 10_000 }

export function rect(id: string, x: number, y: number, width: number, height: number, fill = '#1D4ED8', animations: Animation[] = []): ShapeElement {
  return {
    id,
    name: id,
    type: 'shape',
    transform: { x, y, width, height, rotation: 0 },
    timing,
    animations,
    effects: [],
    visible: true,
    shape: 'rect',
    fill,
    stroke: null,
    strokeWidth: 0,
    cornerRadius: 0,
  }
}

export function text(id: string, x: number, y: number, content: string): TextElement {
  return {
    id,
    name: id,
    type: 'text',
    transform: { x, y, width: 400, height: 80, rotation: 0 },
    timing,
    animations: [],
    effects: [],
    visible: true,
    text: content,
    font: { family: 'Helvetica', size: 40, weight: 700, color: '#F8FAFC', align: 'left' },
  }
}

export function group(id: string, x: number, y: number, width: number, height: number, children: Element[]): GroupElement {
  return { id, name: id, type: 'group', transform: { x, y, width, height, rotation: 0 }, timing, animations: [], effects: [], visible: true, children }
}

export function scene(id: string, color: string, elements: Element[], durationMs = 5000): Scene {
  return {
    id,
    name: id,
    durationMs,
    background: { color },
    elements,
    transition: { type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'linear' } },
  }
}

/** A 1920 × 1080 document: preview space 1280 × 720; `extraScenes` empty scenes follow the first. */
export function stageDocument(extraScenes = 0): VideoDocument {
  return {
    ...createDefaultDocument('Stage fixture'),
    scenes: [
      scene('scene-main', '#0B1220', [
        rect('box', 80, 120, 200, 100),
        { ...rect('hidden', 400, 120, 100, 100, '#ff0000'), visible: false },
        group('group', 600, 300, 300, 200, [rect('childA', 0, 0, 100, 100, '#22c55e'), rect('childB', 150, 50, 100, 100, '#f59e0b')]),
        text('title', 80, 500, 'Stage fixture'),
        rect('empty', 1000, 80, 0, 0, '#ffffff'),
        // Boxes that clip: one at the scene's top edge, an image with rounded corners.
        rect('edge', 480, 0, 160, 60, '#a855f7'),
        roundedImage('photo', 1000, 400, 200, 150),
      ]),
      ...Array.from({ length: extraScenes }, (_, index) => scene(`scene-${index + 2}`, '#1f2937', [])),
    ],
  }
}

/** One line of 4,000 words, far wider than the scene. */
export const WIDE_LINE = 'ab '.repeat(4_000)
/** How far the blurred wide line's blur carries, preview units: three deviations. */
export const WIDE_BLUR = 600

function wideLine(id: string, x: number, y: number, rotation = 0): TextElement {
  return { ...text(id, x, y, WIDE_LINE), transform: { x, y, width: 100_000, height: 60, rotation }, font: { family: 'Inter', size: 32, weight: 400, color: '#F8FAFC', align: 'left' } }
}

/**
 * Lines of 4,000 words crossing the scene: starting far left of it, turned
 * across it, inside a turned group scaled to half, and blurred so far that runs
 * outside the scene blur into it.
 */
export function wideTextDocument(): VideoDocument {
  const half = createKeyframeAnimation('scale', 'scale', [0, 0.5], [10_000, 0.5], 'linear')
  return {
    ...createDefaultDocument('Wide text'),
    scenes: [
      scene('scene-wide', '#0B1220', [
        wideLine('wide-plain', -30_000, 40),
        wideLine('wide-turned', 640 - 50_000, 330, 30),
        { ...group('wide-group', 100, 200, 400, 300, [wideLine('wide-nested', -40_000, 100)]), transform: { x: 100, y: 200, width: 400, height: 300, rotation: -15 }, animations: [half] },
        { ...wideLine('wide-blurred', -30_000, 600), effects: [{ id: 'blur', type: 'blur', enabled: true, amount: WIDE_BLUR / 3 }] },
      ]),
    ],
  }
}

export function roundedImage(id: string, x: number, y: number, width: number, height: number): ImageElement {
  return { id, name: id, type: 'image', transform: { x, y, width, height, rotation: 0 }, timing, animations: [], effects: [], visible: true, assetId: 'asset_missing', fit: 'cover', borderRadius: 24 }
}

/** Two full-colour scenes: red fades (or slides) into blue. */
export function transitionScenes(type: string, durationMs: number): { from: Scene; to: Scene } {
  const from = scene('scene-from', '#ff0000', [rect('from-box', 100, 100, 300, 200, '#ffffff')], 5000)
  const to = {
    ...scene('scene-to', '#0000ff', [rect('to-box', 800, 400, 300, 200, '#000000')], 5000),
    transition: { type: type as Scene['transition']['type'], durationMs, easing: { type: 'preset' as const, preset: 'linear' as const } },
  }
  return { from, to }
}

export function presentationDocument(): VideoDocument {
  return {
    ...createDefaultDocument('Pitch deck'),
    scenes: [
      scene('Opening', '#111827', [text('t1', 80, 80, 'One')], 600),
      scene('Middle', '#1f2937', [text('t2', 80, 80, 'Two')], 600),
      scene('Closing', '#374151', [text('t3', 80, 80, 'Three')], 600),
    ],
  }
}

/** Many elements, each with fade, slide, scale and rotation animations, for the benchmark. */
export function benchmarkScene(count: number): Scene {
  const easing = { type: 'preset' as const, preset: 'ease-in-out' as const }
  const elements: Element[] = []
  for (let i = 0; i < count; i++) {
    const x = (i % 20) * 62
    const y = Math.floor(i / 20) * 70
    const animations: Animation[] = [
      { id: `a${i}o`, property: 'opacity', easing, keyframes: [{ id: 'k1', timeMs: 0, value: 0 }, { id: 'k2', timeMs: 2000, value: 1 }] },
      { id: `a${i}p`, property: 'position', easing, keyframes: [{ id: 'k1', timeMs: 0, value: { x: 0, y: 40 } }, { id: 'k2', timeMs: 3000, value: { x: 20, y: 0 } }] },
      { id: `a${i}s`, property: 'scale', easing, keyframes: [{ id: 'k1', timeMs: 0, value: 0.5 }, { id: 'k2', timeMs: 4000, value: 1 }] },
      { id: `a${i}r`, property: 'rotation', easing, keyframes: [{ id: 'k1', timeMs: 0, value: 0 }, { id: 'k2', timeMs: 5000, value: 360 }] },
      {
        id: `a${i}c`,
        property: 'color',
        colorTarget: 'fill',
        easing,
        keyframes: [{ id: 'k1', timeMs: 0, value: 'current' }, { id: 'k2', timeMs: 5000, value: '#EC4899' }],
      },
    ]
    elements.push(i % 5 === 0 ? { ...text(`t${i}`, x, y, `T${i}`), animations: animations.slice(0, 4) } : rect(`r${i}`, x, y, 50, 50, '#1D4ED8', animations))
  }
  return scene('bench', '#0B1220', elements, 60_000)
}
