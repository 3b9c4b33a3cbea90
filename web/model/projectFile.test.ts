import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { applyCommandToState, createEditorState, undoEditorState } from './editorState'
import { loadProject, parseProjectFile, saveProject, serializeProject, toProjectFile } from './projectFile'
import { TextFileStore, decodeFileText, type TextFileAccess } from './textFileStore'
import type { EditorState } from './types'

const GOLDEN = resolve(import.meta.dirname, '../../tests/fixtures/default-project.vln')
const GOLDEN_NAME = 'Präsentation – 日本語 ✓ 🎬'

/** A store over an in-memory map, recording writes. */
function memoryStore(files: Record<string, string> = {}): TextFileAccess & { files: Record<string, string>; writes: number } {
  return {
    files,
    writes: 0,
    async read(path) {
      if (!(path in this.files)) throw new Error(`Failed to read file at ${path}: not found`)
      return this.files[path]
    },
    async write(path, text) {
      this.writes += 1
      this.files[path] = text
    },
  }
}

describe('golden project file', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: new Date('2025-03-04T05:06:07.089Z'), toFake: ['Date'] })
    vi.spyOn(Math, 'random').mockReturnValue(0.6180339887)
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  /** A fresh module graph, so identifiers count from 1 as in a new run. */
  async function freshModel() {
    vi.resetModules()
    const factories = await import('./factories')
    const editorState = await import('./editorState')
    const projectFile = await import('./projectFile')
    return { ...factories, ...editorState, ...projectFile }
  }

  it('writes the default document byte for byte and reads it back to the same bytes', async () => {
    const model = await freshModel()
    const state = model.createEditorStateFromDocument(model.createDefaultDocument(GOLDEN_NAME))
    const text = model.serializeProject(state)
    const golden = readFileSync(GOLDEN)
    expect(Buffer.from(text, 'utf8').equals(golden)).toBe(true)

    const reparsed = model.parseProjectFile(golden.toString('utf8'))
    expect(reparsed.document.name).toBe(GOLDEN_NAME)
    const again = model.serializeProject(model.createEditorStateFromDocument(reparsed.document, reparsed.eventLog))
    expect(Buffer.from(again, 'utf8').equals(golden)).toBe(true)
  })
})

describe('project file text', () => {
  it('puts the keys in order, indents by two spaces, and leaves out absent fields', () => {
    const state = createEditorState()
    const text = serializeProject(state)
    expect(Object.keys(JSON.parse(text))).toEqual(['version', 'document', 'eventLog', 'savedAt'])
    expect(text.startsWith('{\n  "version": 0,\n  "document": {\n    "version": 0,')).toBe(true)
    expect(text.endsWith('}')).toBe(true)
    expect(text).toContain('"eventLog": [],')
    expect(text).toContain('"stroke": null')
    expect(text).not.toContain('"direction"')
    expect(text).not.toContain('undefined')
  })

  it('writes non-finite numbers as null and keeps the undo lists and selection out', () => {
    let state = applyCommandToState(createEditorState(), { type: 'document.rename', name: 'A' })
    state = undoEditorState(state)
    state = { ...state, document: { ...state.document, canvas: { width: Infinity, height: 1080 } } }
    const file = JSON.parse(serializeProject(state))
    expect(file.document.canvas.width).toBeNull()
    expect(file.eventLog).toHaveLength(2)
    expect(Object.keys(file)).not.toContain('history')
    expect(Object.keys(file)).not.toContain('selection')
  })

  it('differs only in savedAt between two saves of one state', () => {
    vi.useFakeTimers({ now: new Date('2025-01-01T00:00:00.000Z'), toFake: ['Date'] })
    try {
      const state = createEditorState()
      const first = serializeProject(state)
      vi.setSystemTime(new Date('2025-01-01T00:00:05.000Z'))
      const second = serializeProject(state)
      expect(first).not.toBe(second)
      expect(first.replace(/"savedAt": "[^"]*"/, '')).toBe(second.replace(/"savedAt": "[^"]*"/, ''))
      expect(toProjectFile(state).savedAt).toBe('2025-01-01T00:00:05.000Z')
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('opening a project', () => {
  const sound = () => JSON.parse(serializeProject(createEditorState()))

  function withElement(change: (element: Record<string, unknown>) => void) {
    const file = sound()
    change(file.document.scenes[0].elements[0])
    return JSON.stringify(file)
  }

  it.each<[string, string]>([
    ['null', 'null'],
    ['false', 'false'],
    ['an array', '[]'],
    ['version 1', JSON.stringify({ ...sound(), version: 1 })],
    ['version "0"', JSON.stringify({ ...sound(), version: '0' })],
    ['no document', JSON.stringify({ version: 0 })],
    ['a null document', JSON.stringify({ version: 0, document: null })],
    ['an empty document', JSON.stringify({ version: 0, document: {} })],
    ['a document without scenes', JSON.stringify({ ...sound(), document: { ...sound().document, scenes: undefined } })],
    ['an element without timing', withElement((e) => delete e.timing)],
    ['an element without transform', withElement((e) => delete e.transform)],
    ['a non-finite number written as null', withElement((e) => ((e.transform as Record<string, unknown>).x = null))],
    ['a group without children', withElement((e) => (e.type = 'group'))],
    ['an eventLog that is not a list', JSON.stringify({ ...sound(), eventLog: { type: 'x' } })],
  ])('refuses %s with "Invalid project file" and changes nothing', async (_, text) => {
    const store = memoryStore({ '/p.vln': text })
    const before: EditorState = createEditorState()
    let current = before
    await expect(
      loadProject(store, '/p.vln').then((loaded) => {
        current = loaded
      }),
    ).rejects.toThrow(/^Invalid project file/)
    expect(current).toBe(before)
    expect(store.writes).toBe(0)
  })

  it('names the field at fault', async () => {
    const text = withElement((e) => (e.fill = 123))
    await expect(loadProject(memoryStore({ '/p.vln': text }), '/p.vln')).rejects.toThrow(
      new Error('Invalid project file: document.scenes[0].elements[0].fill: expected a string'),
    )
  })

  it('keeps the JSON reader’s own message for a syntax error', async () => {
    const text = '{"version": 0, "document": {'
    let expected = ''
    try {
      JSON.parse(text)
    } catch (error) {
      expected = (error as Error).message
    }
    await expect(loadProject(memoryStore({ '/p.vln': text }), '/p.vln')).rejects.toThrow(expected)
    expect(expected).not.toBe('Invalid project file')
  })

  it('opens with the file’s log, an empty log without one, and empty undo lists', async () => {
    const saved = applyCommandToState(createEditorState(), { type: 'document.rename', name: 'Saved' })
    const store = memoryStore()
    await saveProject(store, '/a.vln', saved)
    const opened = await loadProject(store, '/a.vln')
    expect(opened.document).toEqual(saved.document)
    expect(opened.eventLog).toEqual(saved.eventLog)
    expect([opened.history, opened.future]).toEqual([[], []])
    expect(opened.selection).toEqual({ sceneId: saved.document.scenes[0].id, elementIds: [saved.document.scenes[0].elements[0].id] })

    const bare = sound()
    delete bare.eventLog
    delete bare.savedAt
    store.files['/b.vln'] = JSON.stringify(bare)
    expect((await loadProject(store, '/b.vln')).eventLog).toEqual([])
    store.files['/c.vln'] = JSON.stringify({ ...bare, eventLog: null })
    expect((await loadProject(store, '/c.vln')).eventLog).toEqual([])
  })

  it('hands back the file as it stands', () => {
    const file = { ...sound(), extra: 'kept' }
    expect(parseProjectFile(JSON.stringify(file))).toEqual(file)
  })
})

describe('text-file store over the host', () => {
  type Call = { command: string; args: unknown; options: unknown }
  let calls: Call[]
  let answer: (command: string) => unknown

  beforeEach(() => {
    calls = []
    window.__vorlaneHost = {
      invoke: async (command, args, options) => {
        calls.push({ command, args, options })
        return answer(command)
      },
      listen: async () => () => {},
    }
  })
  afterEach(() => {
    delete window.__vorlaneHost
  })

  it('reads with the path and decodes the answer in any of its forms', async () => {
    const bytes = [0xef, 0xbb, 0xbf, ...new TextEncoder().encode('héllo ✓')]
    answer = () => bytes
    expect(await new TextFileStore().read('/home/u/a b.vln')).toBe('héllo ✓')
    expect(calls).toEqual([{ command: 'plugin:fs|read_text_file', args: { path: '/home/u/a b.vln' }, options: undefined }])
  })

  it.each<[string, unknown, string]>([
    ['a byte array', Uint8Array.from([0x61, 0xff, 0x62]), 'a\uFFFDb'],
    ['an array buffer', Uint8Array.from([0xe2, 0x9c, 0x93]).buffer, '✓'],
    ['a number list', [0x7b, 0x7d], '{}'],
    ['a plain text', '\uFEFFplain', 'plain'],
  ])('decodes %s', (_, value, text) => {
    expect(decodeFileText(value)).toBe(text)
  })

  it('writes the UTF-8 bytes as the body with the encoded path header', async () => {
    answer = () => null
    const path = '/home/u/Mes projets/été.vln'
    await new TextFileStore().write(path, 'ü✓')
    expect(calls).toHaveLength(1)
    expect(calls[0].command).toBe('plugin:fs|write_text_file')
    expect(Array.from(calls[0].args as Uint8Array)).toEqual(Array.from(new TextEncoder().encode('ü✓')))
    expect(calls[0].options).toEqual({ headers: { path: encodeURIComponent(path) } })
  })

  it('puts the operation and the path in front of the host’s error', async () => {
    answer = () => {
      throw 'forbidden path: /etc/x'
    }
    await expect(new TextFileStore().read('/etc/x')).rejects.toThrow(new Error('Failed to read file at /etc/x: forbidden path: /etc/x'))
    await expect(new TextFileStore().write('/etc/x', 'a')).rejects.toThrow(new Error('Failed to write file at /etc/x: forbidden path: /etc/x'))
    answer = () => ({ not: 'bytes' })
    await expect(new TextFileStore().read('/a')).rejects.toThrow(/^Failed to read file at \/a: /)
  })

  it('saves and loads a project with a non-ASCII name through the host', async () => {
    const disk = new Map<string, Uint8Array>()
    window.__vorlaneHost = {
      invoke: async (command, args, options) => {
        if (command === 'plugin:fs|write_text_file') {
          disk.set(decodeURIComponent(options!.headers!.path), args as Uint8Array)
          return null
        }
        return Array.from(disk.get((args as { path: string }).path)!)
      },
      listen: async () => () => {},
    }
    const store = new TextFileStore()
    const state = applyCommandToState(createEditorState(), { type: 'document.rename', name: 'Ölmühle – 東京 🎬' })
    await saveProject(store, '/tmp/ö.vln', state)
    expect((await loadProject(store, '/tmp/ö.vln')).document).toEqual(state.document)
  })
})
