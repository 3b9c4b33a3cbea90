// The texts at the validator's maxima that once froze the editor or the
// export, for the extremes page: each is added to the stage as an agent adds
// it, and exported a frame at a time and ten frames at once. Timed where it
// runs; the extremes steps print them with the other figures.
import { flushSync } from 'react-dom'
import { CanvasFrameRenderer } from '../export/frameRenderer'
import { mainThreadEncoder } from '../export/pngEncoder'
import { createDefaultDocument } from '../model/factories'
import { createKeyframeAnimation } from '../model/factories'
import type { EditorCommand, Scene, TextElement, VideoDocument } from '../model/types'
import { SCENE_DURATION_MS, TEXT_LENGTH } from '../model/validation'

/** "a", blanks and ")": no break between the blanks and the bracket, so one piece of the whole length. */
export const BLANK_TEXT = `a${' '.repeat(TEXT_LENGTH - 2)})`
/** One line of 4,000 words. */
export const WORDS_TEXT = 'ab '.repeat(4_000)

export const EXTREME_TEXTS = { blanks: BLANK_TEXT, words: WORDS_TEXT } as const
export type ExtremeText = keyof typeof EXTREME_TEXTS

/**
 * A text element in the widest box, fading in over its first second so that
 * every frame of it differs while its text stays; shown for `durationMs`.
 */
export function extremeTextElement(kind: ExtremeText, durationMs: number): TextElement {
  return {
    id: `el-text-${kind}`,
    name: `Text ${kind}`,
    type: 'text',
    text: EXTREME_TEXTS[kind],
    font: { family: 'Inter', size: 16, weight: 400, color: '#F8FAFC', align: 'left' },
    transform: { x: 0, y: 200, width: 100_000, height: 200, rotation: 0 },
    timing: { startMs: 0, durationMs },
    animations: [createKeyframeAnimation('fade', 'opacity', [0, 0.2], [1000, 1], 'linear')],
    effects: [],
    visible: true,
  }
}

function textDocument(kind: ExtremeText): VideoDocument {
  const document = createDefaultDocument('Extreme text')
  const scene: Scene = { ...document.scenes[0], durationMs: 1000, elements: [extremeTextElement(kind, 1000)] }
  return { ...document, scenes: [scene] }
}

/**
 * Until the page has drawn its next frame. An animation frame's callbacks run
 * before that frame's style, layout and paint; the task after them runs after.
 */
export function pagePainted(): Promise<void> {
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)))
}

/**
 * Until the page has drawn its next frame and then had nothing left to do: what
 * the steps before left behind (their effects, the engine's clean-up of their
 * garbage in the page's spare time) is not the next step's. Waits at most half
 * a second for the spare time, as a page kept busy never has any.
 */
export async function pageSettled(): Promise<void> {
  await pagePainted()
  await new Promise<void>((done) => requestIdleCallback(() => done(), { timeout: 500 }))
}

export interface ExtremeTextProbe {
  /** Until the page has drawn its next frame. */
  painted(): Promise<void>
  /** Until the page has drawn its next frame and had nothing left to do. */
  settled(): Promise<void>
  /** Adds the text to the scene as an agent's "element.add" does and draws what follows; ms. */
  add(kind: ExtremeText): number
  /** Exports `frames` frames of a scene holding only the text (drawn and encoded, after set-up); ms. */
  exportFrames(kind: ExtremeText, frames: number): Promise<{ ms: number; bytes: number }>
}

export function extremeTextProbe(sceneId: () => string, run: (command: EditorCommand) => void): ExtremeTextProbe {
  return {
    painted: pagePainted,
    settled: pageSettled,
    add(kind) {
      const before = performance.now()
      // Shown all through the longest scene, wherever the playhead stands.
      flushSync(() => run({ type: 'element.add', sceneId: sceneId(), element: extremeTextElement(kind, SCENE_DURATION_MS.max) }))
      // The style and layout that the next paint needs.
      void document.body.offsetHeight
      return performance.now() - before
    },
    async exportFrames(kind, frames) {
      const document = textDocument(kind)
      const renderer = new CanvasFrameRenderer({ encoder: mainThreadEncoder })
      await renderer.initialize({ document, assets: new Map(), resolution: { width: 1280, height: 720 } })
      // What the page has still to draw (the editor's last change, a stage drawn
      // again for a font that loaded) is not the export's.
      await pageSettled()
      try {
        const before = performance.now(); performance.mark('exp-start')
        let bytes = 0
        for (let frame = 0; frame < frames; frame++) {
          const blob = await renderer.renderFrameToBlob({ scene: document.scenes[0], timeMs: (frame * 1000) / frames, frameIndex: frame })
          bytes += blob.size
        }
        performance.measure('exp', 'exp-start'); return { ms: performance.now() - before, bytes }
      } finally {
        await renderer.dispose()
      }
    },
  }
}

declare global {
  interface Window {
    __extremesText: ExtremeTextProbe
  }
}
