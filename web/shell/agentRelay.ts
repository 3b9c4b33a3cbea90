// The editor's half of the agent bridge: keeps the native document mirror equal
// to the open document, and applies the agent commands that the bridge hands to
// the page as "mcp:command" through the store's ordinary command path, so an
// agent's edit is undone like the user's own.

import { useEffect, useRef, type Dispatch } from 'react'
import { invoke, listen, type Unlisten } from '../host'
import { applyCommandToState } from '../model/editorState'
import { EDITOR_COMMAND_TYPES, type EditorAction, type EditorCommand, type EditorState, type VideoDocument } from '../model/types'

export const MCP_COMMAND_EVENT = 'mcp:command'

/** The fallback when no animation frame comes (a hidden or minimised window). */
const PUSH_FALLBACK_MS = 100

export interface AgentRelayOptions {
  /** The editor state of this render (its document is what is pushed). */
  editorState: EditorState
  dispatch: Dispatch<EditorAction>
  /** Replaces the shell's status line. */
  setStatusMessage: (message: string) => void
}

function describe(payload: unknown): string {
  if (payload === undefined) return 'undefined'
  try {
    return JSON.stringify(payload)
  } catch {
    return String(payload)
  }
}

/**
 * Why the payload cannot be applied to the state, or null when it can. The
 * executor is pure, so the trial run changes nothing.
 */
export function agentCommandProblem(payload: unknown, state: EditorState): string | null {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) {
    return `Not an editor command: ${describe(payload)}`
  }
  const type = (payload as { type?: unknown }).type
  if (typeof type !== 'string' || !(EDITOR_COMMAND_TYPES as readonly string[]).includes(type)) {
    return `Unhandled command: ${typeof type === 'string' ? type : describe(type)}`
  }
  try {
    applyCommandToState(state, payload as EditorCommand)
    return null
  } catch (error) {
    return error instanceof Error ? error.message : String(error)
  }
}

/**
 * Sends the latest document at most once per animation frame: a drag changes the
 * document at pointer rate, and the whole document crosses to the native side on
 * every push. Whatever is pending when the frame comes is the newest document,
 * so the mirror never ends older than the editor.
 */
export interface PushScheduler {
  schedule(document: VideoDocument): void
  cancel(): void
}

export function createPushScheduler(send: (document: VideoDocument) => void): PushScheduler {
  let pending: VideoDocument | null = null
  let frame: number | null = null
  let timer: ReturnType<typeof setTimeout> | null = null

  const stop = () => {
    if (frame !== null) cancelAnimationFrame(frame)
    if (timer !== null) clearTimeout(timer)
    frame = null
    timer = null
  }
  const flush = () => {
    stop()
    const document = pending
    pending = null
    if (document) send(document)
  }

  return {
    schedule(document) {
      pending = document
      if (frame !== null) return
      frame = requestAnimationFrame(flush)
      // Frames stop while the window is hidden; the agent's edits must still show.
      timer = setTimeout(flush, PUSH_FALLBACK_MS)
    },
    cancel() {
      stop()
      pending = null
    },
  }
}

function pushDocument(document: VideoDocument): void {
  invoke('ws_update_document', { document }).catch((error: unknown) => {
    console.error('Failed to sync document to WebSocket bridge:', error)
  })
}

/**
 * The push and the relay, as effects of the editor shell. Call it once, from
 * the component that owns the editor state.
 */
export function useAgentRelay({ editorState, dispatch, setStatusMessage }: AgentRelayOptions): void {
  // The state as the latest render saw it, and the relay's view ahead of it:
  // commands that arrive together (held while the page was starting, say) are
  // each tried on the state the ones before them leave, not all on the same
  // rendered state.
  const latest = useRef(editorState)
  latest.current = editorState
  const projection = useRef<{ base: EditorState; state: EditorState } | null>(null)
  const status = useRef(setStatusMessage)
  status.current = setStatusMessage

  const scheduler = useRef<PushScheduler | null>(null)
  const document = editorState.document

  // Push: at mount and whenever the document is another object.
  useEffect(() => {
    scheduler.current ??= createPushScheduler(pushDocument)
    scheduler.current.schedule(document)
  }, [document])
  useEffect(
    () => () => {
      // Nothing is pushed at unmount.
      scheduler.current?.cancel()
      scheduler.current = null
    },
    [],
  )

  // Relay: one listener for the shell's life.
  useEffect(() => {
    let active = true
    let unlisten: Unlisten | null = null

    const relay = (payload: unknown) => {
      if (!active) return
      console.log('MCP command received:', payload)
      const rendered = latest.current
      if (!projection.current || projection.current.base !== rendered) projection.current = { base: rendered, state: rendered }
      const problem = agentCommandProblem(payload, projection.current.state)
      if (problem) {
        console.error('MCP command rejected:', problem, payload)
        status.current(`MCP command rejected: ${problem}`)
        return
      }
      const command = payload as EditorCommand
      projection.current.state = applyCommandToState(projection.current.state, command)
      dispatch({ type: 'command', command })
      status.current(`MCP: ${command.type}`)
    }

    listen(MCP_COMMAND_EVENT, relay).then(
      (remove) => {
        // Registration completes later than it starts: when the shell went away
        // meanwhile, remove the listener now.
        if (active) unlisten = remove
        else remove()
      },
      (error: unknown) => console.error('Failed to listen for agent commands:', error),
    )
    return () => {
      active = false
      unlisten?.()
    }
  }, [dispatch])
}
