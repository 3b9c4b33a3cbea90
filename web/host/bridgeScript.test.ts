// The desktop host's page bridge (src/host/scripts/bridge.js) run against a
// stand-in for the web view's message channel: what it tells the host about
// listeners, and what it answers the host about a delivered event.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { beforeAll, describe, expect, it } from 'vitest'
import type { HostBridge } from './index'

const KEY = 'test-key'
const posted: { command: string; args: unknown }[] = []
let bridge: HostBridge
let deliver: (key: string, event: string, payloadText: string) => number

beforeAll(() => {
  const source = readFileSync(resolve(import.meta.dirname, '../../src/host/scripts/bridge.js'), 'utf8').replace('@KEY@', KEY)
  const channel = {
    postMessage: (text: string) => {
      const message = JSON.parse(text) as { command: string; args: unknown }
      posted.push({ command: message.command, args: message.args })
      return Promise.resolve(JSON.stringify({ ok: true, value: null }))
    },
  }
  Object.assign(window, { webkit: { messageHandlers: { vorlane: channel } } })
  if (!window.fetch) Object.assign(window, { fetch: () => Promise.reject(new Error('no fetch')) })
  new Function(source)()
  bridge = window.__vorlaneHost!
  deliver = (window as unknown as { __vorlaneHostDeliver: typeof deliver }).__vorlaneHostDeliver
})

describe('the page bridge', () => {
  it('tells the host when the last handler of an event goes, not before', async () => {
    const event = 'window:close-requested'
    const first = await bridge.listen(event, () => {})
    const second = await bridge.listen(event, () => {})
    const unlistens = () => posted.filter((message) => message.command === 'plugin:event|unlisten')
    first()
    first()
    expect(unlistens()).toEqual([])
    second()
    expect(unlistens()).toEqual([{ command: 'plugin:event|unlisten', args: { event } }])
  })

  it('answers how many handlers took a delivered event', async () => {
    const event = 'test:answered'
    const got: unknown[] = []
    await bridge.listen(event, (payload) => got.push(payload))
    await bridge.listen(event, () => {
      throw new Error('broken handler')
    })
    const quiet = console.error
    console.error = () => {}
    try {
      expect(deliver(KEY, event, 'null')).toBe(1)
    } finally {
      console.error = quiet
    }
    expect(got).toEqual([null])
    expect(deliver(KEY, 'test:nobody', 'null')).toBe(0)
    expect(deliver('guess', event, 'null')).toBe(0)
  })
})
