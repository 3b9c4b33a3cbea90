// Plays a scene of 200 animated elements in the whole editor (shell, layers panel,
// inspector, timeline) in Chromium and prints the frame time: the clock's step,
// React's render and commit with the scene's evaluation, and style and layout.
// Run with `npm run bench:editor`.
import { it } from 'vitest'
import { cpus, loadavg } from 'node:os'
import { usePageFixture } from '../tests/browser/harness'
import { steadyFrameLine as line } from './figures'

const ELEMENTS = 200
const SECONDS = 5

const fixture = usePageFixture('testing/editorBench.html')

async function play(query: string, withoutBackdropBlur: boolean): Promise<string[]> {
  const page = await fixture.browser.newPage({ viewport: { width: 1600, height: 1000 } })
  // The stage traces every render on the console; the attached DevTools session
  // would copy each message, which is not what a user's editor pays.
  await page.addInitScript(() => {
    console.log = () => {}
  })
  await page.goto(`${fixture.url}/testing/editorBench.html?count=${ELEMENTS}${query}`)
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
