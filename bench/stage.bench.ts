// Plays a scene of 200 animated elements on the canvas stage in Chromium and prints
// the frame time of evaluation plus rendering. Run with `npm run bench:stage`.
import { beforeAll, it } from 'vitest'
import { usePageFixture } from '../tests/browser/harness'
import { steadyFrameLine as line, steadyFrames } from './figures'

const ELEMENTS = 200
const SECONDS = 5

beforeAll(() => {
  // Vitest sets NODE_ENV to "test", under which Vite builds React's development
  // runtime; time the production build that the application ships.
  process.env.NODE_ENV = 'production'
})

const fixture = usePageFixture('testing/stage.html')

async function play(query: string) {
  const page = await fixture.browser.newPage({ viewport: { width: 1280, height: 720 } })
  await page.goto(`${fixture.url}/testing/stage.html?view=bench&count=${ELEMENTS}&seconds=${SECONDS}${query}`)
  await page.waitForFunction(() => window.__probe.bench !== undefined, undefined, { timeout: (SECONDS + 30) * 1000 })
  const result = await page.evaluate(() => window.__probe.bench!)
  await page.close()
  return [
    line('  evaluation + rendering per frame', result.frameMs),
    line('    of which React render and commit', result.renderMs),
    line('    of which style and layout', result.layoutMs),
    line('    of which the console trace call', result.traceMs),
    line('  evaluateScene alone', result.evaluateMs),
    `  (${steadyFrames(result.frameMs).length} frames)`,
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
