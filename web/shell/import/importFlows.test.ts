// The flows' failure paths with a recording environment; the main paths run in
// Chromium (tests/browser/import.test.ts).
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AssetStore } from '../../model/assetStore'
import { applyCommandToState } from '../../model/editorState'
import { documentWith, scene, stateOf } from '../../model/testing/fixtures'
import type { EditorCommand, EditorState } from '../../model/types'
import { handlePasteEvent, importMediaFiles, type ImportEnvironment } from './importFlows'

function recorder(initial: EditorState) {
  let state = initial
  const commands: EditorCommand[] = []
  const statuses: string[] = []
  const cached: string[] = []
  const env: ImportEnvironment = {
    getEditorState: () => state,
    dispatch: (action) => {
      if (action.type !== 'command') return
      commands.push(action.command)
      state = applyCommandToState(state, action.command)
    },
    cachePayload: (hash) => cached.push(hash),
    setStatus: (message) => statuses.push(message),
    getCurrentTimeMs: () => 0,
    getStagePointer: () => null,
    assetStore: new AssetStore(),
  }
  return { env, commands, statuses, cached }
}

const wav = (name: string) => new File([new Uint8Array([82, 73, 70, 70, name.length])], name, { type: 'audio/wav' })

describe('import failures', () => {
  beforeEach(() => {
    vi.stubGlobal('indexedDB', new IDBFactory())
    vi.stubGlobal('IDBKeyRange', IDBKeyRange)
    vi.spyOn(console, 'error').mockImplementation(() => {})
  })
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  it('imports nothing and says nothing without a scene', async () => {
    const { env, commands, statuses } = recorder(stateOf(documentWith([])))
    await importMediaFiles(env, [wav('a.wav')], null)
    const paste = new Event('paste') as ClipboardEvent
    Object.defineProperty(paste, 'clipboardData', { value: { files: [wav('b.wav')], items: [], getData: () => '' } })
    expect(handlePasteEvent(env, paste)).toBeNull()
    expect([commands, statuses]).toEqual([[], []])
  })

  it('reports an unreadable file by name and goes on with the next', async () => {
    const { env, commands, statuses } = recorder(stateOf(documentWith([scene('s1', [])])))
    const broken = wav('broken.wav')
    vi.spyOn(broken, 'arrayBuffer').mockRejectedValue(new Error('gone'))
    await importMediaFiles(env, [broken, wav('ok.wav')], null)
    expect(statuses).toEqual(['Error importing file: broken.wav', 'Added audio track: ok.wav'])
    expect(commands.map((command) => command.type)).toEqual(['asset.add', 'audioTrack.add'])
    expect(console.error).toHaveBeenCalledWith('Failed to import asset:', expect.objectContaining({ message: 'gone' }))
  })

  it('adds nothing for a file the store refuses, also when its asset exists', async () => {
    const { env, commands, statuses, cached } = recorder(stateOf(documentWith([scene('s1', [])])))
    await importMediaFiles(env, [wav('first.wav')], null)
    const refusing = Object.assign(new AssetStore(), { write: () => Promise.reject(new Error('Failed to write to IndexedDB: QuotaExceededError')) })
    await importMediaFiles({ ...env, assetStore: refusing }, [wav('first.wav'), wav('other.wav')], null)
    expect(statuses).toEqual(['Added audio track: first.wav', 'Error: File too large to store locally', 'Error: File too large to store locally'])
    expect(commands.map((command) => command.type)).toEqual(['asset.add', 'audioTrack.add'])
    expect(cached).toHaveLength(1)
  })
})
