// Plays a scene of 200 animated elements on the canvas stage in Chromium and prints
// the frame time of evaluation plus rendering. Run with `npm run bench:stage`.
import { afterAll, beforeAll, it } from 'vitest'
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Browser } from 'playwright-core'
import { buildPage, launchChromium, serveFolder, type StaticServer } from '../tests/browser/harness'

const ELEMENTS = 200
const SECONDS = 5

let browser: Browser
let server: StaticServer

beforeAll(async () => {
  // Vitest sets NODE_ENV to "test", under which Vite builds React's development
  // runtime; time the production build that the application ships.
  process.env.NODE_ENV = 'production'
  const outDir = await buildPage('testing/stage.html', mkdtempSync(join(tmpdir(), 'vorlane-bench-')))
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

async function play(query: string) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
  await page.goto(`${server.url}/testing/stage.html?view=bench&count=${ELEMENTS}&seconds=${SECONDS}${query}`)
  await page.waitForFunction(() => window.__probe.bench !== undefined, undefined, { timeout: (SECONDS + 30) * 1000 })
  const result = await page.evaluate(() => window.__probe.bench!)
  await page.close()
  // The first frames include mounting every element; report the steady state.
  const steady = (values: number[]) => values.slice(10)
  const line = (label: string, values: number[]) =>
    `${label}: median ${percentile(steady(values), 0.5).toFixed(2)} ms, p95 ${percentile(steady(values), 0.95).toFixed(2)} ms`
  return [
    line('  evaluation + rendering per frame', result.frameMs),
    line('    of which React render and commit', result.renderMs),
    line('    of which style and layout', result.layoutMs),
    line('    of which the console trace call', result.traceMs),
    line('  evaluateScene alone', result.evaluateMs),
    `  (${steady(result.frameMs).length} frames)`,
  ]
}

it(`plays ${ELEMENTS} animated elements for ${SECONDS} s`, async () => {
  const captured = await play('')
  // The attached DevTools session copies every console message; the same run with the
  // trace built but not logged shows what that capture costs.
  const quiet = await play('&quietTrace')
  console.log(
    [
      `stage playback, ${ELEMENTS} animated elements`,
      'with the console trace captured by the test driver:',
      ...captured,
      'with the trace built but not logged:',
      ...quiet,
    ].join('\n'),
  )
})
