// Test-only page: mounts one editor component with a fixture document so browser
// tests and the benchmark can drive it. Never referenced by the shipped index.html.
import { useCallback, useEffect, useRef, useState } from 'react'
import { flushSync } from 'react-dom'
import { createRoot } from 'react-dom/client'
import '../styles.css'
import { replaceElementDeep } from '../model/commands'
import { getTemplates } from '../model/templates'
import type { Element, Scene, VideoDocument } from '../model/types'
import { CanvasStage } from '../editor/stage/CanvasStage'
import type { SelectModifiers } from '../editor/stage/stageTypes'
import { PresentationMode } from '../editor/presentation/PresentationMode'
import { benchmarkScene, presentationDocument, stageDocument, transitionScenes, wideTextDocument } from './stageFixtures'
import { evaluateScene } from '../model/sceneEvaluation'
import { TransitionRenderer } from '../editor/transitions/TransitionRenderer'
import { getTransitionState } from '../editor/transitions/transitionState'

export interface StageProbe {
  calls: { name: string; args: unknown[] }[]
  scene: () => Scene
  selection: () => string[]
  exitCount: number
  bench?: { frameMs: number[]; evaluateMs: number[]; renderMs: number[]; layoutMs: number[]; traceMs: number[] }
}

declare global {
  interface Window {
    __probe: StageProbe
  }
}

const params = new URLSearchParams(location.search)
const view = params.get('view') ?? 'stage'
const probe: StageProbe = { calls: [], scene: () => ({}) as Scene, selection: () => [], exitCount: 0 }
window.__probe = probe
const record = (name: string, ...args: unknown[]) => probe.calls.push({ name, args: JSON.parse(JSON.stringify(args)) })

/** Plays the editor shell's part: applies selection requests and element reports to local state. */
function StageHost({ initial, timeMs }: { initial: VideoDocument; timeMs: number }) {
  const [document, setDocument] = useState(initial)
  const [selection, setSelection] = useState<string[]>([])
  const scene = document.scenes[0]
  probe.scene = () => document.scenes[0]
  probe.selection = () => selection

  const onSelectElement = useCallback((id: string | null, modifiers: SelectModifiers) => {
    record('select', id, modifiers)
    setSelection((current) => {
      if (id === null) return []
      if (modifiers.shift || modifiers.meta) return current.includes(id) ? current.filter((x) => x !== id) : [...current, id]
      return [id]
    })
  }, [])

  const onUpdateElement = useCallback((element: Element) => {
    record('update', element)
    setDocument((current) => ({
      ...current,
      scenes: current.scenes.map((item, index) =>
        index === 0 ? { ...item, elements: replaceElementDeep(item.elements, element.id, element) } : item,
      ),
    }))
  }, [])

  return (
    <div style={{ position: 'fixed', left: 0, top: 0, width: 1000, height: 600 }} data-testid="stage-host">
      <CanvasStage
        scene={scene}
        assets={document.assets}
        selectedElementIds={selection}
        currentTimeMs={timeMs}
        canvas={document.canvas}
        scenes={document.scenes}
        activeSceneId={scene?.id ?? null}
        showSceneCards={params.has('cards')}
        onSelectElement={onSelectElement}
        onUpdateElement={onUpdateElement}
        onReflowGroup={(groupId) => record('reflow', groupId)}
        onStagePointerMove={(position) => record('pointer', position)}
        onSelectScene={(sceneId) => record('selectScene', sceneId)}
        onAddScene={() => record('addScene')}
        onToggleSceneCards={() => record('toggleCards')}
      />
    </div>
  )
}

/**
 * Plays a scene on the stage for `seconds`, timing each frame's evaluation and
 * rendering: the React render and commit (which evaluates the scene) plus the
 * style and layout that the next paint needs.
 */
function BenchHost({ count, seconds }: { count: number; seconds: number }) {
  const [scene] = useState(() => benchmarkScene(count))
  const [timeMs, setTimeMs] = useState(0)
  const host = useRef<HTMLDivElement>(null)
  useEffect(() => {
    const frameMs: number[] = []
    const evaluateMs: number[] = []
    const renderMs: number[] = []
    const layoutMs: number[] = []
    const traceMs: number[] = []
    // Times the stage's console trace inside each frame; with `quietTrace` the trace is
    // still built but not handed to the console, which shows what the attached
    // DevTools session's console capture costs.
    const log = console.log
    const quiet = params.has('quietTrace')
    let traceTime = 0
    console.log = (...args: unknown[]) => {
      const before = performance.now()
      if (!quiet) log.apply(console, args)
      traceTime += performance.now() - before
    }
    let start = 0
    let frame = requestAnimationFrame(function tick(now) {
      if (start === 0) start = now
      const sceneTime = (now - start) % scene.durationMs
      traceTime = 0
      const before = performance.now()
      flushSync(() => setTimeMs(sceneTime))
      const rendered = performance.now()
      host.current?.getBoundingClientRect()
      void document.body.offsetHeight
      const after = performance.now()
      frameMs.push(after - before)
      renderMs.push(rendered - before)
      layoutMs.push(after - rendered)
      traceMs.push(traceTime)
      const evaluateStart = performance.now()
      evaluateScene(scene, sceneTime)
      evaluateMs.push(performance.now() - evaluateStart)
      if (now - start < seconds * 1000) frame = requestAnimationFrame(tick)
      else probe.bench = { frameMs, evaluateMs, renderMs, layoutMs, traceMs }
    })
    return () => {
      cancelAnimationFrame(frame)
      console.log = log
    }
  }, [scene, seconds])
  return (
    <div ref={host} style={{ position: 'fixed', left: 0, top: 0, width: 1280, height: 720 }}>
      <CanvasStage
        scene={scene}
        assets={[]}
        selectedElementIds={[]}
        currentTimeMs={timeMs}
        isPlaying
        onSelectElement={() => {}}
        onUpdateElement={() => {}}
      />
    </div>
  )
}

function App() {
  if (view === 'bench') {
    return <BenchHost count={Number(params.get('count') ?? 200)} seconds={Number(params.get('seconds') ?? 4)} />
  }
  if (view === 'presentation') {
    return (
      <PresentationMode
        videoDocument={presentationDocument()}
        assets={[]}
        onExit={() => {
          probe.exitCount += 1
        }}
      />
    )
  }
  if (view === 'transition') {
    const { from, to } = transitionScenes(params.get('type') ?? 'fade', 1000)
    if (params.get('direction')) to.transition.direction = params.get('direction') as never
    const timeMs = Number(params.get('time') ?? 4500)
    const state = getTransitionState([from, to], 0, timeMs)
    return (
      <div style={{ position: 'fixed', left: 0, top: 0, width: 1000, height: 600 }} data-testid="transition-host">
        {state && <TransitionRenderer transitionState={state} assets={[]} fromSceneTimeMs={timeMs} toSceneTimeMs={0} canvas={{ width: 1920, height: 1080 }} />}
      </div>
    )
  }
  if (view === 'template') {
    const template = getTemplates()[Number(params.get('index') ?? 0)]
    const document = template.createDocument({ projectName: template.metadata.name })
    const sceneIndex = Number(params.get('scene') ?? 0)
    return (
      <div style={{ position: 'fixed', inset: 0 }}>
        <StageHost
          initial={{ ...document, scenes: [document.scenes[sceneIndex] ?? document.scenes[0]] }}
          timeMs={Number(params.get('time') ?? 2500)}
        />
      </div>
    )
  }
  if (view === 'wideText') return <StageHost initial={wideTextDocument()} timeMs={0} />
  return <StageHost initial={stageDocument(Number(params.get('extraScenes') ?? 0))} timeMs={Number(params.get('time') ?? 0)} />
}

createRoot(document.getElementById('root')!).render(<App />)
