// The editor's half of the agent bridge: keeps the native document mirror equal
// to the open document, and applies the agent commands that the bridge hands to
// the page as "mcp:command" through the store's ordinary command path, so an
// agent's edit is undone like the user's own.

import { useEffect, useRef } from 'react'
import { hasHost, invoke, listen, type Unlisten } from '../host'
import { applyCommandToState } from '../model/editorState'
import { cutText, describeValue } from './statusText'
import { EDITOR_COMMAND_TYPES, type EditorAction, type EditorCommand, type EditorState, type VideoDocument } from '../model/types'

export const MCP_COMMAND_EVENT = 'mcp:command'

/** The fallback when no animation frame comes soon (a hidden, minimised or busy window): about a frame. */
const PUSH_FALLBACK_MS = 20

export interface AgentRelayOptions {
  /** The document of this render: what is pushed. */
  document: VideoDocument
  /**
   * The state the next command will meet: the last drawn one plus what was
   * sent since (the shell's command runner), so that commands arriving
   * together are each tried on the state the ones before them leave.
   */
  currentState: () => EditorState
  /** The shell's ordinary path to the store; false when the action was refused. */
  send: (action: EditorAction) => boolean
  /** Replaces the shell's status line. */
  setStatusMessage: (message: string) => void
}

/**
 * Why the payload cannot be applied to the state, or null when it can. The
 * executor is pure, so the trial run changes nothing.
 */
export function agentCommandProblem(payload: unknown, state: EditorState): string | null {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) {
    return cutText(`Not an editor command: ${describeValue(payload)}`)
  }
  const type = (payload as { type?: unknown }).type
  if (typeof type !== 'string' || !(EDITOR_COMMAND_TYPES as readonly string[]).includes(type)) {
    return cutText(`Unhandled command: ${typeof type === 'string' ? cutText(type) : describeValue(type)}`)
  }
  try {
    applyCommandToState(state, payload as EditorCommand)
    return null
  } catch (error) {
    return cutText(error instanceof Error ? error.message : String(error))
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
export function useAgentRelay({ document, currentState, send, setStatusMessage }: AgentRelayOptions): void {
  // The listener is registered once; it reads the latest callbacks through this.
  const latest = useRef({ currentState, send, setStatusMessage })
  latest.current = { currentState, send, setStatusMessage }
  const scheduler = useRef<PushScheduler | null>(null)

  // Push: at mount and whenever the document is another object.
  useEffect(() => {
    // Without a native side (unit tests) there is no mirror to keep.
    if (!hasHost()) return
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
    if (!hasHost()) return
    let active = true
    let unlisten: Unlisten | null = null

    const relay = (payload: unknown) => {
      if (!active) return
      const { currentState, send, setStatusMessage } = latest.current
      // The payload as a cut text: an agent may send megabytes.
      console.log('MCP command received:', describeValue(payload))
      const problem = agentCommandProblem(payload, currentState())
      if (problem) {
        console.error('MCP command rejected:', problem, describeValue(payload))
        setStatusMessage(`MCP command rejected: ${problem}`)
        return
      }
      const command = payload as EditorCommand
      if (send({ type: 'command', command })) setStatusMessage(`MCP: ${command.type}`)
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
  }, [])
}
