import { describe, expect, it } from 'vitest'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import type { Page } from 'playwright-core'
import { repoRoot, usePageFixture } from './harness'
import { WIDE_BLUR } from '../../web/testing/stageFixtures'

// The fixture stage sits at the window's top-left corner in a 1000 × 600 box; its
// 1280 × 720 preview space is fitted at 0.78125 pixels per unit, 18.75 px from the top.
const SCALE = 0.78125
const TOP = 18.75
const toClient = (x: number, y: number) => ({ x: x * SCALE, y: TOP + y * SCALE })

const fixture = usePageFixture('testing/stage.html')

interface Call {
  name: string
  args: any[]
}

async function openStage(query = ''): Promise<Page> {
  const page = await fixture.browser.newPage({ viewport: { width: 1200, height: 800 } })
  await page.goto(`${fixture.url}/testing/stage.html?view=stage${query}`)
  await page.locator('[data-element-id="box"]').waitFor()
  return page
}

const calls = (page: Page, name?: string): Promise<Call[]> =>
  page.evaluate((wanted) => window.__probe.calls.filter((call) => !wanted || call.name === wanted), name)
const lastUpdate = async (page: Page) => (await calls(page, 'update')).at(-1)?.args[0]
const selection = (page: Page): Promise<string[]> => page.evaluate(() => window.__probe.selection())

async function drag(page: Page, from: { x: number; y: number }, dx: number, dy: number, steps = 5) {
  await page.mouse.move(from.x, from.y)
  await page.mouse.down()
  await page.mouse.move(from.x + dx, from.y + dy, { steps })
  await page.mouse.up()
}

describe('canvas stage', () => {
  it('moves an element by the matching preview units, snapped to the grid', async () => {
    const page = await openStage()
    // 101 px at 0.78125 px per unit is 129.28 units: x 80 -> 209.28, snapped to 208.
    await drag(page, toClient(180, 170), 101, 50)
    const all = (await calls(page)).filter((call) => call.name !== 'pointer')
    expect(all[0]).toEqual({ name: 'select', args: ['box', { shift: false, meta: false }] })
    const moved = await lastUpdate(page)
    expect(moved.id).toBe('box')
    // The whole box goes onto the grid: the height 100 becomes 104.
    expect(moved.transform).toEqual({ x: 208, y: 184, width: 200, height: 104, rotation: 0 })
    // Every report lies on the grid, and none follows the release.
    for (const call of await calls(page, 'update')) {
      expect(call.args[0].transform.x % 8).toBe(0)
      expect(call.args[0].transform.y % 8).toBe(0)
    }
    expect(all.at(-1)?.name).not.toBe('reflow')
    await page.close()
  })

  it('resizes from a corner, freely and with the ratio lock', async () => {
    const page = await openStage()
    await page.mouse.click(toClient(180, 170).x, toClient(180, 170).y)
    // 50 × 30 px is 64 × 38.4 units: 264 × 138.4, snapped to 264 × 136.
    await drag(page, toClient(280, 220), 50, 30)
    expect((await lastUpdate(page)).transform).toEqual({ x: 80, y: 120, width: 264, height: 136, rotation: 0 })

    const selects = (await calls(page, 'select')).length
    // Shift at the press locks the 2:1 ratio: width 264 + 64 = 328, height 164 -> 168.
    const corner = toClient(80 + 264, 120 + 136)
    await page.keyboard.down('Shift')
    await drag(page, corner, 50, 200)
    await page.keyboard.up('Shift')
    expect((await lastUpdate(page)).transform).toEqual({ x: 80, y: 120, width: 328, height: 168, rotation: 0 })
    // A handle press neither selects nor moves.
    expect((await calls(page, 'select')).length).toBe(selects)

    // The "nw" handle keeps the opposite corner and stops at the minimum size.
    await drag(page, toClient(80, 120), 600, 600)
    expect((await lastUpdate(page)).transform).toEqual({ x: 376, y: 256, width: 32, height: 32, rotation: 0 })
    await page.close()
  })

  it('rotates by half a degree per unit of horizontal travel', async () => {
    const page = await openStage()
    await page.mouse.click(toClient(180, 170).x, toClient(180, 170).y)
    const knob = await page.locator('[data-selection-for="box"] .rotation-handle').boundingBox()
    const centre = { x: knob!.x + knob!.width / 2, y: knob!.y + knob!.height / 2 }
    await drag(page, centre, 90, 0)
    // 90 px = 115.2 units -> 57.6 degrees.
    expect((await lastUpdate(page)).transform.rotation).toBeCloseTo(57.6, 5)
    // Vertical travel turns nothing: the drag starts again from the stored 57.6 degrees.
    const knobNow = await page.locator('[data-selection-for="box"] .rotation-handle').boundingBox()
    await drag(page, { x: knobNow!.x + knobNow!.width / 2, y: knobNow!.y + knobNow!.height / 2 }, 0, 120)
    expect((await lastUpdate(page)).transform.rotation).toBeCloseTo(57.6, 5)
    await page.close()
  })

  it('zooms with the control and Ctrl+wheel, pans with the wheel and Alt-drag', async () => {
    const page = await openStage()
    const wrapper = page.getByTestId('stage-wrapper')
    const label = page.getByTestId('zoom-percentage')
    await expect.poll(() => label.innerText()).toBe('100%')

    await page.mouse.move(500, 300)
    await page.keyboard.down('Control')
    await page.mouse.wheel(0, 100)
    await page.keyboard.up('Control')
    await expect.poll(() => label.innerText()).toBe('50%')
    // Centred while smaller than the container: (1000 - 500) / 2, (600 - 281.25) / 2.
    await expect.poll(() => wrapper.evaluate((node) => node.style.transform)).toBe('translate(250px, 159.375px) scale(0.390625)')

    await page.getByRole('button', { name: 'Zoom in' }).click()
    await expect.poll(() => label.innerText()).toBe('55%')

    await page.mouse.move(500, 300)
    await page.mouse.wheel(30, 40)
    await expect
      .poll(() => wrapper.evaluate((node) => node.style.transform))
      .toBe('translate(195px, 105.312px) scale(0.429688)')

    await label.click()
    await expect.poll(() => wrapper.evaluate((node) => node.style.transform)).toBe('translate(0px, 18.75px) scale(0.78125)')

    // Meta (Command) zooms like Ctrl.
    await page.keyboard.down('Meta')
    await page.mouse.wheel(0, -100)
    await page.keyboard.up('Meta')
    await expect.poll(() => label.innerText()).toBe('150%')
    await label.click()
    await expect.poll(() => label.innerText()).toBe('100%')

    // Alt with a press on the empty scene pans by screen pixels and clears the selection.
    const before = (await calls(page, 'select')).length
    const empty = toClient(1200, 300)
    await page.keyboard.down('Alt')
    await page.mouse.move(empty.x, empty.y)
    await page.mouse.down()
    await expect.poll(() => page.locator('.canvas-stage').evaluate((node) => (node as HTMLElement).style.cursor)).toBe('grabbing')
    await page.mouse.move(empty.x - 40, empty.y - 10, { steps: 4 })
    await page.mouse.up()
    await page.keyboard.up('Alt')
    await expect.poll(() => wrapper.evaluate((node) => node.style.transform)).toBe('translate(-40px, 8.75px) scale(0.78125)')
    const selects = await calls(page, 'select')
    expect(selects.slice(before).map((call) => call.args[0])).toEqual([null])

    // Zoom out stops at 25 % and disables its button.
    for (let i = 0; i < 3; i++) {
      await page.keyboard.down('Control')
      await page.mouse.wheel(0, 300)
      await page.keyboard.up('Control')
    }
    await expect.poll(() => label.innerText()).toBe('25%')
    expect(await page.getByRole('button', { name: 'Zoom out' }).isDisabled()).toBe(true)
    await page.close()
  })

  it('clears the selection on a press on the empty stage and hides invisible elements', async () => {
    const page = await openStage()
    await page.mouse.click(toClient(180, 170).x, toClient(180, 170).y)
    expect(await selection(page)).toEqual(['box'])
    await page.mouse.click(toClient(1200, 650).x, toClient(1200, 650).y)
    expect(await selection(page)).toEqual([])
    expect((await calls(page, 'select')).map((call) => call.args[0])).toEqual(['box', null])
    expect(await page.locator('[data-element-id="hidden"]').count()).toBe(0)
    // A press where the hidden element would be reaches the empty scene.
    await page.mouse.click(toClient(450, 170).x, toClient(450, 170).y)
    expect((await calls(page, 'select')).map((call) => call.args[0])).toEqual(['box', null, null])
    // So does a press on the margin below the scene, outside the stage box.
    await page.mouse.click(toClient(180, 170).x, toClient(180, 170).y)
    await page.mouse.click(500, 595)
    expect(await selection(page)).toEqual([])
    expect((await calls(page, 'select')).map((call) => call.args[0])).toEqual(['box', null, null, 'box', null])
    await page.close()
  })

  it('keeps the handles and the knob pressable where the element\'s box or the scene would clip them', async () => {
    const page = await openStage()
    const topmost = (point: { x: number; y: number }) =>
      page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.className ?? null, point)
    const centreOf = async (selector: string) => {
      const box = await page.locator(selector).boundingBox()
      return { x: box!.x + box!.width / 2, y: box!.y + box!.height / 2 }
    }

    // The knob of an element at the scene's top edge lies above the scene.
    await page.mouse.click(toClient(560, 30).x, toClient(560, 30).y)
    const knob = await centreOf('[data-selection-for="edge"] .rotation-handle')
    expect(knob.y).toBeLessThan(TOP)
    expect(await topmost(knob)).toContain('rotation-handle')
    await drag(page, knob, 90, 0)
    expect(await lastUpdate(page)).toMatchObject({ id: 'edge', transform: { rotation: expect.closeTo(57.6, 5) } })

    // An image with rounded corners clips its content, not its knob or the outer half of its handles.
    await page.mouse.click(toClient(1100, 475).x, toClient(1100, 475).y)
    expect(await topmost(await centreOf('[data-selection-for="photo"] .rotation-handle'))).toContain('rotation-handle')
    const outside = toClient(997, 397)
    expect(await topmost(outside)).toContain('handle-nw')
    await drag(page, outside, -25, 0)
    expect(await lastUpdate(page)).toMatchObject({ id: 'photo', transform: { x: 968, width: 232 } })
    await page.close()
  })

  it('reaches a group child by double press and reflows the group after dragging it', async () => {
    const page = await openStage()
    const child = toClient(650, 350)
    await page.mouse.click(child.x, child.y)
    expect(await selection(page)).toEqual(['group'])
    expect((await calls(page, 'reflow')).length).toBe(0)

    await page.mouse.dblclick(child.x, child.y)
    expect(await selection(page)).toEqual(['childA'])
    // The selected child shows handles; a selected group shows none.
    expect(await page.locator('[data-selection-for="childA"] .resize-handle').count()).toBe(4)

    await drag(page, child, 40, 0)
    const moved = await lastUpdate(page)
    expect(moved.id).toBe('childA')
    expect(moved.transform.x).toBe(48) // 0 + 51.2 units, snapped
    expect((await calls(page, 'reflow')).map((call) => call.args[0])).toEqual(['group'])
    // A click without movement on the selected child still reflows its group.
    await page.mouse.click(toClient(690, 350).x, toClient(690, 350).y)
    expect((await calls(page, 'reflow')).map((call) => call.args[0])).toEqual(['group', 'group'])

    // Shift adds to the selection.
    await page.keyboard.down('Shift')
    await page.mouse.click(toClient(180, 170).x, toClient(180, 170).y)
    await page.keyboard.up('Shift')
    expect(await selection(page)).toEqual(['childA', 'box'])
    await page.close()
  })

  it('reports the pointer in preview units over the stage and null when it leaves', async () => {
    const page = await openStage()
    const point = toClient(640, 360)
    await page.mouse.move(point.x, point.y)
    const pointer = (await calls(page, 'pointer')).at(-1)!.args[0]
    expect(pointer.x).toBeCloseTo(640, 0)
    expect(pointer.y).toBeCloseTo(360, 0)
    await page.mouse.move(500, 595)
    await expect.poll(async () => (await calls(page, 'pointer')).at(-1)!.args[0]).toBeNull()
    await page.close()
  })

  it('shows the docked scene cards above the scene and reports their clicks', async () => {
    const page = await openStage('&cards')
    // The cards sit 120 units above the scene: zoom out to bring them into the box.
    await page.mouse.move(500, 300)
    await page.keyboard.down('Control')
    await page.mouse.wheel(0, 100)
    await page.keyboard.up('Control')
    const card = page.locator('[data-scene-card="scene-main"]')
    expect(await card.innerText()).toContain('1')
    expect(await card.innerText()).toContain('scene-main')
    expect(await card.innerText()).toContain('5.0s')
    await card.click()
    await page.getByRole('button', { name: 'Add Scene' }).click()
    await page.getByRole('button', { name: 'Float scene selector' }).click()
    const names = (await calls(page)).filter((call) => call.name !== 'pointer').map((call) => [call.name, ...call.args])
    expect(names).toEqual([['selectScene', 'scene-main'], ['addScene'], ['toggleCards']])
    await page.close()
  })

  it('scrolls the scene-card strip sideways with the wheel instead of panning the stage', async () => {
    const page = await openStage('&cards&extraScenes=14')
    const wrapper = page.getByTestId('stage-wrapper')
    await page.mouse.move(500, 300)
    await page.keyboard.down('Control')
    await page.mouse.wheel(0, 100)
    await page.keyboard.up('Control')
    const placed = await wrapper.evaluate((node) => node.style.transform)
    const strip = page.locator('[data-scene-strip]')
    const card = await page.locator('[data-scene-card="scene-main"]').boundingBox()
    await page.mouse.move(card!.x + card!.width / 2, card!.y + card!.height / 2)
    await page.mouse.wheel(0, 120)
    await expect.poll(() => strip.evaluate((node) => node.scrollLeft)).toBeGreaterThan(0)
    const scrolled = await strip.evaluate((node) => node.scrollLeft)
    await page.mouse.wheel(80, 0)
    await expect.poll(() => strip.evaluate((node) => node.scrollLeft)).toBeGreaterThan(scrolled)
    expect(await wrapper.evaluate((node) => node.style.transform)).toBe(placed)
    // Elsewhere the wheel still pans.
    await page.mouse.move(500, 400)
    await page.mouse.wheel(0, 40)
    await expect.poll(() => wrapper.evaluate((node) => node.style.transform)).not.toBe(placed)
    await page.close()
  })

  describe('a line far wider than the scene', () => {
    // The drawn pieces of text of each line of a text (blanks left out) in line order, and the scene, in client pixels.
    const drawn = (page: Page, id: string) =>
      page.evaluate((elementId) => {
        const box = (node: Element) => {
          const { left, top, right, bottom } = node.getBoundingClientRect()
          return { left, top, right, bottom }
        }
        const lines = new Map<string, ReturnType<typeof box>[]>()
        for (const piece of document.querySelectorAll<HTMLElement>(`[data-element-id="${elementId}"] .element-text-line`)) {
          if (piece.textContent!.trim() === '') continue
          lines.set(piece.style.top, [...(lines.get(piece.style.top) ?? []), box(piece)])
        }
        return { lines: [...lines.values()], scene: box(document.querySelector('.canvas-scene')!) }
      }, id)
    type Rect = { left: number; top: number; right: number; bottom: number }
    const meets = (a: Rect, b: Rect) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top

    /**
     * What the scene shows of the line is drawn, and little else: some pieces lie
     * in the scene (grown by how far a blur carries), and the first and the last
     * lie outside it. The runs drawn are one stretch of a straight line, so
     * everything between, all the scene shows, is drawn.
     */
    async function expectShownDrawn(page: Page, id: string, reachUnits = 0) {
      const { lines, scene } = await drawn(page, id)
      const reach = (reachUnits * (scene.right - scene.left)) / 1280
      const seen = { left: scene.left - reach, top: scene.top - reach, right: scene.right + reach, bottom: scene.bottom + reach }
      // Both lines of the text (4,000 words wrap once in the 100,000-wide box) cross the scene far from their ends.
      expect(lines).toHaveLength(2)
      for (const pieces of lines) {
        expect(pieces.length).toBeLessThan(1_000)
        expect(pieces.some((piece) => meets(piece, seen))).toBe(true)
        expect(meets(pieces[0], seen)).toBe(false)
        expect(meets(pieces.at(-1)!, seen)).toBe(false)
      }
    }

    it.each([
      ['starting far left of the scene', 'wide-plain', 0],
      ['turned across the scene', 'wide-turned', 0],
      ['in a turned group scaled to half', 'wide-nested', 0],
      ['blurred so far that runs outside blur into the scene', 'wide-blurred', WIDE_BLUR],
    ])('draws what the scene shows of it %s, and not the thousands of runs beyond', async (_case, id, reach) => {
      const page = await fixture.browser.newPage({ viewport: { width: 1200, height: 800 } })
      await page.goto(`${fixture.url}/testing/stage.html?view=wideText`)
      await page.locator(`[data-element-id="${id}"] .element-text-line`).first().waitFor()
      await expectShownDrawn(page, id, reach)
      // Zoomed out, the scene still clips its elements: the same runs show.
      await page.mouse.move(500, 300)
      await page.keyboard.down('Control')
      await page.mouse.wheel(0, 300)
      await page.keyboard.up('Control')
      await expect.poll(() => page.getByTestId('stage-wrapper').evaluate((node) => node.style.transform)).toContain('scale(0.')
      await expectShownDrawn(page, id, reach)
      await page.close()
    })

    it('draws what shows of it while it is dragged', async () => {
      const page = await fixture.browser.newPage({ viewport: { width: 1200, height: 800 } })
      await page.goto(`${fixture.url}/testing/stage.html?view=wideText`)
      const first = page.locator('[data-element-id="wide-plain"] .element-text-line').first()
      await first.waitFor()
      // Far enough that the runs shown before all leave the scene.
      await drag(page, toClient(300, 60), 1100, 0, 8)
      await expect.poll(async () => (await lastUpdate(page))?.transform.x).toBeGreaterThan(-30_000 + 1000)
      await expectShownDrawn(page, 'wide-plain')
      await drag(page, toClient(300, 60), -1100, 0, 8)
      await expect.poll(async () => (await lastUpdate(page))?.transform.x).toBeLessThan(-30_000 + 100)
      await expectShownDrawn(page, 'wide-plain')
      await page.close()
    })
  })

  it('saves screenshots of the templates on the stage', async () => {
    const outDir = join(repoRoot, 'tests/out')
    mkdirSync(outDir, { recursive: true })
    for (const index of [0, 1, 2]) {
      const page = await fixture.browser.newPage({ viewport: { width: 1000, height: 600 } })
      await page.goto(`${fixture.url}/testing/stage.html?view=template&index=${index}&time=2500`)
      await page.locator('.canvas-scene').waitFor()
      const elements = await page.locator('.canvas-element').count()
      expect(elements).toBeGreaterThan(0)
      await page.waitForTimeout(200)
      await page.screenshot({ path: join(outDir, `stage-template-${index}.png`) })
      await page.close()
    }
  })
})
