// Test-only page: the layers panel and the inspector on the real editor store, with
// a small stand-in for the editor shell's handlers. Every callback is recorded on
// window.__panels so browser tests can check what the panels reported.
import { useEffect, useMemo, useState } from 'react'
import { createRoot } from 'react-dom/client'
import '../styles.css'
import { EditorProvider, useEditorDispatch, useEditorState } from '../model/EditorProvider'
import { createEditorStateFromDocument } from '../model/editorState'
import { findElementPath } from '../model/commands'
import { createDefaultDocument } from '../model/factories'
import type { EditorCommand, EditorState, Element, ImageElement, Scene, TextElement } from '../model/types'
import { LayersPanel } from '../editor/layers/LayersPanel'
import { InspectorPanel } from '../editor/inspector/InspectorPanel'
import { group, rect, text } from './stageFixtures'

export interface PanelsProbe {
  calls: { name: string; args: unknown[] }[]
  state: () => EditorState
  dispatch: (command: EditorCommand) => void
  undo: () => void
  redo: () => void
}

declare global {
  interface Window {
    __panels: PanelsProbe
  }
}

const probe: PanelsProbe = {
  calls: [],
  state: () => ({}) as EditorState,
  dispatch: () => {},
  undo: () => {},
  redo: () => {},
}
window.__panels = probe
const record = (name: string, ...args: unknown[]) => probe.calls.push({ name, args: JSON.parse(JSON.stringify(args)) })

function image(id: string): ImageElement {
  return {
    id,
    name: id,
    type: 'image',
    transform: { x: 40, y: 40, width: 320, height: 180, rotation: 0 },
    timing: { startMs: 0, durationMs: 5000 },
    animations: [],
    effects: [],
    visible: true,
    assetId: 'asset_none',
  }
}

/** `?rows=N`: a scene of N top-level rectangles R0, R1, ... instead, for the long list. */
const longListRows = Number(new URLSearchParams(location.search).get('rows') ?? 0)

/** Top-level rows A, B, C, D, a group G (G1, G2), a text T in Helvetica 800 and an image I. */
function fixtureDocument() {
  const headline: TextElement = { ...text('T', 100, 100, 'Hello'), font: { family: 'Helvetica', size: 40, weight: 800, color: '#F8FAFC', align: 'left' } }
  const scene: Scene = {
    id: 'scene1',
    name: 'Intro',
    durationMs: 5000,
    background: { color: '#0B1220' },
    transition: { type: 'slide', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' }, direction: 'up' },
    elements: [
      rect('A', 0, 0, 100, 100),
      rect('B', 0, 0, 100, 100),
      rect('C', 0, 0, 100, 100),
      rect('D', 0, 0, 100, 100),
      group('G', 200, 200, 300, 200, [rect('G1', 0, 0, 50, 50), rect('G2', 60, 0, 50, 50)]),
      headline,
      image('I'),
    ],
  }
  if (longListRows > 0) scene.elements = Array.from({ length: longListRows }, (_, i) => rect(`R${i}`, 0, 0, 10, 10))
  return { ...createDefaultDocument('Panels'), scenes: [scene] }
}

function PanelsHost() {
  const state = useEditorState()
  const [layersCollapsed, setLayersCollapsed] = useState(false)
  const [inspectorCollapsed, setInspectorCollapsed] = useState(false)
  const dispatch = useEditorDispatch()
  probe.state = () => state
  probe.dispatch = (command) => dispatch({ type: 'command', command })
  probe.undo = () => dispatch({ type: 'undo' })
  probe.redo = () => dispatch({ type: 'redo' })

  useEffect(() => {
    if (state.document.name !== 'Panels') {
      const loaded = createEditorStateFromDocument(fixtureDocument())
      dispatch({ type: 'load', state: { ...loaded, selection: { sceneId: 'scene1', elementIds: [] } } })
    }
  }, [state.document.name, dispatch])

  const scene = state.document.scenes.find((item) => item.id === state.selection.sceneId) ?? state.document.scenes[0]
  const sceneId = scene?.id ?? ''
  const selected = useMemo(
    () => state.selection.elementIds.map((id) => (scene ? findElementPath(scene.elements, id) : null)).filter((e): e is Element => e !== null),
    [scene, state.selection.elementIds],
  )
  const command = (value: EditorCommand) => dispatch({ type: 'command', command: value })
  const recorded =
    (name: string) =>
    (...args: unknown[]) =>
      record(name, ...args)

  return (
    <>
      <LayersPanel
        elements={scene?.elements ?? []}
        selectedElementIds={state.selection.elementIds}
        onSelectElement={(id, modifiers) => {
          record('select', id, modifiers)
          const current = state.selection.elementIds
          let elementIds: string[]
          if (id === null) elementIds = []
          else if (modifiers?.shift || modifiers?.meta) elementIds = current.includes(id) ? current.filter((x) => x !== id) : [...current, id]
          else elementIds = [id]
          command({ type: 'selection.set', selection: { sceneId, elementIds } })
        }}
        onAddText={recorded('addText')}
        onAddShape={recorded('addShape')}
        onAddAsset={recorded('addAsset')}
        onAddEllipse={recorded('addEllipse')}
        onRemoveElement={(id) => {
          record('remove', id)
          command({ type: 'element.remove', sceneId, elementId: id })
        }}
        onToggleVisibility={(id) => {
          record('toggleVisibility', id)
          const element = scene && findElementPath(scene.elements, id)
          if (element) command({ type: 'element.replace', sceneId, element: { ...element, visible: !element.visible } })
        }}
        onGroup={recorded('group')}
        onUngroup={recorded('ungroup')}
        onCopy={recorded('copy')}
        onCut={recorded('cut')}
        onPaste={recorded('paste')}
        onDuplicate={recorded('duplicate')}
        hasClipboard={false}
        onCopyAnimations={recorded('copyAnimations')}
        onPasteAnimations={recorded('pasteAnimations')}
        onRenameElement={(id, name) => {
          record('rename', id, name)
          const element = scene && findElementPath(scene.elements, id)
          if (element) command({ type: 'element.replace', sceneId, element: { ...element, name } })
        }}
        onReorderElement={(id, toIndex, parentId) => {
          record('reorder', id, toIndex, parentId)
          command({ type: 'element.reorder', sceneId, elementId: id, toIndex, toParentId: parentId })
        }}
        isCollapsed={layersCollapsed}
        onToggleCollapse={() => {
          record('toggleLayers')
          setLayersCollapsed((value) => !value)
        }}
        isTimelineCollapsed
      />
      <InspectorPanel
        element={selected[0] ?? null}
        selectedElements={selected}
        scene={scene}
        onUpdateElement={(element) => {
          record('updateElement', element)
          command({ type: 'element.replace', sceneId, element })
        }}
        onUpdateScene={(next) => {
          record('updateScene', next)
          command({ type: 'scene.replace', scene: next })
        }}
        isCollapsed={inspectorCollapsed}
        onToggleCollapse={() => {
          record('toggleInspector')
          setInspectorCollapsed((value) => !value)
        }}
        isTimelineCollapsed
      />
    </>
  )
}

createRoot(document.getElementById('root')!).render(
  <EditorProvider>
    <PanelsHost />
  </EditorProvider>,
)
