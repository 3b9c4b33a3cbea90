// Test-only page: the whole editor (stage, layers panel, inspector, timeline,
// playback) holding the document at the validator's maxima, with each step
// timed where it runs: loading it into every view, selecting, playing and one
// export frame. Never referenced by the shipped index.html.
import { useEffect, type Dispatch } from 'react'
import { flushSync } from 'react-dom'
import { createRoot } from 'react-dom/client'
import '../styles.css'
import { CanvasFrameRenderer } from '../export/frameRenderer'
import { mainThreadEncoder } from '../export/pngEncoder'
import { EditorProvider, useEditorDispatch, useEditorState } from '../model/EditorProvider'
import { createEditorStateFromDocument } from '../model/editorState'
import { ThemeProvider } from '../model/ThemeProvider'
import type { EditorAction, EditorState } from '../model/types'
import { EditorShell } from '../shell/EditorShell'
import { PlaybackClockContext, type FrameClock } from '../shell/playback/usePlaybackClock'
import { extremesFixture, type ExtremesPart } from './extremesFixture'
import { extremeTextProbe } from './extremesText'

export interface ExtremesProbe {
  ready: boolean
  /** Groups around the deepest element. */
  depth: number
  /** Builds the fixture (its document check included); ms. */
  buildMs: number
  /** Installs the fixture in the editor and draws every view at once, with `elementId` selected; ms. */
  load(elementId: string): number
  /** Selects one element (or none) and draws what follows from it; ms. */
  select(elementId: string | null): number
  /** Playback frames recorded while `recording` is set: the clock's step, React and layout; ms each. */
  recording: boolean
  frameMs: number[]
  /** Clicks the first element the selector finds (with that text, when given) and draws what follows; ms. */
  click(selector: string, text?: string): number
  /** What the editor now holds of the longest scene. */
  held(): { sceneDurationMs: number; timings: Record<string, { startMs: number; durationMs: number }>; keyframeSpan: [number, number] }
  /** One export frame of the longest scene at `timeMs`, drawn and encoded; its ms and PNG size in bytes. */
  exportFrame(timeMs: number): Promise<{ ms: number; bytes: number }>
}

declare global {
  interface Window {
    __extremes: ExtremesProbe
  }
}

const built = performance.now()
const fixture = extremesFixture((new URLSearchParams(location.search).get('omit') ?? '').split(',').filter(Boolean) as ExtremesPart[])
let dispatch: Dispatch<EditorAction> | null = null
let latest: EditorState | null = null

const timed = (work: () => void): number => {
  const before = performance.now()
  flushSync(work)
  // The style and layout that the next paint needs.
  void document.body.offsetHeight
  return performance.now() - before
}

const probe: ExtremesProbe = {
  ready: false,
  depth: fixture.depth,
  buildMs: performance.now() - built,
  load: (elementId) =>
    timed(() => {
      const state = createEditorStateFromDocument(fixture.document)
      dispatch!({ type: 'load', state: { ...state, selection: { sceneId: fixture.document.scenes[0].id, elementIds: [elementId] } } })
    }),
  select: (elementId) =>
    timed(() => {
      dispatch!({ type: 'command', command: { type: 'selection.set', selection: { sceneId: fixture.document.scenes[0].id, elementIds: elementId ? [elementId] : [] } } })
    }),
  click: (selector, text) =>
    timed(() => {
      const target = [...document.querySelectorAll<HTMLElement>(selector)].find((found) => text === undefined || found.textContent?.trim() === text)
      if (!target) throw new Error(`nothing to click at ${selector}`)
      target.click()
    }),
  held() {
    const scene = latest!.document.scenes[0]
    const timings: Record<string, { startMs: number; durationMs: number }> = {}
    for (const element of scene.elements) timings[element.id] = element.timing
    const times = scene.elements.find((element) => element.id === 'el-keyframes')!.animations[0].keyframes.map((keyframe) => keyframe.timeMs)
    let first = Infinity
    let last = -Infinity
    for (const t of times) {
      first = Math.min(first, t)
      last = Math.max(last, t)
    }
    return { sceneDurationMs: scene.durationMs, timings, keyframeSpan: [first, last] }
  },
  recording: false,
  frameMs: [],
  async exportFrame(timeMs) {
    const renderer = new CanvasFrameRenderer({ encoder: mainThreadEncoder })
    await renderer.initialize({ document: fixture.document, assets: new Map(), resolution: { width: 1280, height: 720 } })
    try {
      const before = performance.now()
      const blob = await renderer.renderFrameToBlob({ scene: fixture.document.scenes[0], timeMs, frameIndex: 0 })
      return { ms: performance.now() - before, bytes: blob.size }
    } finally {
      await renderer.dispose()
    }
  },
}
window.__extremes = probe
window.__extremesText = extremeTextProbe(
  () => fixture.document.scenes[0].id,
  (command) => dispatch!({ type: 'command', command }),
)

const timedClock: FrameClock = {
  now: () => performance.now(),
  requestFrame: (callback) =>
    requestAnimationFrame((timeStamp) => {
      const ms = timed(() => callback(timeStamp))
      if (probe.recording) probe.frameMs.push(ms)
    }),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
}

function DispatchProbe() {
  const editorDispatch = useEditorDispatch()
  const state = useEditorState()
  useEffect(() => {
    latest = state
  }, [state])
  useEffect(() => {
    dispatch = editorDispatch
    probe.ready = true
  }, [editorDispatch])
  return null
}

createRoot(document.getElementById('root')!).render(
  <PlaybackClockContext.Provider value={timedClock}>
    <ThemeProvider>
      <EditorProvider>
        <DispatchProbe />
        <EditorShell />
      </EditorProvider>
    </ThemeProvider>
  </PlaybackClockContext.Provider>,
)
