// Test-only page: the media and clipboard import wired as the editor shell wires
// it, with the real editor store, the real asset store (the browser's IndexedDB)
// and the canvas stage drawing the imported assets.
import { useCallback, useState } from 'react'
import { createRoot } from 'react-dom/client'
import '../styles.css'
import { CanvasStage } from '../editor/stage/CanvasStage'
import { assetStore, loadAssetPayload } from '../model/assetStore'
import { EditorProvider, useEditorDispatch, useEditorState } from '../model/EditorProvider'
import type { EditorCommand, EditorState } from '../model/types'
import type { Point } from '../shell/import/mediaAssets'
import { useImport } from '../shell/import/useImport'
import { getActiveSceneOf } from '../shell/shellDerived'

export interface ImportProbe {
  state(): Pick<EditorState, 'document' | 'selection'>
  payloadCache(): Record<string, string>
  command(command: EditorCommand): void
  setCurrentTimeMs(ms: number): void
  setStagePointer(point: Point | null): void
  storedPayload(hash: string): Promise<string | null>
}

declare global {
  interface Window {
    importProbe: ImportProbe
  }
}

function ImportHarness() {
  const editorState = useEditorState()
  const dispatch = useEditorDispatch()
  const [payloadCache, setPayloadCache] = useState<Record<string, string>>({})
  const [statusMessage, setStatusMessage] = useState('Ready')
  const [currentTimeMs, setCurrentTimeMs] = useState(0)
  const [stagePointer, setStagePointer] = useState<Point | null>(null)
  const cachePayload = useCallback((hash: string, dataUrl: string) => setPayloadCache((cache) => ({ ...cache, [hash]: dataUrl })), [])
  const { onMediaFileChange } = useImport({ editorState, dispatch, cachePayload, setStatusMessage, currentTimeMs, stagePointer })

  window.importProbe = {
    state: () => ({ document: editorState.document, selection: editorState.selection }),
    payloadCache: () => payloadCache,
    command: (command) => dispatch({ type: 'command', command }),
    setCurrentTimeMs,
    setStagePointer,
    storedPayload: (hash) => loadAssetPayload(assetStore, hash).catch(() => null),
  }

  const scene = getActiveSceneOf(editorState)
  const assets = editorState.document.assets.map((asset) => (payloadCache[asset.hash] ? { ...asset, source: payloadCache[asset.hash] } : asset))
  return (
    <>
      <input data-testid="media-file-input" type="file" accept="image/*,video/*,audio/*,.svg" multiple hidden onChange={onMediaFileChange} />
      <input data-testid="text-field" defaultValue="" />
      <p data-testid="status">{statusMessage}</p>
      <div style={{ position: 'fixed', left: 0, top: 80, width: 1000, height: 600 }}>
        <CanvasStage
          scene={scene}
          assets={assets}
          selectedElementIds={editorState.selection.elementIds}
          currentTimeMs={currentTimeMs}
          canvas={editorState.document.canvas}
          onSelectElement={() => {}}
          onUpdateElement={() => {}}
        />
      </div>
    </>
  )
}

createRoot(document.getElementById('root')!).render(
  <EditorProvider>
    <ImportHarness />
  </EditorProvider>,
)
document.body.dataset.ready = 'true'
