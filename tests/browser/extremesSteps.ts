// The steps that load the document at the validator's maxima into every view
// of the editor and use it, shared by the browser test (which checks what
// happened) and the benchmark (which prints how long each step took).
import type { Browser, Page } from 'playwright-core'
import type { ExtremesProbe } from '../../web/testing/extremes'
import { runSelectedAnimation, type SelectedAnimationRun } from './selectedAnimationSteps'
import { runTextExtremes } from './extremesTextSteps'

export interface ExtremesRun {
  page: Page
  /** Page errors and failed regions seen while the steps ran. */
  errors: string[]
  /** Each step's time in ms, by name. */
  times: Record<string, number>
  depth: number
  /** What the editor held after the drags. */
  afterDrags: ReturnType<ExtremesProbe['held']>
  zoomLabel: string
  /** The markers the zoomed scene bar draws (of the 1,000 the scene holds). */
  zoomedMarkers: number
  snapped: boolean
  playbackFrames: number
  exportBytes: number
  selectedAnimation: SelectedAnimationRun
  /** The longest texts: what the stage shows of each and the bytes of their exported frames. */
  texts: Awaited<ReturnType<typeof runTextExtremes>>
}

declare global {
  interface Window {
    __extremes: ExtremesProbe
  }
}

const frame = (page: Page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done(null))))

/** A real pointer drag in `steps` moves; the time of the slowest move, measured until the next frame. */
async function drag(page: Page, selector: string, dx: number, steps: number, onMove?: () => Promise<void>): Promise<number> {
  const box = (await page.locator(selector).first().boundingBox())!
  const from = { x: box.x + Math.min(box.width / 2, 60), y: box.y + box.height / 2 }
  await page.mouse.move(from.x, from.y)
  await page.mouse.down()
  let slowest = 0
  for (let step = 1; step <= steps; step++) {
    const before = performance.now()
    await page.mouse.move(from.x + (dx * step) / steps, from.y)
    await frame(page)
    slowest = Math.max(slowest, performance.now() - before)
    await onMove?.()
  }
  await page.mouse.up()
  return slowest
}

/** `omit` names parts of the fixture to leave out ("markers,tracks"), to see what each costs. */
export async function runExtremes(browser: Browser, url: string, omit = ''): Promise<ExtremesRun> {
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } })
  const errors: string[] = []
  page.on('pageerror', (error) => errors.push(error.message))
  // The stage traces every render on the console; copying each message to the test is not what a user pays.
  await page.addInitScript(() => {
    console.log = () => {}
  })
  await page.goto(`${url}/testing/extremes.html?omit=${encodeURIComponent(omit)}`)
  await page.waitForFunction(() => window.__extremes?.ready, undefined, { timeout: 120_000 })
  const times: Record<string, number> = {}
  // Each step starts once the page has drawn what the step before changed and
  // had nothing left to do, so that no step is charged for the one before it.
  const probe = async <T>(step: (extremes: ExtremesProbe) => T) => {
    await page.evaluate(() => window.__extremesText.settled())
    return (await page.evaluate(`(${step.toString()})(window.__extremes)`)) as T
  }

  times['fixture: build and check'] = await probe((x) => x.buildMs)
  times['stage, layers panel, inspector and scene timeline: load, most keyframes'] = await probe((x) => x.load('el-keyframes'))
  for (let i = 0; i < 4; i++) await probe((x) => x.click('[data-testid=timeline] [aria-label="Zoom in"]'))
  const zoomLabel = (await page.getByTestId('zoom-label').textContent()) ?? ''
  const zoomedMarkers = await page.locator('[data-testid=scrub-bar] [data-marker-time]').count()

  // Snapping on (the default) at zoom 200 on a six-hour scene: each move snaps.
  let snapped = false
  const seeSnap = async () => {
    snapped ||= (await page.getByTestId('snap-indicator').count()) > 0
  }
  times['timeline: snapped element-bar move (slowest)'] = await drag(page, '[data-testid=element-bar]', 600, 6, seeSnap)
  times['timeline: snapped animation-bar move, most keyframes (slowest)'] = await drag(page, '[data-testid=animation-bar]', 600, 6, seeSnap)
  const afterDrags = await probe((x) => x.held())
  const selectedAnimation = await runSelectedAnimation(page)
  Object.assign(times, selectedAnimation.times)

  await probe((x) => {
    x.recording = true
  })
  await page.keyboard.press('Space')
  await page.waitForTimeout(1500)
  await page.keyboard.press('Space')
  const frames = await probe((x) => {
    x.recording = false
    return x.frameMs
  })
  times['playback: frame (slowest)'] = frames.reduce((slowest, ms) => Math.max(slowest, ms), 0)

  times['timeline: most animation rows (select)'] = await probe((x) => x.select('el-animations'))
  times['inspector: longest text (select)'] = await probe((x) => x.select('el-text'))
  times['layers panel and inspector: deepest group (select)'] = await probe((x) => x.select('group-1'))
  times['timeline: global view, most markers and audio rows'] = await probe((x) => x.click('[data-testid=timeline] button', 'Global'))
  const exported = await probe((x) => x.exportFrame(10_800_000))
  times['export: one frame at 3 h'] = exported.ms
  const texts = await runTextExtremes(page, times)

  const failed = await page.locator('[data-testid=region-failed]').allTextContents()
  for (const text of failed) errors.push(`region failed: ${text}`)
  return {
    page,
    errors,
    times,
    depth: await probe((x) => x.depth),
    afterDrags,
    zoomLabel,
    zoomedMarkers,
    snapped,
    playbackFrames: frames.length,
    exportBytes: exported.bytes,
    selectedAnimation,
    texts,
  }
}
