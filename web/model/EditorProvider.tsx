// The editor store: one EditorState for the page, offered through two contexts
// so that components which only dispatch do not re-render on every change.

import { createContext, useContext, useReducer, type Dispatch, type ReactNode } from 'react'
import { createEditorState, guardedEditorReducer } from './editorState'
import type { EditorAction, EditorState } from './types'

const EditorStateContext = createContext<EditorState | null>(null)
const EditorDispatchContext = createContext<Dispatch<EditorAction> | null>(null)

export interface EditorProviderProps {
  children?: ReactNode
}

export function EditorProvider({ children }: EditorProviderProps) {
  // React keeps the dispatch function the same for the provider's whole life.
  const [state, dispatch] = useReducer(guardedEditorReducer, undefined, createEditorState)
  return (
    <EditorDispatchContext.Provider value={dispatch}>
      <EditorStateContext.Provider value={state}>{children}</EditorStateContext.Provider>
    </EditorDispatchContext.Provider>
  )
}

export function useEditorState(): EditorState {
  const state = useContext(EditorStateContext)
  if (state === null) throw new Error('useEditorState must be used within EditorProvider')
  return state
}

export function useEditorDispatch(): Dispatch<EditorAction> {
  const dispatch = useContext(EditorDispatchContext)
  if (dispatch === null) throw new Error('useEditorDispatch must be used within EditorProvider')
  return dispatch
}
