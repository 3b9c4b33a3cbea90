// The export lays each text out once while what its layout reads stays the
// same, however the frames around it change: a long text would otherwise cost
// its whole layout again in every frame of the video.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { createDefaultDocument, createKeyframeAnimation } from '../model/factories'
import { layoutText } from '../model/textLayout'
import type { Scene, TextElement, VideoDocument } from '../model/types'
import { CanvasFrameRenderer } from './frameRenderer'
import { StubOffscreenCanvas, StubPath2D, stubEncoder } from './testing/stubCanvas'

vi.mock('../model/textLayout', async (original) => {
  const actual = await original<typeof import('../model/textLayout')>()
  return { ...actual, layoutText: vi.fn(actual.layoutText) }
})

beforeAll(() => {
  vi.stubGlobal('OffscreenCanvas', StubOffscreenCanvas)
  vi.stubGlobal('Path2D', StubPath2D)
})

afterAll(() => {
  vi.unstubAllGlobals()
})

function text(id: string, content: string): TextElement {
  return {
    id,
    name: id,
    type: 'text',
    text: content,
    font: { family: 'Inter', size: 24, weight: 400, color: '#F8FAFC', align: 'left' },
    transform: { x: 40, y: 40, width: 600, height: 200, rotation: 0 },
    timing: { startMs: 0, durationMs: 1000 },
    // Every frame differs (no frame is the previous one again), while nothing the layout reads changes.
    animations: [
      createKeyframeAnimation('fade', 'opacity', [0, 0], [1000, 1], 'linear'),
      createKeyframeAnimation('slide', 'position', [0, { x: -200, y: 0 }], [1000, { x: 0, y: 0 }], 'linear'),
      createKeyframeAnimation('color', 'color', [0, '#FF0000'], [1000, '#0000FF'], 'linear'),
    ],
    effects: [],
    visible: true,
  }
}

describe('the frame renderer', () => {
  it('lays a text out once in an export whose frames move, fade and colour it', async () => {
    const words = 'the export lays this text out once '.repeat(40)
    const base = createDefaultDocument('Layouts')
    const scene: Scene = { ...base.scenes[0], durationMs: 1000, elements: [text('moving', words)] }
    const document: VideoDocument = { ...base, scenes: [scene] }
    const renderer = new CanvasFrameRenderer({ encoder: stubEncoder })
    await renderer.initialize({ document, assets: new Map(), resolution: { width: 320, height: 180 } })
    const layouts = () => vi.mocked(layoutText).mock.calls.filter(([input]) => input.text === words).length
    for (let frame = 0; frame < 10; frame++) await renderer.renderFrameToBlob({ scene, timeMs: frame * 100, frameIndex: frame })
    expect(layouts()).toBe(1)
    await renderer.dispose()
  })
})
