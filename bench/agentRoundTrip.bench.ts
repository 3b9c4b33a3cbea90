// The agent's round trip in the real app: from "execute_command" to the
// "document_changed" it causes, with a 1 MB document open. The command crosses
// the bridge to the page, goes through the relay and the store, and the page's
// push comes back through the mirror to the agent. Needs the built binary; run
// through the private network namespace under Xvfb:
//   bash scripts/isolated.sh xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
//     npx vitest run --config vitest.bench.config.ts bench/agentRoundTrip.bench.ts
import { it } from 'vitest'
import { VIRTUAL_DISPLAY_ENV, newProfile, useAppFixture, waitUntil } from '../tests/app/harness'
import { percentile } from './figures'

const ROUNDS = 40

const apps = useAppFixture()

it('prints the round trip from execute_command to document_changed with a 1 MB document', async () => {
  // The page's push waits for an animation frame: use the renderer scripts/run.sh
  // picks on a virtual display, which gives frames at the display's rate.
  const profile = await newProfile()
  Object.assign(profile.env, VIRTUAL_DISPLAY_ENV)
  const session = await apps.launch(profile)
  await session.waitForShell()
  const socket = await apps.connectBridge()
  const waiting = new Map<string, (at: number) => void>()
  let mirror: any
  socket.on('message', (data) => {
    const at = performance.now()
    const message = JSON.parse(String(data))
    if (message.type === 'document') mirror = message.document
    if (message.type === 'document_changed') waiting.get(message.document.name)?.(at)
  })
  const changeTo = (command: object, name: string) =>
    new Promise<number>((done) => {
      const start = performance.now()
      waiting.set(name, (at) => {
        waiting.delete(name)
        done(at - start)
      })
      socket.send(JSON.stringify({ type: 'execute_command', command }))
    })

  // Grow the page's own document to about 1 MB with copies of its elements, in
  // a scene of their own: the figure is the bridge and the relay, not the
  // drawing of thousands of elements on the stage.
  await waitUntil(() => {
    socket.send(JSON.stringify({ type: 'get_document' }))
    return mirror?.globalTimeline ? true : undefined
  }, 'the page document')
  // For comparison: the same with the page's small start document.
  const measure = async (label: string, bytes: number) => {
    const times: number[] = []
    for (let round = 0; round < ROUNDS; round += 1) {
      const name = `${label} ${round}`
      times.push(await changeTo({ type: 'document.rename', name }, name))
    }
    console.log(
      `agent round trip (execute_command -> document_changed), ${(bytes / 1e6).toFixed(2)} MB document, ${ROUNDS} rounds: ` +
        `median ${percentile(times, 0.5).toFixed(1)} ms, 95th percentile ${percentile(times, 0.95).toFixed(1)} ms, best ${Math.min(...times).toFixed(1)} ms`,
    )
  }
  await measure('Small', JSON.stringify(mirror).length)

  const document = structuredClone(mirror)
  const template = document.scenes[0].elements
  const elements: unknown[] = []
  for (let i = 0; JSON.stringify(elements).length < 1_000_000; i += 1) {
    for (const element of template) elements.push({ ...element, id: `${element.id}_copy_${i}` })
  }
  document.scenes.push({ ...document.scenes[0], id: 'scene_bulk', name: 'Bulk', elements })
  document.name = 'Large'
  await changeTo({ type: 'document.replace', document }, 'Large')
  const bytes = JSON.stringify(document).length

  await measure('Large', bytes)
  socket.close()
}, 300_000)
