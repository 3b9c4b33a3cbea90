// Test-only page: the editor store with the agent relay mounted the way the
// editor shell mounts it, over a fake host. Tests drive it through window.__relay.
import { useMemo, useState } from 'react'
import { flushSync } from 'react-dom'
import { createRoot, type Root } from 'react-dom/client'
import { installFakeHost } from '../host/fakeHost'
import { EditorProvider, useEditorDispatch, useEditorState } from '../model/EditorProvider'
import { createEditorStateFromDocument } from '../model/editorState'
import { createAudioTrack } from '../model/factories'
import { box, documentWith, group, scene } from '../model/testing/fixtures'
import type { Asset, EditorAction, EditorState, VideoDocument } from '../model/types'
import { MCP_COMMAND_EVENT, useAgentRelay } from '../shell/agentRelay'
import { createCommandRunner } from '../shell/commandRunner'

const host = installFakeHost()
host.handle('ws_update_document', () => null)

// Registration with the native side completes some time after it starts; a
// test can stretch that time to unmount in between.
const fast = window.__vorlaneHost!
let listenDelayMs = 0
let listenCalls = 0
Object.defineProperty(window, '__vorlaneHost', {
  configurable: true,
  value: Object.freeze({
    invoke: fast.invoke,
    async listen(event: string, handler: (payload: unknown) => void) {
      listenCalls += 1
      const remove = await fast.listen(event, handler)
      if (listenDelayMs > 0) await new Promise((done) => setTimeout(done, listenDelayMs))
      return remove
    },
  }),
})

const asset = (id: string): Asset => ({ id, name: `${id}.png`, kind: 'image', source: `asset://${id}`, hash: id, mimeType: 'image/png', size: 3 })
const track = (id: string, assetId: string) => ({ ...createAudioTrack(assetId, id), id })

const live: { state?: EditorState; dispatch?: (action: EditorAction) => void; status: string } = { status: 'Ready' }

function Shell() {
  const editorState = useEditorState()
  const dispatch = useEditorDispatch()
  const [statusMessage, setStatusMessage] = useState('Ready')
  // The shell's command runner, as the shell builds it: one for the page's life, synced below.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const runner = useMemo(() => createCommandRunner(editorState, dispatch, (_, error) => setStatusMessage(`Command failed: ${String(error)}`)), [dispatch])
  runner.sync(editorState)
  useAgentRelay({ document: editorState.document, currentState: runner.state, send: runner.send, setStatusMessage })
  live.state = editorState
  live.dispatch = dispatch
  live.status = statusMessage
  return <div data-testid="status">{statusMessage}</div>
}

let root: Root | null = null
function mount() {
  root = createRoot(document.getElementById('root')!)
  flushSync(() =>
    root!.render(
      <EditorProvider>
        <Shell />
      </EditorProvider>,
    ),
  )
}
mount()

const relay = {
  host,
  emit: (payload: unknown) => host.emit(MCP_COMMAND_EVENT, payload),
  listeners: () => host.listenerCount(MCP_COMMAND_EVENT),
  state: () => live.state!,
  status: () => live.status,
  dispatch: (action: EditorAction) => live.dispatch!(action),
  load: (document: VideoDocument) => live.dispatch!({ type: 'load', state: createEditorStateFromDocument(document) }),
  pushes: () => host.calls.filter((call) => call.command === 'ws_update_document').map((call) => (call.args as { document: VideoDocument }).document),
  unmount: () => {
    root?.unmount()
    root = null
  },
  mount,
  slowListen: (ms: number) => {
    listenDelayMs = ms
  },
  listenCalls: () => listenCalls,
  fixtures: { box, group, scene, documentWith, asset, track },
}

declare global {
  interface Window {
    __relay: typeof relay
  }
}
window.__relay = relay
