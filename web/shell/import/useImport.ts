// The editor shell's side of the import: the file input's change handler and the
// window's paste listener, both working with the values of the latest render.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, type ChangeEvent } from 'react'
import type { AssetStore } from '../../model/assetStore'
import type { EditorAction, EditorState } from '../../model/types'
import { handlePasteEvent, importMediaFiles, type ImportEnvironment } from './importFlows'
import type { Point } from './mediaAssets'

export interface ImportOptions {
  editorState: EditorState
  /** The state the store will hold once everything sent is applied (the shell's runner). */
  currentState?: () => EditorState
  /** The shell's sender: false when the store refused the action. */
  dispatch: (action: EditorAction) => boolean | void
  /** Puts one content into the shell's payload cache (hash -> data URL). */
  cachePayload: (hash: string, dataUrl: string) => void
  /** The shell's payload cache. */
  payloadCache?: ReadonlyMap<string, string>
  setStatusMessage: (message: string) => void
  /** The playhead in the active scene. */
  currentTimeMs: number
  stagePointer: Point | null
  assetStore?: AssetStore
}

export interface ImportHandlers {
  /** The change handler of the hidden media file input. */
  onMediaFileChange: (event: ChangeEvent<HTMLInputElement>) => void
  /** Imports files as the picker does (at the stage pointer when it is set). */
  importFiles: (files: readonly File[]) => Promise<void>
}

/** Media and clipboard import for the editor shell; listens for paste while mounted. */
export function useImport(options: ImportOptions): ImportHandlers {
  const latest = useRef(options)
  useLayoutEffect(() => {
    latest.current = options
  })

  const env = useMemo<ImportEnvironment>(
    () => ({
      getEditorState: () => latest.current.editorState,
      getNewestState: () => (latest.current.currentState ?? (() => latest.current.editorState))(),
      dispatch: (action) => latest.current.dispatch(action),
      cachePayload: (hash, dataUrl) => latest.current.cachePayload(hash, dataUrl),
      getCachedPayload: (key) => latest.current.payloadCache?.get(key),
      setStatus: (message) => latest.current.setStatusMessage(message),
      getCurrentTimeMs: () => latest.current.currentTimeMs,
      getStagePointer: () => latest.current.stagePointer,
      get assetStore() {
        return latest.current.assetStore
      },
    }),
    [],
  )

  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => void handlePasteEvent(env, event)
    window.addEventListener('paste', onPaste)
    return () => window.removeEventListener('paste', onPaste)
  }, [env])

  const importFiles = useCallback((files: readonly File[]) => importMediaFiles(env, files, env.getStagePointer()), [env])

  const onMediaFileChange = useCallback(
    (event: ChangeEvent<HTMLInputElement>) => {
      const input = event.currentTarget
      const files = Array.from(input.files ?? [])
      if (files.length === 0) return
      // Emptied afterwards so that choosing the same files again is a change.
      void importFiles(files).finally(() => {
        input.value = ''
      })
    },
    [importFiles],
  )

  return { onMediaFileChange, importFiles }
}
