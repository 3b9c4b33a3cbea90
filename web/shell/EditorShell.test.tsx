// Playback redraws the shell on every frame; the panels that show no time must
// skip those redraws (the layers panel of a large scene costs more than the
// stage). The panels are counted through wrappers around the real ones.
import { act, fireEvent, render, screen } from '@testing-library/react'
import { useEffect, useState, type ReactNode } from 'react'
import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { EditorProvider, useEditorDispatch } from '../model/EditorProvider'
import { createEditorStateFromDocument } from '../model/editorState'
import { createDefaultDocument } from '../model/factories'
import { createPresetAnimation } from '../model/presets'
import { ThemeProvider } from '../model/ThemeProvider'
import { ManualClock } from '../testing/manualClock'
import { rect, scene } from '../testing/stageFixtures'
import { EditorShell } from './EditorShell'
import { PlaybackClockContext } from './playback/usePlaybackClock'

const renders = vi.hoisted(() => ({ layers: 0, inspector: 0, timeline: 0 }))

vi.mock('../editor/layers/LayersPanel', async (importOriginal) => {
  const real = await importOriginal<typeof import('../editor/layers/LayersPanel')>()
  return {
    ...real,
    LayersPanel: (props: Parameters<typeof real.LayersPanel>[0]) => {
      renders.layers += 1
      return <real.LayersPanel {...props} />
    },
  }
})
vi.mock('../editor/inspector/InspectorPanel', async (importOriginal) => {
  const real = await importOriginal<typeof import('../editor/inspector/InspectorPanel')>()
  return {
    ...real,
    InspectorPanel: (props: Parameters<typeof real.InspectorPanel>[0]) => {
      renders.inspector += 1
      return <real.InspectorPanel {...props} />
    },
  }
})
vi.mock('../editor/timeline/Timeline', async (importOriginal) => {
  const real = await importOriginal<typeof import('../editor/timeline/Timeline')>()
  return {
    ...real,
    Timeline: (props: Parameters<typeof real.Timeline>[0]) => {
      renders.timeline += 1
      return <real.Timeline {...props} />
    },
  }
})

const elements = Array.from({ length: 12 }, (_, index) => rect(`box-${index}`, 40 * index, 40, 100, 60, '#1D4ED8', [createPresetAnimation('fade')]))
const playScene = scene('play', '#0B1220', elements, 10_000)

function Loader({ children }: { children: ReactNode }) {
  const dispatch = useEditorDispatch()
  const [loaded, setLoaded] = useState(false)
  useEffect(() => {
    const document = { ...createDefaultDocument('Playback'), scenes: [playScene] }
    dispatch({ type: 'load', state: { ...createEditorStateFromDocument(document), selection: { sceneId: 'play', elementIds: ['box-1'] } } })
    setLoaded(true)
  }, [dispatch])
  return loaded ? children : null
}

beforeEach(() => {
  // The stage traces its renders on the console.
  vi.spyOn(console, 'log').mockImplementation(() => {})
})

afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

it('plays without redrawing the layers panel or the inspector, while the timeline follows the playhead', async () => {
  const clock = new ManualClock()
  render(
    <PlaybackClockContext.Provider value={clock}>
      <ThemeProvider>
        <EditorProvider>
          <Loader>
            <EditorShell />
          </Loader>
        </EditorProvider>
      </ThemeProvider>
    </PlaybackClockContext.Provider>,
  )
  await screen.findByTestId('layer-tree')
  const readout = () => screen.getByTestId('time-readout').textContent

  act(() => {
    fireEvent.keyDown(window, { key: ' ', code: 'Space' })
  })
  const before = { ...renders }
  const startText = readout()
  for (let i = 0; i < 5; i += 1) act(() => clock.frame(40))

  expect(readout()).not.toBe(startText)
  expect(renders.timeline - before.timeline).toBeGreaterThanOrEqual(5)
  expect({ layers: renders.layers - before.layers, inspector: renders.inspector - before.inspector }).toEqual({ layers: 0, inspector: 0 })
})
