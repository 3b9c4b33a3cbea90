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

it(`plays ${ELEMENTS} animated elements for ${SECONDS} s`, async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
  await page.goto(`${server.url}/testing/stage.html?view=bench&count=${ELEMENTS}&seconds=${SECONDS}`)
  await page.waitForFunction(() => window.__probe.bench !== undefined, undefined, { timeout: (SECONDS + 30) * 1000 })
  const { frameMs, evaluateMs } = await page.evaluate(() => window.__probe.bench!)
  // The first frames include mounting every element; report the steady state.
  const steady = frameMs.slice(10)
  const line = (label: string, values: number[]) =>
    `${label}: median ${percentile(values, 0.5).toFixed(2)} ms, p95 ${percentile(values, 0.95).toFixed(2)} ms`
  console.log(`stage playback, ${ELEMENTS} animated elements, ${steady.length} frames`)
  console.log(line('  evaluation + rendering per frame', steady))
  console.log(line('  evaluateScene alone', evaluateMs.slice(10)))
  await page.close()
})
