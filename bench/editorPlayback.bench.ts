// Plays a scene of 200 animated elements in the whole editor (shell, layers panel,
// inspector, timeline) in Chromium and prints the frame time: the clock's step,
// React's render and commit with the scene's evaluation, and style and layout.
// Run with `npm run bench:editor`.
import { afterAll, beforeAll, it } from 'vitest'
import { mkdtempSync } from 'node:fs'
import { cpus, loadavg, tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Browser } from 'playwright-core'
import { buildPage, launchChromium, serveFolder, type StaticServer } from '../tests/browser/harness'

const ELEMENTS = 200
const SECONDS = 5

let browser: Browser
let server: StaticServer

beforeAll(async () => {
  const outDir = await buildPage('testing/editorBench.html', mkdtempSync(join(tmpdir(), 'vorlane-bench-')))
  server = await serveFolder(outDir)
  browser = await launchChromium()
})

afterAll(async () => {
  await browser?.close()
  await server?.close()
})

function percentile(values: number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)]
}

async function play(query: string, withoutBackdropBlur: boolean): Promise<string[]> {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } })
  // The stage traces every render on the console; the attached DevTools session
  // would copy each message, which is not what a user's editor pays.
  await page.addInitScript(() => {
    console.log = () => {}
  })
  await page.goto(`${server.url}/testing/editorBench.html?count=${ELEMENTS}${query}`)
  await page.waitForFunction(() => window.__bench.ready)
  if (withoutBackdropBlur) await page.addStyleTag({ content: '* { backdrop-filter: none !important; }' })
  await page.waitForTimeout(1000)
  await page.evaluate(() => {
    window.__bench.recording = true
  })
  await page.keyboard.press('Space')
  await page.waitForTimeout(SECONDS * 1000)
  const result = await page.evaluate(() => {
    window.__bench.recording = false
    return { frameMs: window.__bench.frameMs, renderMs: window.__bench.renderMs, layoutMs: window.__bench.layoutMs }
  })
  await page.close()
  // The first frames mount what playback shows; report the steady state.
  const steady = (values: number[]) => values.slice(10)
  const line = (label: string, values: number[]) =>
    `${label}: median ${percentile(steady(values), 0.5).toFixed(2)} ms, p95 ${percentile(steady(values), 0.95).toFixed(2)} ms`
  return [
    line('  clock + React + style and layout per frame', result.frameMs),
    line('    of which clock, React render and commit, effects', result.renderMs),
    line('    of which style and layout', result.layoutMs),
    `  ${(result.frameMs.length / SECONDS).toFixed(1)} frames/s reached (paint and compositing included)`,
  ]
}

it(`plays ${ELEMENTS} animated elements in the whole editor for ${SECONDS} s`, async () => {
  const shipped = await play('', false)
  // The panels draw over the stage with a backdrop blur; software rendering
  // re-blurs them on every frame. The same run without it shows that share.
  const unblurred = await play('', true)
  console.log(
    [
      `whole-editor playback, ${ELEMENTS} animated elements, Chromium (software rendering)`,
      `  (machine load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores)`,
      'as shipped:',
      ...shipped,
      "with the panels' backdrop blur switched off:",
      ...unblurred,
    ].join('\n'),
  )
})
