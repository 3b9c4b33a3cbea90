// Plays a scene of 200 animated elements in the real binary (WebKitGTK under Xvfb)
// and prints the frames per second that the page's animation frames reach.
// Run under Xvfb: see the real-app test line in the README.
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { cpus, loadavg } from 'node:os'
import { afterAll, it } from 'vitest'
import { createEditorStateFromDocument } from '../web/model/editorState'
import { createDefaultDocument } from '../web/model/factories'
import { serializeProject } from '../web/model/projectFile'
import { benchmarkScene } from '../web/testing/stageFixtures'
import { AppSession, binary, binaryExists, newProfile, removeProfiles, sleep } from '../tests/app/harness'

const ELEMENTS = 200
const SECONDS = 4
const SPACE = '\uE00D'

afterAll(removeProfiles)

/** Counts the page's animation frames and the playhead's frame times over a few seconds. */
const COUNT_FRAMES = `return new Promise((done) => {
  const gaps = []
  let last = performance.now()
  const end = last + arguments[0] * 1000
  const tick = (now) => {
    gaps.push(now - last)
    last = now
    if (now < end) requestAnimationFrame(tick)
    else done(gaps)
  }
  requestAnimationFrame(tick)
})`

async function measure(label: string, env: Record<string, string>): Promise<string> {
  const profile = await newProfile()
  Object.assign(profile.env, env)
  const project = join(profile.root, 'bench.vln')
  const scene = benchmarkScene(ELEMENTS)
  const document = { ...createDefaultDocument('Benchmark'), scenes: [scene] }
  writeFileSync(project, serializeProject(createEditorStateFromDocument(document)))
  const app = await AppSession.launch(profile, { args: [project] })
  try {
    await app.waitForText('[data-testid=status-line]', 'Opened bench')
    await sleep(1000)
    await app.pressKey(SPACE)
    await sleep(500)
    const gaps = (await app.execute<number[]>(COUNT_FRAMES, SECONDS)).slice(1)
    const seconds = gaps.reduce((sum, gap) => sum + gap, 0) / 1000
    const sorted = [...gaps].sort((a, b) => a - b)
    const p95 = sorted[Math.min(sorted.length - 1, Math.ceil(0.95 * sorted.length) - 1)]
    return `  ${label}: ${(gaps.length / seconds).toFixed(1)} frames/s, frame gap median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, p95 ${p95.toFixed(1)} ms (${gaps.length} frames)`
  } finally {
    await app.close()
  }
}

it(`plays ${ELEMENTS} animated elements in the desktop app`, async () => {
  if (!binaryExists()) throw new Error(`no binary at ${binary}; build it first or set VORLANE_BINARY`)
  const lines = [`desktop app playback, ${ELEMENTS} animated elements, WebKitGTK under Xvfb`]
  lines.push(`  (machine load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores)`)
  lines.push(await measure('default renderer', {}))
  lines.push(await measure('WEBKIT_DISABLE_DMABUF_RENDERER=1', { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }))
  console.log(lines.join('\n'))
}, 180_000)
