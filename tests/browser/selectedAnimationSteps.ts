// The extremes steps for the animation with the most keyframes once it is
// selected: the animation panel then lists its keyframes. Timed from the
// press to the frame painted after it, as the user waits for it.
import type { Page } from 'playwright-core'

export interface SelectedAnimationRun {
  /** Each step's time in ms, by name. */
  times: Record<string, number>
  /** The selected animation's keyframes, and the rows of its list drawn after the later drag. */
  keyframeCount: number
  drawnRows: number
  /** The height of the list, and of its first row and the gap after it (px). */
  listHeight: number
  rowPitch: number
}

const BAR = '[data-testid=animation-bar][data-animation-id=anim-most-keyframes]'

/** Until the frame after the work has been painted: one animation frame, then the task after it. */
const painted = (page: Page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(null), 0))))

async function timed(page: Page, act: () => Promise<void>): Promise<number> {
  const before = performance.now()
  await act()
  await painted(page)
  return performance.now() - before
}

async function barPoint(page: Page) {
  const box = (await page.locator(BAR).boundingBox())!
  return { x: box.x + Math.min(box.width / 2, 60), y: box.y + box.height / 2 }
}

async function deselect(page: Page) {
  const button = page.getByRole('button', { name: 'Deselect animation' })
  if ((await button.count()) > 0) await button.click()
  await painted(page)
}

/** A drag of the bar in `steps` moves; the slowest of the moves and the release. */
async function dragBar(page: Page, dx: number, steps: number): Promise<number> {
  const from = await barPoint(page)
  await page.mouse.move(from.x, from.y)
  await page.mouse.down()
  let slowest = 0
  for (let step = 1; step <= steps; step++) {
    slowest = Math.max(slowest, await timed(page, () => page.mouse.move(from.x + (dx * step) / steps, from.y)))
  }
  return Math.max(slowest, await timed(page, () => page.mouse.up()))
}

/** Runs on the extremes page with the element of most keyframes shown in the scene timeline. */
export async function runSelectedAnimation(page: Page): Promise<SelectedAnimationRun> {
  const times: Record<string, number> = {}
  await deselect(page)
  const at = await barPoint(page)
  await page.mouse.move(at.x, at.y)
  times['selected animation, most keyframes: select (click on its bar)'] = await timed(page, async () => {
    await page.mouse.down()
    await page.mouse.up()
  })
  await deselect(page)
  // A drag selects the bar at its release.
  times['selected animation, most keyframes: first drag (slowest move or release)'] = await dragBar(page, -300, 6)
  times['selected animation, most keyframes: later drag (slowest move or release)'] = await dragBar(page, 300, 6)

  const listed = await page.evaluate(() => {
    const list = document.querySelector<HTMLElement>('[data-testid=keyframe-list] [data-keyframe-count]')
    const rows = [...document.querySelectorAll<HTMLElement>('[data-keyframe-row]')].map((row) => row.getBoundingClientRect().top)
    return {
      keyframeCount: Number(list?.dataset.keyframeCount ?? 0),
      drawnRows: rows.length,
      listHeight: list?.getBoundingClientRect().height ?? 0,
      rowPitch: rows.length > 1 ? rows[1] - rows[0] : 0,
    }
  })
  return { times, ...listed }
}
