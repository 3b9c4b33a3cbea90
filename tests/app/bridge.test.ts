// The real binary's agent bridge: a WebSocket client on the loopback port talks to
// the running editor while WebKitWebDriver acts inside its page.
import { expect, it } from 'vitest'
import type WebSocket from 'ws'
import { newProfile, useAppFixture, waitUntil } from './harness'

const apps = useAppFixture()

// A client that keeps every message it receives, in order.
async function connect(): Promise<{ socket: WebSocket; messages: any[]; next: () => Promise<any> }> {
  const socket = await apps.connectBridge(10_000, 100)
  const messages: any[] = []
  socket.on('message', (data) => messages.push(JSON.parse(String(data))))
  let read = 0
  const next = async () => {
    await waitUntil(() => (messages.length > read ? true : undefined), 'a bridge message', 10_000, 10)
    return messages[read++]
  }
  return { socket, messages, next }
}

it('answers ping, the document the page pushed, pushes from the page and relays commands into it', async () => {
  const session = await apps.launch(await newProfile())
  const agent = await connect()

  agent.socket.send(JSON.stringify({ type: 'ping' }))
  expect(await agent.next()).toEqual({ type: 'pong' })

  // The page pushes its document at start; wait for it before pushing our own.
  await waitUntil(async () => {
    agent.socket.send(JSON.stringify({ type: 'get_document' }))
    let reply = await agent.next()
    while (reply.type !== 'document') reply = await agent.next()
    return reply.document.globalTimeline ? true : undefined
  }, "the page's document in the mirror")

  // A push from the page reaches every connection and becomes the mirror.
  const pushed = { version: 0, id: 'doc_pushed', name: 'Pushed from the page', scenes: [] }
  expect(await session.invoke('ws_update_document', { document: pushed })).toEqual({ ok: true, value: null })
  expect(await agent.next()).toEqual({ type: 'document_changed', document: pushed })
  agent.socket.send(JSON.stringify({ type: 'get_document' }))
  expect(await agent.next()).toEqual({ type: 'document', document: pushed })

  // An agent command reaches the page's listener as "mcp:command".
  await session.execute(
    `return window.__vorlaneHost.listen('mcp:command', (command) => { window.__relayed = command }).then(() => null)`,
  )
  const command = { type: 'document.rename', name: 'Renamed by the agent' }
  agent.socket.send(JSON.stringify({ type: 'execute_command', command }))
  expect(await agent.next()).toEqual({ type: 'command_result', success: true, error: null })
  expect(await waitUntil(() => session.execute('return window.__relayed ?? undefined'), 'the relayed command')).toEqual(command)
})
