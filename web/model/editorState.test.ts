import { afterEach, describe, expect, it, vi } from 'vitest'
import { findElementPath } from './commands'
import {
  applyCommandToState,
  createEditorState,
  createEditorStateFromDocument,
  editorReducer,
  guardedEditorReducer,
  redoEditorState,
  undoEditorState,
} from './editorState'
import {
  createAccentBlockElement,
  createArrowElement,
  createAudioTrack,
  createEllipseElement,
  createGroupElement,
  createHeadlineElement,
  createImageElement,
  createLineElement,
  createPolygonElement,
  createScene,
} from './factories'
import { EDITOR_COMMAND_TYPES } from './types'
import type { EditorCommand, EditorCommandType, EditorState, Element, VideoDocument } from './types'

/** A small deterministic random source (mulberry32). */
function seeded(seed: number) {
  let a = seed >>> 0
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
  const int = (n: number) => Math.floor(next() * n)
  const pick = <T>(list: readonly T[]): T => list[int(list.length)]
  const position = (length: number): number | null | undefined =>
    pick([undefined, null, int(length + 2), -1 - int(length + 1), int(length + 1) + 0.5])
  return { next, int, pick, position }
}

type Random = ReturnType<typeof seeded>

function newElement(random: Random): Element {
  const makers = [
    () => createHeadlineElement(`Text ${random.int(100)}`),
    () => createAccentBlockElement(),
    () => createEllipseElement(),
    () => createPolygonElement('Star', 3 + random.int(5)),
    () => createLineElement(),
    () => createArrowElement(),
    () => createImageElement('asset_0000abcd'),
  ]
  return random.pick(makers)()
}

function moved(element: Element, dx: number, dy: number): Element {
  return { ...element, transform: { ...element.transform, x: element.transform.x + dx, y: element.transform.y + dy } }
}

/** Every element of a scene's top level and inside groups. */
function allElements(list: readonly Element[]): Element[] {
  return list.flatMap((e) => (e.type === 'group' ? [e, ...allElements(e.children)] : [e]))
}

/** A valid command of the given type for the document, or null when none can be made. */
function makeCommand(type: EditorCommandType, doc: VideoDocument, random: Random): EditorCommand | null {
  const scene = doc.scenes.length ? random.pick(doc.scenes) : null
  const top = scene?.elements ?? []
  const tracks = doc.globalTimeline.audioTracks
  switch (type) {
    case 'document.replace':
      return { type, document: { ...doc, name: `Replaced ${random.int(1000)}` } }
    case 'document.rename':
      return { type, name: `Name ${random.int(1000)} ✓` }
    case 'scene.add':
      return { type, scene: createScene(`Scene ${random.int(100)}`), index: random.position(doc.scenes.length) }
    case 'scene.remove':
      return scene && doc.scenes.length > 1 ? { type, sceneId: scene.id } : null
    case 'scene.replace':
      return scene ? { type, scene: { ...scene, durationMs: 1000 + random.int(9000), name: `${scene.name}'` } } : null
    case 'asset.add': {
      const hash = random.int(0xffffffff).toString(16).padStart(8, '0')
      const asset = { id: `asset_${hash}`, name: 'a.png', kind: 'image' as const, source: `asset://${hash}`, hash, mimeType: 'image/png', size: 10 }
      return doc.assets.some((a) => a.id === asset.id) ? null : { type, asset, index: random.position(doc.assets.length) }
    }
    case 'asset.remove':
      return doc.assets.length ? { type, assetId: random.pick(doc.assets).id } : null
    case 'element.add':
      return scene ? { type, sceneId: scene.id, element: newElement(random), index: random.position(top.length) } : null
    case 'element.remove':
      return scene && top.length ? { type, sceneId: scene.id, elementId: random.pick(top).id } : null
    case 'element.replace': {
      const all = allElements(top)
      return scene && all.length ? { type, sceneId: scene.id, element: moved(random.pick(all), random.int(20) - 10, random.int(20) - 10) } : null
    }
    case 'element.group': {
      if (!scene || top.length === 0) return null
      // Undoing a grouping puts the elements back side by side in listed order,
      // so only a run of neighbours listed front to back round-trips exactly.
      const from = random.int(top.length + 1)
      const children = top.slice(from, from + 1 + random.int(3))
      const ids = children.map((e) => e.id)
      if (random.next() < 0.3) ids.push(random.pick(['el_missing', ids[ids.length - 1] ?? 'el_missing']))
      const group = { ...createGroupElement('Group'), transform: { x: 50, y: 40, width: 400, height: 300, rotation: 0 } }
      return { type, sceneId: scene.id, elementIds: ids, group: { ...group, children: children.map((c) => moved(c, -50, -40)) } }
    }
    case 'element.ungroup': {
      const groups = top.filter((e) => e.type === 'group')
      if (!scene || groups.length === 0) return null
      const group = random.pick(groups)
      return { type, sceneId: scene.id, groupId: group.id, elements: group.children.map((c) => moved(c, group.transform.x, group.transform.y)), insertIndex: random.int(5) }
    }
    case 'selection.set': {
      const target = random.next() < 0.1 ? 'scene_missing' : (scene?.id ?? null)
      const ids = allElements(top).filter(() => random.next() < 0.3).map((e) => e.id)
      return { type, selection: { sceneId: target, elementIds: ids } }
    }
    case 'element.reorder': {
      if (!scene) return null
      const candidates = top.flatMap((e) => (e.type === 'group' ? [e, ...e.children] : [e]))
      if (candidates.length === 0) return null
      const groups = top.filter((e) => e.type === 'group').map((g) => g.id)
      const parent = random.pick<string | null>([null, null, ...groups, 'el_missing'])
      return { type, sceneId: scene.id, elementId: random.pick(candidates).id, toIndex: random.int(top.length + 1), toParentId: parent }
    }
    case 'elements.add': {
      if (!scene) return null
      const elements = Array.from({ length: random.int(3) + 1 }, () => newElement(random))
      return { type, sceneId: scene.id, elements, indices: elements.map(() => random.position(top.length) ?? null) }
    }
    case 'elements.remove':
      return scene ? { type, sceneId: scene.id, elementIds: top.filter(() => random.next() < 0.4).map((e) => e.id).concat('el_missing') } : null
    case 'audioTrack.add':
      return { type, audioTrack: createAudioTrack('asset_0000abcd', 'Track', random.int(5000)), index: random.position(tracks.length) }
    case 'audioTrack.remove':
      return tracks.length ? { type, audioTrackId: random.pick(tracks).id } : null
    case 'audioTrack.update':
      return tracks.length ? { type, audioTrack: { ...random.pick(tracks), volume: random.next() } } : null
  }
}

const withoutUpdatedAt = (doc: VideoDocument) => ({ ...doc, updatedAt: '' })

describe('history', () => {
  it.each([1, 7, 2024])('undoes and redoes a random walk of every command type (seed %i)', (seed) => {
    const random = seeded(seed)
    const start = createEditorState()
    let state = start
    const used = new Set<EditorCommandType>()
    while (state.eventLog.length < 300) {
      const command = makeCommand(random.pick(EDITOR_COMMAND_TYPES), state.document, random)
      if (!command) continue
      state = applyCommandToState(state, command)
      used.add(command.type)
    }
    expect([...used].sort()).toEqual([...EDITOR_COMMAND_TYPES].sort())
    const walked = state

    for (let i = 0; i < 300; i += 1) state = undoEditorState(state)
    expect(state.history).toEqual([])
    expect(state.future).toHaveLength(300)
    expect(withoutUpdatedAt(state.document)).toEqual(withoutUpdatedAt(start.document))

    for (let i = 0; i < 300; i += 1) state = redoEditorState(state)
    expect(state.future).toEqual([])
    expect(withoutUpdatedAt(state.document)).toEqual(withoutUpdatedAt(walked.document))
    expect(state.eventLog).toHaveLength(900)
  })

  it('logs the command, its inverse and the inverse of that for apply, undo, redo', () => {
    const start = createEditorState()
    const rename: EditorCommand = { type: 'document.rename', name: 'Renamed' }
    const applied = applyCommandToState(start, rename)
    const undone = undoEditorState(applied)
    const redone = redoEditorState(undone)
    expect(redone.eventLog).toEqual([rename, { type: 'document.rename', name: 'Untitled Project' }, { type: 'document.rename', name: 'Renamed' }])
    expect(redone.history).toEqual([{ type: 'document.rename', name: 'Untitled Project' }])
    expect(redone.future).toEqual(applied.future)
    expect(redone.document.name).toBe('Renamed')
  })

  it('returns the very same state when there is nothing to undo or redo', () => {
    const state = createEditorState()
    expect(undoEditorState(state)).toBe(state)
    expect(redoEditorState(state)).toBe(state)
  })

  it('empties the redo list with a new command, not with undo or redo', () => {
    let state = createEditorState()
    state = applyCommandToState(state, { type: 'document.rename', name: 'A' })
    state = applyCommandToState(state, { type: 'document.rename', name: 'B' })
    state = undoEditorState(undoEditorState(state))
    expect(state.future).toHaveLength(2)
    state = redoEditorState(state)
    expect(state.future).toHaveLength(1)
    state = applyCommandToState(state, { type: 'document.rename', name: 'C' })
    expect(state.future).toEqual([])
    expect(state.history).toHaveLength(2)
  })

  it('undoes a selection change without touching the document', () => {
    const start = createEditorState()
    const selected = applyCommandToState(start, { type: 'selection.set', selection: { sceneId: start.selection.sceneId, elementIds: [] } })
    expect(selected.document).toBe(start.document)
    const undone = undoEditorState(selected)
    expect(undone.document).toBe(start.document)
    expect(undone.selection).toEqual(start.selection)
  })

  it('brings back the only scene, selected with its first element, when its removal is undone', () => {
    const start = createEditorState()
    const sceneId = start.document.scenes[0].id
    const removed = applyCommandToState(start, { type: 'scene.remove', sceneId })
    expect(removed.selection).toEqual({ sceneId: null, elementIds: [] })
    const undone = undoEditorState(removed)
    expect(undone.document.scenes).toEqual(start.document.scenes)
    expect(undone.selection).toEqual({ sceneId, elementIds: [start.document.scenes[0].elements[0].id] })
  })
})

describe('editorReducer and the guarded store reducer', () => {
  afterEach(() => vi.restoreAllMocks())

  it('starts from the default document with its first scene and element selected', () => {
    const state = createEditorState()
    const scene = state.document.scenes[0]
    expect(state.selection).toEqual({ sceneId: scene.id, elementIds: [scene.elements[0].id] })
    expect([state.history, state.future, state.eventLog]).toEqual([[], [], []])
  })

  it('installs a loaded state as it is, history included', () => {
    const loaded: EditorState = { ...createEditorStateFromDocument(createEditorState().document, [{ type: 'document.rename', name: 'x' }]), history: [{ type: 'document.rename', name: 'y' }] }
    expect(editorReducer(createEditorState(), { type: 'load', state: loaded })).toBe(loaded)
  })

  it('keeps the state exactly when a command fails and applies the next valid one', () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const start = applyCommandToState(createEditorState(), { type: 'document.rename', name: 'Before' })
    const bad = { type: 'command' as const, command: { type: 'element.add' as const, sceneId: 'scene_gone', element: createEllipseElement() } }
    expect(() => editorReducer(start, bad)).toThrow('Scene not found: scene_gone')
    expect(guardedEditorReducer(start, bad)).toBe(start)
    expect(errors).toHaveBeenCalledWith('Editor action failed:', 'Scene not found: scene_gone')

    const next = guardedEditorReducer(start, { type: 'command', command: { type: 'document.rename', name: 'After' } })
    expect(next.document.name).toBe('After')
    expect(next.history).toHaveLength(2)
  })

  it('keeps a failing undo entry where it was', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const state: EditorState = { ...createEditorState(), history: [{ type: 'scene.remove', sceneId: 'scene_gone' }] }
    expect(guardedEditorReducer(state, { type: 'undo' })).toBe(state)
  })

  it('refuses an unknown action', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const state = createEditorState()
    const action = { type: 'explode' } as unknown as Parameters<typeof editorReducer>[1]
    expect(() => editorReducer(state, action)).toThrow('Unhandled action: explode')
    expect(guardedEditorReducer(state, action)).toBe(state)
  })

  it('finds nested elements after grouping through the reducer', () => {
    let state = createEditorState()
    const scene = state.document.scenes[0]
    const [block, headline] = scene.elements
    const group = { ...createGroupElement('Group', [block, headline]) }
    state = editorReducer(state, { type: 'command', command: { type: 'element.group', sceneId: scene.id, elementIds: [block.id, headline.id], group } })
    expect(findElementPath(state.document.scenes[0].elements, headline.id)).toBe(headline)
    expect(state.selection.elementIds).toEqual([group.id])
  })
})
