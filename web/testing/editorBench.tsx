// Test-only page: the whole editor (shell, panels, timeline) with a scene of many
// animated elements, its playback frames timed through the shell's frame clock.
// Never referenced by the shipped index.html.
import { useEffect, useState, type ReactNode } from 'react'
import { flushSync } from 'react-dom'
import { createRoot } from 'react-dom/client'
import '../styles.css'
import { EditorProvider, useEditorDispatch } from '../model/EditorProvider'
import { createEditorStateFromDocument } from '../model/editorState'
import { createDefaultDocument } from '../model/factories'
import { ThemeProvider } from '../model/ThemeProvider'
import { EditorShell } from '../shell/EditorShell'
import { PlaybackClockContext, type FrameClock } from '../shell/playback/usePlaybackClock'
import { benchmarkScene } from './stageFixtures'

export interface EditorBenchProbe {
  ready: boolean
  recording: boolean
  frameMs: number[]
  renderMs: number[]
  layoutMs: number[]
}

declare global {
  interface Window {
    __bench: EditorBenchProbe
  }
}

const params = new URLSearchParams(location.search)
const probe: EditorBenchProbe = { ready: false, recording: false, frameMs: [], renderMs: [], layoutMs: [] }
window.__bench = probe

// Each playback frame runs the clock's step, React's render and commit (which
// evaluates the scene) and the effects synchronously, then the style and layout
// that the next paint needs.
const timedClock: FrameClock = {
  now: () => performance.now(),
  requestFrame: (callback) =>
    requestAnimationFrame((timeStamp) => {
      const before = performance.now()
      flushSync(() => callback(timeStamp))
      const rendered = performance.now()
      void document.body.offsetHeight
      const after = performance.now()
      if (!probe.recording) return
      probe.frameMs.push(after - before)
      probe.renderMs.push(rendered - before)
      probe.layoutMs.push(after - rendered)
    }),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
}

function Loader({ children }: { children: ReactNode }) {
  const dispatch = useEditorDispatch()
  const [loaded, setLoaded] = useState(false)
  useEffect(() => {
    const scene = benchmarkScene(Number(params.get('count') ?? 200))
    const document = { ...createDefaultDocument('Benchmark'), scenes: [scene] }
    dispatch({ type: 'load', state: { ...createEditorStateFromDocument(document), selection: { sceneId: scene.id, elementIds: [scene.elements[1].id] } } })
    setLoaded(true)
    probe.ready = true
  }, [dispatch])
  return loaded ? children : null
}

createRoot(document.getElementById('root')!).render(
  <PlaybackClockContext.Provider value={timedClock}>
    <ThemeProvider>
      <EditorProvider>
        <Loader>
          <EditorShell />
        </Loader>
      </EditorProvider>
    </ThemeProvider>
  </PlaybackClockContext.Provider>,
)
