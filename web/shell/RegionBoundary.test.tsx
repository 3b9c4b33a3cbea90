// A region of the shell that throws shows a short message in its place; the
// title bar, Save, undo and the other regions keep working, and the region
// draws again once the editor state moves on.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { useEffect, useState, type ReactNode } from 'react'
import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import type { HostBridge } from '../host'
import { EditorProvider, useEditorDispatch } from '../model/EditorProvider'
import { createEditorStateFromDocument } from '../model/editorState'
import { createDefaultDocument } from '../model/factories'
import { ThemeProvider } from '../model/ThemeProvider'
import { rect, scene } from '../testing/stageFixtures'
import { EditorShell } from './EditorShell'

// The inspector fails on one element, as a view could on a record it cannot draw.
vi.mock('../editor/inspector/InspectorPanel', async (importOriginal) => {
  const real = await importOriginal<typeof import('../editor/inspector/InspectorPanel')>()
  return {
    ...real,
    InspectorPanel: (props: Parameters<typeof real.InspectorPanel>[0]) => {
      if (props.element?.name === 'Boom') throw new Error('cannot draw Boom')
      return <real.InspectorPanel {...props} />
    },
  }
})

const written: string[] = []

beforeEach(() => {
  written.length = 0
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
  const host: HostBridge = {
    invoke: async (command, args) => {
      if (command === 'plugin:dialog|save') return '/home/user/boom.vln'
      if (command === 'plugin:fs|write_text_file') written.push(new TextDecoder().decode(args as Uint8Array))
      if (command === 'check_ffmpeg') return { available: false, version: null, path: null, error: 'not here' }
      return null
    },
    listen: async () => () => {},
  }
  window.__vorlaneHost = host
})

afterEach(() => {
  cleanup()
  delete window.__vorlaneHost
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

function Loader({ children }: { children: ReactNode }) {
  const dispatch = useEditorDispatch()
  const [loaded, setLoaded] = useState(false)
  useEffect(() => {
    const document = { ...createDefaultDocument('Boom Project'), scenes: [scene('s1', '#0B1220', [rect('calm', 0, 0, 50, 50), { ...rect('boom', 60, 0, 50, 50), name: 'Boom' }])] }
    dispatch({ type: 'load', state: { ...createEditorStateFromDocument(document), selection: { sceneId: 's1', elementIds: ['boom'] } } })
    setLoaded(true)
  }, [dispatch])
  return loaded ? children : null
}

const failedRegions = () => screen.queryAllByTestId('region-failed').map((node) => node.getAttribute('data-region'))
const layerNames = () => [...screen.getByTestId('layer-tree').querySelectorAll('[data-layer-name]')].map((node) => node.textContent)

it('keeps the title bar, Save, undo and the other regions working while one region fails', async () => {
  render(
    <ThemeProvider>
      <EditorProvider>
        <Loader>
          <EditorShell />
        </Loader>
      </EditorProvider>
    </ThemeProvider>,
  )
  await screen.findByTestId('layer-tree')
  expect(failedRegions()).toEqual(['Inspector'])
  expect(screen.getByRole('alert').textContent).toContain('Inspector could not be shown')
  expect(screen.getByTestId('project-name').textContent).toBe('Boom Project')
  expect(layerNames()).toEqual(['calm', 'Boom'])

  // An edit: the failing element goes, and the inspector draws again.
  act(() => {
    fireEvent.keyDown(window, { key: 'Delete' })
  })
  await waitFor(() => expect(layerNames()).toEqual(['calm']))
  expect(failedRegions()).toEqual([])

  // Undo brings it back, selected, and the region fails again without taking anything down.
  act(() => {
    fireEvent.keyDown(window, { key: 'z', ctrlKey: true })
  })
  await waitFor(() => expect(layerNames()).toEqual(['calm', 'Boom']))
  expect(failedRegions()).toEqual(['Inspector'])

  // Save from the title bar writes the whole project.
  fireEvent.click(screen.getByRole('button', { name: 'Save' }))
  await waitFor(() => expect(screen.getByTestId('status-line').textContent).toBe('Saved to boom'))
  const saved = JSON.parse(written.at(-1)!)
  expect(saved.document.scenes[0].elements.map((element: { name: string }) => element.name)).toEqual(['calm', 'Boom'])
})
