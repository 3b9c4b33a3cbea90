// The page's console on the app's standard output: the stage traces every render,
// so a normal run stays quiet; automation (whose tests read it) and VORLANE_DEBUG=1
// let it through.
import { spawn, type ChildProcess } from 'node:child_process'
import { afterEach, describe, expect, it } from 'vitest'
import { binary, isAlive, newProfile, sleep, useAppFixture, waitUntil } from './harness'

const apps = useAppFixture()
let child: ChildProcess | undefined

afterEach(async () => {
  if (child?.pid && isAlive(child.pid)) {
    const pid = child.pid
    child.kill('SIGTERM')
    await waitUntil(() => !isAlive(pid) || undefined, 'the app to exit', 15_000)
  }
  child = undefined
})

/** Starts the app as a user does, without automation; answers what it has written so far. */
function startPlainly(env: NodeJS.ProcessEnv): () => string {
  let output = ''
  child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  child.stdout!.on('data', (chunk: Buffer) => (output += chunk.toString()))
  child.stderr!.on('data', (chunk: Buffer) => (output += chunk.toString()))
  return () => output
}

async function stop(): Promise<void> {
  const pid = child!.pid!
  child!.kill('SIGTERM')
  await waitUntil(() => !isAlive(pid) || undefined, 'the app to exit', 15_000)
}

describe('the page console', () => {
  it('reaches standard output under automation', async () => {
    let output = ''
    const session = await apps.launch(await newProfile(), { onOutput: (text) => (output += text) })
    await session.waitForShell()
    const marker = `console-marker-${Date.now()}`
    await session.execute('console.log(arguments[0]); return null', marker)
    await waitUntil(() => output.includes(marker) || undefined, 'the console message on standard output', 10_000)
  })

  it('comes on with VORLANE_DEBUG=1 and stays off in a normal run', async () => {
    // With the switch the stage's trace shows once the editor has drawn its scene ...
    const started = Date.now()
    const debug = startPlainly({ ...(await newProfile()).env, VORLANE_DEBUG: '1' })
    await waitUntil(() => debug().includes('[CanvasStage] renderNodes:') || undefined, 'the stage trace', 30_000)
    const drawnAfterMs = Date.now() - started
    await stop()

    // ... and without it nothing of the page's console shows in well over that time.
    const { env } = await newProfile()
    delete env.VORLANE_DEBUG
    const quiet = startPlainly(env)
    await waitUntil(() => quiet().includes('MCP WebSocket bridge listening') || undefined, 'the bridge', 30_000)
    await sleep(2 * drawnAfterMs + 2_000)
    expect(quiet()).not.toContain('[CanvasStage]')
    expect(quiet()).not.toContain('CONSOLE')
  })
})
