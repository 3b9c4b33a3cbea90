// The editor state's pure operations: apply a command, undo, redo, and the
// reducer that dispatches the store's actions onto them. History and redo list
// are unbounded and never merged; every command, even one that changed
// nothing, is one undo step.

import { executeCommand, getDefaultSelection } from './commands'
import { createDefaultDocument } from './factories'
import type { EditorAction, EditorCommand, EditorState, VideoDocument } from './types'
import { documentProblem } from './validation'

export function createEditorState(): EditorState {
  return createEditorStateFromDocument(createDefaultDocument())
}

export function createEditorStateFromDocument(document: VideoDocument, eventLog: EditorCommand[] = []): EditorState {
  return { document, selection: getDefaultSelection(document), history: [], future: [], eventLog }
}

export function applyCommandToState(state: EditorState, command: EditorCommand): EditorState {
  const result = executeCommand(state, command)
  return {
    document: result.document,
    selection: result.selection,
    history: [...state.history, result.inverse],
    future: [],
    eventLog: [...state.eventLog, command],
  }
}

/**
 * A change the editor makes on its own because of what the document became (a
 * track cut where the document now ends). It joins the step that caused it:
 * the last entry that changed the document is replaced by one that puts back
 * the whole document from before that step, so undoing the step undoes its
 * upkeep too (the track comes back whole), and redoing it brings both back.
 * The redo list is kept. With no such step (a project just opened, whose
 * audio was decoded), the change stands on its own and undo passes over it.
 */
export function applyUpkeepToState(state: EditorState, command: EditorCommand): EditorState {
  const result = executeCommand(state, command)
  return {
    ...state,
    document: result.document,
    selection: result.selection,
    history: joinedToLastStep(state),
    eventLog: [...state.eventLog, command],
  }
}

function joinedToLastStep(state: EditorState): EditorCommand[] {
  const { history } = state
  // Selection entries above the step leave the document alone, so the step
  // still undoes from the document as it stands; they keep restoring the selection.
  let index = history.length - 1
  while (index >= 0 && history[index].type === 'selection.set') index -= 1
  if (index < 0) return history
  let before: VideoDocument
  try {
    before = executeCommand(state, history[index]).document
  } catch {
    // A step that cannot be undone keeps its entry; the upkeep still applies.
    return history
  }
  const joined = history.slice()
  joined[index] = { type: 'document.replace', document: before }
  return joined
}

export function undoEditorState(state: EditorState): EditorState {
  if (state.history.length === 0) return state
  const entry = state.history[state.history.length - 1]
  const result = executeCommand(state, entry)
  return {
    document: result.document,
    selection: result.selection,
    history: state.history.slice(0, -1),
    future: [...state.future, result.inverse],
    eventLog: [...state.eventLog, entry],
  }
}

export function redoEditorState(state: EditorState): EditorState {
  if (state.future.length === 0) return state
  const entry = state.future[state.future.length - 1]
  const result = executeCommand(state, entry)
  return {
    document: result.document,
    selection: result.selection,
    history: [...state.history, result.inverse],
    future: state.future.slice(0, -1),
    eventLog: [...state.eventLog, entry],
  }
}

/**
 * Each action's last result, with the state it was reduced on. The shell's
 * command runner tries every action on the state it expects the store to hold,
 * and the store then reduces the very same action on that very state: the
 * second time is the first one's answer, so an edit (a drag's every move, on
 * an animation of thousands of keyframes) is built and checked once.
 */
const reduced = new WeakMap<EditorAction, { state: EditorState; next: EditorState }>()

/** The next state; throws on a failing command or an unknown action (see guardedEditorReducer). */
export function editorReducer(state: EditorState, action: EditorAction): EditorState {
  const known = typeof action === 'object' && action !== null ? reduced.get(action) : undefined
  if (known?.state === state) return known.next
  const next = reduceAction(state, action)
  if (typeof action === 'object' && action !== null) reduced.set(action, { state, next })
  return next
}

function reduceAction(state: EditorState, action: EditorAction): EditorState {
  switch (action.type) {
    case 'command':
      return applyCommandToState(state, action.command)
    case 'upkeep':
      return applyUpkeepToState(state, action.command)
    case 'undo':
      return undoEditorState(state)
    case 'redo':
      return redoEditorState(state)
    case 'load': {
      // A new project, a template or an opened file: the same check as every
      // other way into the document, so the views can trust what they draw.
      const problem = documentProblem(action.state?.document)
      if (problem) throw new Error(`Invalid document: ${problem}`)
      return action.state
    }
    default:
      throw new Error(`Unhandled action: ${String((action as { type?: unknown }).type)}`)
  }
}

/**
 * The reducer the store runs: a failing action leaves the state exactly as it
 * was and is reported on the console, so a bad agent command or a stale panel
 * callback never takes the page down.
 */
export function guardedEditorReducer(state: EditorState, action: EditorAction): EditorState {
  try {
    return editorReducer(state, action)
  } catch (error) {
    console.error('Editor action failed:', error instanceof Error ? error.message : String(error))
    return state
  }
}
