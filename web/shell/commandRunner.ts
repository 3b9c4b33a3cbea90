// Every store action the shell sends goes through here. Each is first tried
// against the editor state it will meet (the last drawn state plus what was
// sent since), so a command the editor core refuses — a stale panel callback,
// a removed element, a malformed agent command — is never dispatched: the
// caller hears the failure and the document stays as it was.
//
// The runner also counts the edits: actions that change the document on the
// user's or the agent's behalf. Installing a project ("load") and the
// editor's own upkeep (a decoded track's trim) change it without being edits,
// so they never mark the project edited.

import type { Dispatch } from 'react'
import { editorReducer } from '../model/editorState'
import type { EditorAction, EditorCommand, EditorState } from '../model/types'
import { cutText } from './statusText'

/** A failure as the script environment renders it, cut to a readable length: "Error: Element not found: el_1". */
export function failureText(error: unknown): string {
  return cutText(String(error))
}

export interface SendOptions {
  /** False for a change the editor makes on its own: it is not counted as an edit. */
  isEdit?: boolean
}

export interface CommandRunner {
  /** Tries the command and dispatches it when it applies; answers whether it did. */
  run(command: EditorCommand, options?: SendOptions): boolean
  /** Undo, redo or load, tried the same way. */
  send(action: EditorAction, options?: SendOptions): boolean
  /** How many edits were sent so far. */
  edits(): number
  /** The state the store will hold once everything sent so far is applied. */
  state(): EditorState
  /** The state of the latest drawing: what the panels show. */
  drawn(): EditorState
  /** Called on every render with the drawn state. */
  sync(drawn: EditorState): void
}

export function createCommandRunner(
  initial: EditorState,
  dispatch: Dispatch<EditorAction>,
  onRefused: (action: EditorAction, error: unknown) => void,
  onEdited: () => void = () => {},
): CommandRunner {
  let expected = initial
  let drawn = initial
  let edits = 0
  const send = (action: EditorAction, options: SendOptions = {}): boolean => {
    let next: EditorState
    try {
      next = editorReducer(expected, action)
    } catch (error) {
      onRefused(action, error)
      return false
    }
    const isEdit = action.type !== 'load' && action.type !== 'upkeep' && options.isEdit !== false && next.document !== expected.document
    expected = next
    dispatch(action)
    if (isEdit) {
      edits += 1
      onEdited()
    }
    return true
  }
  return {
    run: (command, options) => send({ type: 'command', command }, options),
    send,
    edits: () => edits,
    state: () => expected,
    drawn: () => drawn,
    sync(state) {
      // A newly drawn state holds every action sent before the render.
      if (state !== drawn) {
        drawn = state
        expected = state
      }
    },
  }
}
