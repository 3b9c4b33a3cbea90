// The page's console on the app's standard output: on under automation (these
// tests read it), off in a normal run (decided natively; see page_console_test).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { AppSession, binary, binaryExists, newProfile, removeProfiles, waitUntil } from './harness'

let session: AppSession | undefined

beforeAll(() => {
  if (!binaryExists()) throw new Error(`no binary at ${binary}; build it first or set VORLANE_BINARY`)
})

afterEach(async () => {
  await session?.close()
  session = undefined
})

afterAll(removeProfiles)

describe('the page console', () => {
  it('reaches standard output under automation', async () => {
    let output = ''
    session = await AppSession.launch(await newProfile(), { onOutput: (text) => (output += text) })
    await session.waitForText('[data-testid=bridge-port]', 'Bridge port: 9847')
    const marker = `console-marker-${Date.now()}`
    await session.execute('console.log(arguments[0]); return null', marker)
    await waitUntil(() => output.includes(marker) || undefined, 'the console message on standard output', 10_000)
    expect(output).toContain(marker)
  })
})
