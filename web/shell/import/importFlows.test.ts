// The flows' failure paths with a recording environment; the main paths run in
// Chromium (tests/browser/import.test.ts).
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AssetStore } from '../../model/assetStore'
import { applyCommandToState } from '../../model/editorState'
import { box, documentWith, scene, stateOf } from '../../model/testing/fixtures'
import { MAX_ELEMENTS } from '../../model/validation'
import type { EditorCommand, EditorState } from '../../model/types'
import { hashText } from './contentHash'
import { claimContentKey, handlePasteEvent, importMediaFiles, type ImportEnvironment } from './importFlows'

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

  it('adds nothing for a file the store refuses; a content it holds already needs no write', async () => {
    const { env, commands, statuses, cached } = recorder(stateOf(documentWith([scene('s1', [])])))
    await importMediaFiles(env, [wav('first.wav')], null)
    const refusing = Object.assign(new AssetStore(), { write: () => Promise.reject(new Error('Failed to write to IndexedDB: QuotaExceededError')) })
    // The fixture's bytes differ by the name's length.
    await importMediaFiles({ ...env, assetStore: refusing }, [wav('first.wav'), wav('another.wav')], null)
    expect(statuses).toEqual(['Added audio track: first.wav', 'Added audio track: first.wav', 'Error: File too large to store locally'])
    expect(commands.map((command) => command.type)).toEqual(['asset.add', 'audioTrack.add', 'audioTrack.add'])
    expect(cached).toHaveLength(2)
  })

  it('gives contents that share a hash keys of their own, in the store and the cache alike', async () => {
    // Two different texts with one FNV-1a hash, 7f2d8d67.
    const colliding = ['tone-6yzx', 'tone-d6ad'].map((text) => new File([text], `${text}.wav`, { type: 'audio/wav' }))
    const { env, commands } = recorder(stateOf(documentWith([scene('s1', [])])))
    const cache = new Map<string, string>()
    const shell = { ...env, cachePayload: (key: string, url: string) => cache.set(key, url), getCachedPayload: (key: string) => cache.get(key) }
    await importMediaFiles(shell, [...colliding, colliding[1], colliding[0]], null)
    const assets = commands.flatMap((command) => (command.type === 'asset.add' ? [command.asset] : []))
    expect(assets.map((asset) => [asset.id, asset.hash, asset.source, asset.name])).toEqual([
      ['asset_7f2d8d67', '7f2d8d67', 'asset://7f2d8d67', 'tone-6yzx.wav'],
      ['asset_7f2d8d67-2', '7f2d8d67-2', 'asset://7f2d8d67-2', 'tone-d6ad.wav'],
    ])
    // The same contents again reuse their assets.
    expect(commands.filter((command) => command.type === 'audioTrack.add').map((command) => command.type === 'audioTrack.add' && command.audioTrack.assetId)).toEqual([
      'asset_7f2d8d67',
      'asset_7f2d8d67-2',
      'asset_7f2d8d67-2',
      'asset_7f2d8d67',
    ])
    const store = env.assetStore!
    for (const [key, text] of [['7f2d8d67', 'tone-6yzx'], ['7f2d8d67-2', 'tone-d6ad']]) {
      const stored = await store.read(`asset:${key}`)
      expect(atob(stored.slice(stored.indexOf(',') + 1))).toBe(text)
      expect(cache.get(key)).toBe(stored)
    }
  })

  it('gives two colliding contents imported at the same time keys of their own', async () => {
    const colliding = ['tone-6yzx', 'tone-d6ad'].map((text) => new File([text], `${text}.wav`, { type: 'audio/wav' }))
    const { env, commands } = recorder(stateOf(documentWith([scene('s1', [])])))
    const cache = new Map<string, string>()
    const shell = { ...env, cachePayload: (key: string, url: string) => cache.set(key, url), getCachedPayload: (key: string) => cache.get(key) }
    // Two drops at once: neither waits for the other before claiming a key.
    await Promise.all(colliding.map((file) => importMediaFiles(shell, [file], null)))
    const assets = commands.flatMap((command) => (command.type === 'asset.add' ? [command.asset] : []))
    expect(assets.map((asset) => [asset.hash, asset.name])).toEqual([
      ['7f2d8d67', 'tone-6yzx.wav'],
      ['7f2d8d67-2', 'tone-d6ad.wav'],
    ])
    for (const [key, text] of [['7f2d8d67', 'tone-6yzx'], ['7f2d8d67-2', 'tone-d6ad']]) {
      const stored = await env.assetStore!.read(`asset:${key}`)
      expect(atob(stored.slice(stored.indexOf(',') + 1))).toBe(text)
    }
  })

  it('keeps a content the cache holds when the store lost it, and files a colliding one elsewhere', async () => {
    const { env } = recorder(stateOf(documentWith([scene('s1', [])])))
    const first = 'data:audio/wav;base64,' + btoa('tone-6yzx')
    const cache = new Map([['7f2d8d67', first]])
    const key = await claimContentKey(env.assetStore!, (k) => cache.get(k), '7f2d8d67', 'data:audio/wav;base64,' + btoa('tone-d6ad'))
    expect(key).toBe('7f2d8d67-2')
    expect(await claimContentKey(env.assetStore!, (k) => cache.get(k), '7f2d8d67', first)).toBe('7f2d8d67')
    expect(await env.assetStore!.read('asset:7f2d8d67')).toBe(first)
  })

  it('ends a paste at the first refused item, leaving no element and no stored bytes for it', async () => {
    const { env, commands } = recorder(stateOf(documentWith([scene('s1', [])])))
    const audio = (tag: string, mime = 'audio/wav') => `data:${mime};base64,${btoa(tag)}`
    // A media type longer than an asset record holds.
    const refused = audio('refused', `audio/${'x'.repeat(300)}`)
    const urls = [audio('first'), refused, audio('after')]
    const paste = new Event('paste') as ClipboardEvent
    Object.defineProperty(paste, 'clipboardData', {
      value: { files: [], items: [], getData: (type: string) => (type === 'text/plain' ? urls.join(' ') : '') },
    })
    await handlePasteEvent(env, paste)
    expect(commands.map((command) => command.type)).toEqual(['asset.add', 'element.add'])
    expect((commands[1] as { element: { assetId: string } }).element.assetId).toBe(`asset_${hashText(urls[0])}`)
    expect(await env.assetStore!.find(`asset:${hashText(refused)}`)).toBeUndefined()
    expect(await env.assetStore!.find(`asset:${hashText(urls[2])}`)).toBeUndefined()
    expect(console.error).toHaveBeenCalledWith('Failed to paste from clipboard:', expect.objectContaining({ message: expect.stringMatching(/^Invalid command asset\.add: asset\.mimeType: expected a string of at most 256 characters$/) }))
  })

  const pasteText = (text: string) => {
    const paste = new Event('paste') as ClipboardEvent
    Object.defineProperty(paste, 'clipboardData', { value: { files: [], items: [], getData: (type: string) => (type === 'text/plain' ? text : '') } })
    return paste
  }
  const svg120k = '<svg xmlns="http://www.w3.org/2000/svg" width="120000" height="30000"><rect width="10" height="10"/></svg>'

  // how the picture comes -> the element's width and height
  it.each<[string, string, [number, number]]>([
    ['SVG markup (fitted into the stage)', svg120k, [1024, 256]],
    ['an SVG data URL (fitted into the bounds of an element)', `data:image/svg+xml;base64,${btoa(svg120k)}`, [100_000, 25_000]],
    ['an SVG data URL past what a number holds', `data:image/svg+xml;base64,${btoa(`<svg width="${'9'.repeat(400)}" height="10"></svg>`)}`, [100_000, 10]],
  ])('places a picture larger than an element can be from %s, keeping its aspect, with its asset', async (_, text, [width, height]) => {
    const { env, commands } = recorder(stateOf(documentWith([scene('s1', [])])))
    await handlePasteEvent(env, pasteText(text))
    expect(commands.map((command) => command.type)).toEqual(['asset.add', 'element.add'])
    const { transform } = (commands[1] as { element: { transform: { width: number; height: number } } }).element
    expect([transform.width, transform.height]).toEqual([width, height])
  })

  it('stores nothing and adds no asset when the element would be refused', async () => {
    const full = documentWith([scene('s1', Array.from({ length: MAX_ELEMENTS }, (_, i) => box(`e${i}`)))])
    const { env, commands } = recorder(stateOf(full))
    const url = `data:image/svg+xml;base64,${btoa(svg120k)}`
    await handlePasteEvent(env, pasteText(url))
    expect(commands).toEqual([])
    expect(await env.assetStore!.find(`asset:${hashText(url)}`)).toBeUndefined()
    expect(console.error).toHaveBeenCalledWith('Failed to paste from clipboard:', expect.objectContaining({ message: expect.stringMatching(/elements: expected a list of at most/) }))
  })

  it('adds no element when the store refuses the asset it stands on', async () => {
    const { env, commands, statuses } = recorder(stateOf(documentWith([scene('s1', [])])))
    const refusing: ImportEnvironment = { ...env, dispatch: (action) => (action.type === 'command' && action.command.type === 'asset.add' ? false : env.dispatch(action)) }
    await importMediaFiles(refusing, [wav('a.wav')], null)
    expect(commands).toEqual([])
    expect(statuses).toEqual(['Error importing file: a.wav'])
  })
})
