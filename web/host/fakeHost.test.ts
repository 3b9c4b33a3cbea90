import { afterEach, describe, expect, it } from 'vitest'
import { installFakeHost } from './fakeHost'
import { hasHost, invoke, listen } from './index'

afterEach(() => {
  delete (window as { __vorlaneHost?: unknown }).__vorlaneHost
})

describe('the fake host behind invoke and listen', () => {
  it('answers programmed commands and rejects others with the native text', async () => {
    expect(hasHost()).toBe(false)
    const host = installFakeHost()
    expect(hasHost()).toBe(true)
    host.handle('ws_get_port', () => 9847)
    host.handle('plugin:fs|read_text_file', () => {
      throw 'forbidden path: /etc/hostname'
    })
    await expect(invoke('ws_get_port')).resolves.toBe(9847)
    await expect(invoke('plugin:fs|read_text_file', { path: '/etc/hostname' })).rejects.toThrow('forbidden path: /etc/hostname')
    await expect(invoke('nope')).rejects.toThrow('Command nope not found')
    const bytes = new Uint8Array([1, 2])
    await invoke('plugin:fs|write_text_file', bytes, { headers: { path: '%2Ftmp%2Fa.vln' } }).catch(() => {})
    expect(host.calls.map((call) => call.command)).toEqual([
      'ws_get_port',
      'plugin:fs|read_text_file',
      'nope',
      'plugin:fs|write_text_file',
    ])
    expect(host.calls[3]).toMatchObject({ args: bytes, options: { headers: { path: '%2Ftmp%2Fa.vln' } } })
  })

  it('delivers emitted events as JSON copies until a listener unsubscribes', async () => {
    const host = installFakeHost()
    const seen: unknown[] = []
    const payload = { path: '/tmp/Demo.vln' }
    const unlisten = await listen('open-project-file', (value) => seen.push(value))
    expect(host.emit('open-project-file', payload)).toBe(1)
    expect(host.emit('mcp:command', {})).toBe(0)
    unlisten()
    expect(host.emit('open-project-file', payload)).toBe(0)
    expect(seen).toEqual([payload])
    expect(seen[0]).not.toBe(payload)
    expect(host.listenerCount('open-project-file')).toBe(0)
  })
})
