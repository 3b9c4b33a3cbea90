// Whatever an agent, a project file or a paste hands the editor is either
// refused by the document check or drawn by every view without throwing. A
// seeded walk mutates a document that holds every element kind, effect,
// animation and audio track (a field set to a hostile value, removed, or
// replaced by another part of the document), offers each mutation as an editor
// command, and draws every accepted one with the stage, the layers panel, the
// inspector (each element selected in turn), the timeline and the export's
// frame renderer.
import { act } from 'react'
import { createRoot, type Root } from 'react-dom/client'
import { renderToString } from 'react-dom/server'
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { InspectorPanel } from '../editor/inspector/InspectorPanel'
import { LayersPanel } from '../editor/layers/LayersPanel'
import { CanvasStage } from '../editor/stage/CanvasStage'
import { Timeline } from '../editor/timeline/Timeline'
import { CanvasFrameRenderer } from '../export/frameRenderer'
import { StubOffscreenCanvas, StubPath2D, stubEncoder as encoder } from '../export/testing/stubCanvas'
import { executeCommand } from '../model/commands'
import { fullDocument } from '../model/testing/fullDocument'
import type { AudioTrack, EditorCommand, EditorState, Element, Scene, VideoDocument } from '../model/types'

const SEED = 20_261_217
const MUTATIONS = 2_000
/** Every this many accepted records are also mounted in the page, effects and all. */
const MOUNT_EVERY = 50

/** A small deterministic generator (mulberry32). */
function random(seed: number): () => number {
  let state = seed >>> 0
  return () => {
    state = (state + 0x6d2b79f5) >>> 0
    let t = state
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

type Json = Record<string | number, unknown>

const HOSTILE: readonly unknown[] = [
  undefined,
  null,
  0,
  -1,
  0.5,
  1,
  2,
  3,
  7,
  123,
  -5000,
  1e6,
  30_000_000,
  1e12,
  Infinity,
  -Infinity,
  NaN,
  '',
  'x',
  '#FFF',
  '#12345678',
  'red',
  'current',
  'rgba(1, 2, 3, 0.5)',
  'url(x)',
  'a'.repeat(5_000),
  true,
  false,
  {},
  [],
  [1, 2],
  { x: 3, y: 4 },
  { color: '#000000' },
  { size: 12 },
]

/** All object and list nodes below the root, with their paths. */
function nodesOf(root: unknown): Array<Array<string | number>> {
  const found: Array<Array<string | number>> = []
  const walk = (value: unknown, path: Array<string | number>) => {
    if (typeof value !== 'object' || value === null) return
    found.push(path)
    for (const [key, child] of Object.entries(value)) walk(child, [...path, Array.isArray(value) ? Number(key) : key])
  }
  walk(root, [])
  return found
}

function at(root: unknown, path: ReadonlyArray<string | number>): unknown {
  return path.reduce<unknown>((node, key) => (node as Json)[key], root)
}

interface Mutation {
  path: Array<string | number>
  what: string
}

/** Changes one place of the record in place and says what it did. */
function mutate(record: Json, rng: () => number): Mutation {
  const pick = <T,>(list: readonly T[]): T => list[Math.floor(rng() * list.length)]
  const containers = nodesOf(record)
  const parentPath = pick(containers)
  const parent = at(record, parentPath) as Json
  const keys = Object.keys(parent)
  const kind = rng()
  if (keys.length === 0 || kind < 0.08) {
    // A new entry: a copy of some part of the record, or a hostile value.
    const value = rng() < 0.5 ? structuredClone(at(record, pick(containers))) : pick(HOSTILE)
    if (Array.isArray(parent)) parent.push(value)
    else parent[pick(['extra', 'font', 'fill', 'children', 'effects', 'sides', 'color'])] = value
    return { path: parentPath, what: 'added an entry' }
  }
  const key = Array.isArray(parent) ? Number(pick(keys)) : pick(keys)
  const path = [...parentPath, key]
  if (kind < 0.2) {
    if (Array.isArray(parent)) parent.splice(key as number, 1)
    else delete parent[key]
    return { path, what: 'removed' }
  }
  if (kind < 0.3 && Array.isArray(parent)) {
    // The same entry twice: a repeated id.
    parent.splice(key as number, 0, structuredClone(parent[key as number]))
    return { path, what: 'repeated' }
  }
  if (kind < 0.42) {
    parent[key] = structuredClone(at(record, pick(containers)))
    return { path, what: 'replaced by another part' }
  }
  const current = parent[key]
  if (typeof current === 'number' && rng() < 0.5) {
    parent[key] = pick([0, -current, current * 10, current + 0.5, Math.round(current * 1000), current / 3])
    return { path, what: `number ${String(parent[key])}` }
  }
  const value = structuredClone(pick(HOSTILE))
  parent[key] = value
  return { path, what: `set to ${JSON.stringify(value)?.slice(0, 40)}` }
}

function elementsDeep(elements: readonly Element[]): Element[] {
  return elements.flatMap((element) =>
    element.type === 'group' || element.type === 'frame' ? [element, ...elementsDeep(element.children)] : [element],
  )
}

/** One mutation as the command an agent could send: the whole document, a scene, one element or an audio track. */
function mutatedCommand(document: VideoDocument, rng: () => number): { command: EditorCommand; mutation: Mutation } {
  const roll = rng()
  const scene = document.scenes[Math.floor(rng() * document.scenes.length)]
  const elements = scene ? elementsDeep(scene.elements.filter((e) => e.type !== 'frame')) : []
  if (roll < 0.35 && elements.length > 0) {
    const element = structuredClone(elements[Math.floor(rng() * elements.length)]) as unknown as Json
    const mutation = mutate(element, rng)
    return { command: { type: 'element.replace', sceneId: scene.id, element: element as unknown as Element }, mutation }
  }
  const tracks = document.globalTimeline.audioTracks
  if (roll < 0.45 && tracks.length > 0) {
    const track = structuredClone(tracks[Math.floor(rng() * tracks.length)]) as unknown as Json
    const mutation = mutate(track, rng)
    return { command: { type: 'audioTrack.update', audioTrack: track as unknown as AudioTrack }, mutation }
  }
  if (roll < 0.65 && scene) {
    const copy = structuredClone(scene) as unknown as Json
    const mutation = mutate(copy, rng)
    return { command: { type: 'scene.replace', scene: copy as unknown as Scene }, mutation }
  }
  const copy = structuredClone(document) as unknown as Json
  const mutation = mutate(copy, rng)
  return { command: { type: 'document.replace', document: copy as unknown as VideoDocument }, mutation }
}

// ---------------------------------------------------------------------------
// The views, each on its own root that lives for the whole walk.

const noop = () => {}
const errors: unknown[] = []
const roots: Root[] = []

function mount(): Root {
  const container = document.createElement('div')
  document.body.appendChild(container)
  const root = createRoot(container, { onUncaughtError: (error) => errors.push(error), onCaughtError: (error) => errors.push(error) })
  roots.push(root)
  return root
}


beforeAll(() => {
  vi.stubGlobal('OffscreenCanvas', StubOffscreenCanvas)
  vi.stubGlobal('Path2D', StubPath2D)
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe = noop
      unobserve = noop
      disconnect = noop
    },
  )
  // The stage traces every render.
  vi.spyOn(console, 'log').mockImplementation(noop)
  vi.spyOn(console, 'warn').mockImplementation(noop)
  vi.spyOn(console, 'error').mockImplementation(noop)
})

afterAll(() => {
  act(() => roots.forEach((root) => root.unmount()))
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('every record is refused or drawn', () => {
  it(`${MUTATIONS} seeded mutations of a document of everything`, async () => {
    const rng = random(SEED)
    const page = mount()
    // A view given a record it has drawn before draws the same again.
    const seen = new Set<string>()
    const firstSight = (key: string) => !seen.has(key) && Boolean(seen.add(key))
    const pristine = fullDocument()
    let state: Pick<EditorState, 'document' | 'selection'> = { document: pristine, selection: { sceneId: 'scene-1', elementIds: [] } }
    let accepted = 0

    const draw = async (document: VideoDocument, sceneId: string | null, mounted: boolean) => {
      const scene = document.scenes.find((s) => s.id === sceneId) ?? document.scenes[0] ?? null
      const elements = scene ? elementsDeep(scene.elements) : []
      const active = elements.length > 0 ? elements[Math.floor(rng() * elements.length)] : null
      const timeMs = scene ? rng() * scene.durationMs * 1.2 : 0
      const isPlaying = rng() < 0.3
      const views = [
        <CanvasStage
          key="stage"
          scene={scene}
          assets={document.assets}
          selectedElementIds={active ? [active.id] : []}
          currentTimeMs={timeMs}
          isPlaying={isPlaying}
          scenes={document.scenes}
          activeSceneId={scene?.id ?? null}
          canvas={document.canvas}
          showSceneCards={rng() < 0.2}
          onSelectElement={noop}
          onUpdateElement={noop}
        />,
        <LayersPanel
          key="layers"
          elements={scene?.elements ?? []}
          selectedElementIds={active ? [active.id] : []}
          onSelectElement={noop}
          onAddText={noop}
          onAddShape={noop}
          onAddAsset={noop}
          onRemoveElement={noop}
        />,
        <Timeline
          key="timeline"
          scenes={document.scenes}
          activeScene={scene}
          currentTimeMs={timeMs}
          isPlaying={isPlaying}
          activeElement={active}
          timelineMode={rng() < 0.5 ? 'global' : 'layer'}
          markers={document.globalTimeline.markers}
          selectedAnimationId={active?.animations[0]?.id ?? null}
          audioTracks={document.globalTimeline.audioTracks}
          audioDurations={{ asset_aud: 5_000 }}
          audioWaveforms={{ asset_aud: [0.1, 0.5, 1, 0.3] }}
          zoomLevel={[50, 100, 250, 600][Math.floor(rng() * 4)]}
          onTogglePlay={noop}
          onScrub={noop}
          onUpdateElementTiming={noop}
        />,
      ]
      const inspect = (element: Element | null) => (
        <InspectorPanel
          key={element?.id ?? 'scene'}
          element={element}
          selectedElements={element ? [element] : []}
          scene={scene}
          onUpdateElement={noop}
          onUpdateScene={noop}
        />
      )
      // The inspector with each element selected in turn, and with none (the scene view).
      const inspectors = [null, ...elements]
        .filter((element) => firstSight(`inspector:${JSON.stringify(element ?? scene)}`))
        .map(inspect)
      // Every render function runs for each accepted record; mounted in the page
      // (with effects, layout and event wiring) for a share of them.
      const sceneKey = JSON.stringify([scene, document.assets])
      const timelineKey = JSON.stringify([document.scenes, document.globalTimeline, active?.id])
      const keys = [sceneKey, JSON.stringify(scene?.elements), timelineKey]
      renderToString(<>{[...views.filter((_, i) => firstSight(`${i}:${keys[i]}`)), ...inspectors]}</>)
      if (mounted) act(() => page.render(<>{[...views, inspect(active)]}</>))
      const renderer = new CanvasFrameRenderer({ encoder, forceBlurFallback: true })
      await renderer.initialize({ document, assets: new Map(), resolution: { width: 160, height: 90 } })
      for (const each of document.scenes) {
        await renderer.renderFrameToBlob({ scene: each, timeMs: rng() * each.durationMs, frameIndex: 0 })
      }
      if (document.scenes.length > 1) {
        const [from, to] = document.scenes
        await renderer.renderTransitionFrameToBlob({
          fromScene: from,
          toScene: to,
          fromTimeMs: from.durationMs,
          toTimeMs: 0,
          progress: rng(),
          transitionType: to.transition.type,
          slideDirection: to.transition.direction,
          frameIndex: 0,
        })
      }
      await renderer.dispose()
    }

    await draw(state.document, 'scene-1', true)
    expect(errors).toEqual([])

    for (let i = 0; i < MUTATIONS; i += 1) {
      // Every so often start again from the whole document, so mutations do not only pile up.
      if (i % 100 === 0) state = { document: pristine, selection: state.selection }
      const { command, mutation } = mutatedCommand(state.document, rng)
      let next: Pick<EditorState, 'document' | 'selection'>
      try {
        next = executeCommand(state, command)
      } catch {
        continue
      }
      accepted += 1
      const sceneId = command.type === 'scene.replace' ? command.scene.id : command.type === 'element.replace' ? command.sceneId : null
      try {
        await draw(next.document, sceneId, accepted % MOUNT_EVERY === 0)
      } catch (error) {
        errors.push(error)
      }
      if (errors.length > 0) {
        throw new Error(`Mutation ${i} (${command.type}, ${mutation.path.join('.')} ${mutation.what}) was accepted but not drawn: ${String(errors[0])}`)
      }
      state = next
    }
    // The walk must reach the views often enough to mean something.
    expect(accepted).toBeGreaterThan(MUTATIONS / 10)
  }, 180_000)
})
