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
import { createAudioTrack, createEllipseElement, createGroupElement } from './factories'
import { makeCommand, seeded } from './testing/randomCommands'
import { EDITOR_COMMAND_TYPES } from './types'
import type { EditorCommand, EditorCommandType, EditorState, VideoDocument } from './types'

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

describe('upkeep', () => {
  it('joins the last step that changed the document: one undo takes back both, selection steps above it stay', () => {
    const start = createEditorState()
    const track = createAudioTrack('asset_1', 'T')
    let state = applyCommandToState(start, { type: 'audioTrack.add', audioTrack: track })
    state = applyCommandToState(state, { type: 'document.rename', name: 'Shorter' })
    const renamed = state
    state = applyCommandToState(state, { type: 'selection.set', selection: { sceneId: null, elementIds: [] } })
    state = editorReducer(state, { type: 'upkeep', command: { type: 'audioTrack.update', audioTrack: { ...track, trimEndMs: 500 } } })
    expect(state.history).toHaveLength(3)
    expect(state.history.map((entry) => entry.type)).toEqual(['audioTrack.remove', 'document.replace', 'selection.set'])

    state = undoEditorState(state)
    expect(state.selection).toEqual(renamed.selection)
    expect(state.document.globalTimeline.audioTracks[0].trimEndMs).toBe(500)
    state = undoEditorState(state)
    expect([state.document.name, state.document.globalTimeline.audioTracks[0].trimEndMs]).toEqual([start.document.name, 0])
    state = redoEditorState(state)
    expect([state.document.name, state.document.globalTimeline.audioTracks[0].trimEndMs]).toEqual(['Shorter', 500])
  })

  it('stands on its own without a step to join, and keeps the redo list', () => {
    const start = applyCommandToState(createEditorState(), { type: 'document.rename', name: 'Later' })
    const undone = undoEditorState(start)
    const track = createAudioTrack('asset_1', 'T')
    const kept = editorReducer(undone, { type: 'upkeep', command: { type: 'audioTrack.add', audioTrack: track } })
    expect([kept.history, kept.future]).toEqual([[], undone.future])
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

  it('works an action out once for the state it meets: the command runner tries it, then the store reduces it', () => {
    const start = createEditorState()
    const rename = { type: 'command' as const, command: { type: 'document.rename' as const, name: 'Once' } }
    const tried = editorReducer(start, rename)
    expect(editorReducer(start, rename)).toBe(tried)
    // The same action on another state is that state's own step, and a like action is its own.
    const other = applyCommandToState(start, { type: 'document.rename', name: 'Other' })
    const onOther = editorReducer(other, rename)
    expect([onOther.document.name, onOther.history]).toEqual(['Once', [...other.history, { type: 'document.rename', name: 'Other' }]])
    expect(editorReducer(start, { ...rename })).not.toBe(tried)
    // A refused action is refused each time.
    const bad = { type: 'command' as const, command: { type: 'scene.remove' as const, sceneId: 'scene_gone' } }
    expect(() => editorReducer(start, bad)).toThrow('Scene not found: scene_gone')
    expect(() => editorReducer(start, bad)).toThrow('Scene not found: scene_gone')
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
