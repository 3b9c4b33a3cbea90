// Lists of thousands of records draw only the rows in view: the animation
// panel's keyframe list and the layers panel keep their full height, show the
// right rows wherever they are scrolled, and the rows far down the list take
// drags, keys and renaming as the first rows do.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { usePageFixture } from './harness'

const timeline = usePageFixture('testing/timeline.html')
const panels = usePageFixture('testing/panels.html')

const frame = (page: Page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(null)))))

/** The scrolling box around a list, its view's top in list coordinates set to `top` px. */
async function scrollListTo(page: Page, listSelector: string, top: number) {
  await page.locator(listSelector).evaluate((list, wanted) => {
    let box = list.parentElement
    while (box && !['auto', 'scroll'].includes(getComputedStyle(box).overflowY)) box = box.parentElement
    const listTop = list.getBoundingClientRect().top - box!.getBoundingClientRect().top + box!.scrollTop
    box!.scrollTop = listTop + wanted
  }, top)
  await frame(page)
}

/** What the page shows `dy` px below the top edge of the list's scrolling box, `dx` px in. */
async function rowAtViewTop(page: Page, listSelector: string, rowSelector: string, dy: number, dx = 40): Promise<string> {
  return page.locator(listSelector).evaluate(
    (list, { rowSelector, dy, dx }) => {
      let box = list.parentElement
      while (box && !['auto', 'scroll'].includes(getComputedStyle(box).overflowY)) box = box.parentElement
      const view = box!.getBoundingClientRect()
      const hit = document.elementFromPoint(view.left + dx, view.top + dy)?.closest(rowSelector)
      return hit?.textContent ?? ''
    },
    { rowSelector, dy, dx },
  )
}

describe('the animation panel’s list of 10,000 keyframes', () => {
  const LIST = '[data-testid=keyframe-list] [data-keyframe-count]'
  const PITCH = 23 // a 19 px row and the 4 px gap after it
  const timeOf = (k: number) => Math.round((k * 2000) / 9999)

  async function openMany(): Promise<Page> {
    const page = await timeline.browser.newPage({ viewport: { width: 1200, height: 700 } })
    await page.goto(`${timeline.url}/testing/timeline.html?select=title&snap=0&keyframes=10000`)
    await page.evaluate(() => window.__timeline.set({ selectedAnimationId: 'anim-many' }))
    await page.locator(LIST).waitFor()
    return page
  }

  it('keeps the whole list’s height, draws the rows in view and shows the right ones wherever it is scrolled', async () => {
    const page = await openMany()
    const list = page.locator(LIST)
    expect(await list.getAttribute('data-keyframe-count')).toBe('10000')
    expect((await list.boundingBox())!.height).toBe(10_000 * PITCH - 4)
    const drawn = () => page.locator('[data-keyframe-row]').count()
    expect(await drawn()).toBeGreaterThan(3)
    expect(await drawn()).toBeLessThan(100)
    expect((await page.locator('[data-keyframe-row]').first().innerText()).replace(/\s+/g, ' ')).toBe('1. 0ms 0.00')

    for (const k of [5000, 9990, 137]) {
      await scrollListTo(page, LIST, k * PITCH)
      // 8 px into the row at the top of the view, and the one three rows below.
      expect(await rowAtViewTop(page, LIST, '[data-keyframe-row]', 8)).toBe(`${k + 1}.${timeOf(k)}ms${(k % 2).toFixed(2)}`)
      expect(await rowAtViewTop(page, LIST, '[data-keyframe-row]', 8 + 3 * PITCH)).toBe(`${k + 4}.${timeOf(k + 3)}ms${((k + 3) % 2).toFixed(2)}`)
      expect(await drawn()).toBeLessThan(100)
    }
    await page.close()
  })

  it('shows the times a later drag of the bar gives, in the rows scrolled to', async () => {
    const page = await openMany()
    await scrollListTo(page, LIST, 5000 * PITCH)
    await page.locator('[data-animation-id=anim-many]').scrollIntoViewIfNeeded()
    const bar = (await page.locator('[data-animation-id=anim-many]').boundingBox())!
    const from = { x: bar.x + 20, y: bar.y + bar.height / 2 }
    await page.mouse.move(from.x, from.y)
    await page.mouse.down()
    await page.mouse.move(from.x + 60, from.y, { steps: 4 })
    await page.mouse.up()
    const reports = await page.evaluate(() => window.__timeline.calls.filter((call) => call.name === 'updateAnimation'))
    const moved = (reports.at(-1)!.args[1] as { keyframes: { timeMs: number }[] }).keyframes
    const shift = moved[0].timeMs
    expect(shift).toBeGreaterThan(0)
    expect(moved[5000].timeMs).toBe(timeOf(5000) + shift)
    await frame(page)
    expect(await rowAtViewTop(page, LIST, '[data-keyframe-row]', 8)).toBe(`5001.${timeOf(5000) + shift}ms0.00`)
    await page.close()
  })
})

describe('the layers panel with 10,000 elements', () => {
  const TREE = '[data-testid=layer-tree]'
  const ROW = 32 // 4 px above and below the 24 px visibility button

  async function openRows(): Promise<Page> {
    const page = await panels.browser.newPage({ viewport: { width: 1200, height: 800 } })
    await page.goto(`${panels.url}/testing/panels.html?rows=10000`)
    await page.locator('[data-layer-id="R0"]').waitFor()
    return page
  }
  const idAtViewTop = (page: Page, dy: number) =>
    page.locator(TREE).evaluate((tree, y) => {
      const view = tree.parentElement!.getBoundingClientRect()
      return document.elementFromPoint(view.left + 100, view.top + y)?.closest('[data-layer-id]')?.getAttribute('data-layer-id') ?? null
    }, dy)
  const drawnRows = (page: Page) => page.locator(`${TREE} [role=treeitem]`).count()
  const topLevel = (page: Page): Promise<string[]> => page.evaluate(() => window.__panels.state().document.scenes[0].elements.map((e) => e.id))

  it('keeps the tree’s height and shows the right rows wherever it is scrolled', async () => {
    const page = await openRows()
    expect((await page.locator(TREE).boundingBox())!.height).toBeCloseTo(10_000 * ROW, 1)
    expect(await drawnRows(page)).toBeLessThan(100)
    for (const k of [0, 5000, 9950]) {
      await scrollListTo(page, TREE, k * ROW)
      expect([await idAtViewTop(page, 8), await idAtViewTop(page, 8 + 5 * ROW)]).toEqual([`R${k}`, `R${k + 5}`])
      expect(await drawnRows(page)).toBeLessThan(100)
    }
    await page.close()
  })

  it('reorders a row far down the list by dragging its grip', async () => {
    const page = await openRows()
    await scrollListTo(page, TREE, 5000 * ROW)
    const grip = (await page.locator('[data-layer-id="R5001"] [data-grip]').boundingBox())!
    const target = (await page.locator('[data-layer-id="R5003"]').boundingBox())!
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2)
    await page.mouse.down()
    await page.mouse.move(target.x + 100, target.y + target.height * 0.8, { steps: 8 })
    await page.mouse.up()
    expect(await page.evaluate(() => window.__panels.calls.filter((call) => call.name === 'reorder').map((call) => call.args))).toEqual([['R5001', 5003, null]])
    expect((await topLevel(page)).slice(5000, 5005)).toEqual(['R5000', 'R5002', 'R5003', 'R5001', 'R5004'])
    await frame(page)
    expect(await idAtViewTop(page, 8 + 3 * ROW)).toBe('R5001')
    await page.close()
  })

  it('brings the row the arrow keys select into view, and renames it on Enter', async () => {
    const page = await openRows()
    await page.locator(TREE).focus()
    // Nothing selected: ArrowUp selects the last row, 320,000 px down.
    await page.keyboard.press('ArrowUp')
    await expect.poll(() => page.evaluate(() => window.__panels.state().selection.elementIds)).toEqual(['R9999'])
    await frame(page)
    const view = (await page.locator(TREE).evaluate((tree) => tree.parentElement!.getBoundingClientRect().toJSON())) as DOMRect
    const last = (await page.locator('[data-layer-id="R9999"]').boundingBox())!
    expect(last.y).toBeGreaterThanOrEqual(view.top)
    expect(last.y + last.height).toBeLessThanOrEqual(view.bottom + 0.5)
    // ArrowDown wraps to the first row, back at the top.
    await page.keyboard.press('ArrowDown')
    await frame(page)
    expect(await idAtViewTop(page, 8)).toBe('R0')

    await page.keyboard.press('ArrowUp')
    await page.keyboard.press('Enter')
    const field = page.getByRole('textbox', { name: 'Layer name' })
    await field.fill('Last row')
    await field.press('Enter')
    expect(await page.evaluate(() => window.__panels.calls.filter((call) => call.name === 'rename').map((call) => call.args))).toEqual([['R9999', 'Last row']])
    await page.close()
  })
})
