// "write_frame" from the real page: its bytes travel as a JSON list of numbers, which
// the host reads straight into bytes; lists that are not plain bytes are refused as before.
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { newProfile, useAppFixture } from './harness'

const apps = useAppFixture()

describe('write_frame', () => {
  it('writes the listed bytes and refuses what is not a byte, with the same texts', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    const created = await app.invoke('create_temp_dir')
    expect(created.ok).toBe(true)
    const dir = created.value as string

    // A frame-sized list, made in the page so that only the page's own call carries it.
    const size = 200_003
    const written = await app.execute<{ ok: boolean; error?: string }>(
      `const [path, size] = arguments;
       const data = Array.from({ length: size }, (_, i) => (i * 7 + (i >> 8)) % 256);
       return window.__vorlaneHost.invoke('write_frame', { path, data })
         .then(() => ({ ok: true }), (error) => ({ ok: false, error: String(error) }));`,
      `${dir}/frame_0001.png`,
      size,
    )
    expect(written).toEqual({ ok: true })
    const expected = Buffer.from(Array.from({ length: size }, (_, i) => (i * 7 + (i >> 8)) % 256))
    expect(readFileSync(`${dir}/frame_0001.png`).equals(expected)).toBe(true)

    expect(await app.invoke('write_frame', { path: `${dir}/empty.png`, data: [] })).toEqual({ ok: true, value: null })
    expect(readFileSync(`${dir}/empty.png`).length).toBe(0)

    const reason = 'invalid args `data` for command `write_frame`: '
    expect(await app.invoke('write_frame', { path: `${dir}/a.png`, data: [1, 256] })).toEqual({
      ok: false,
      error: reason + 'invalid value: integer `256`, expected u8 (0 to 255)',
    })
    expect(await app.invoke('write_frame', { path: `${dir}/a.png`, data: [1.5] })).toEqual({
      ok: false,
      error: reason + 'invalid type: floating point `1.5`, expected u8',
    })
    expect(await app.invoke('write_frame', { path: `${dir}/a.png`, data: ['7'] })).toEqual({
      ok: false,
      error: reason + 'invalid type: string "7", expected u8',
    })
    // Other commands still see lists of numbers as lists.
    expect(await app.invoke('ws_update_document', { document: { id: 'doc_1', scenes: [], data: [1, 2, 3] } })).toEqual({
      ok: true,
      value: null,
    })
    expect(await app.invoke('cleanup_temp_dir', { path: dir })).toEqual({ ok: true, value: null })
  })
})
