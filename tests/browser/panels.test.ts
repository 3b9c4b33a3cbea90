import { describe, expect, it } from 'vitest'
import { join } from 'node:path'
import type { Locator, Page } from 'playwright-core'
import { hexToHsl } from '../../web/editor/color/colorConversions'
import { repoRoot, usePageFixture } from './harness'

const fixture = usePageFixture('testing/panels.html')

interface Call {
  name: string
  args: any[]
}

async function openPanels(): Promise<Page> {
  const page = await fixture.browser.newPage({ viewport: { width: 1200, height: 800 } })
  await page.goto(`${fixture.url}/testing/panels.html`)
  await page.locator('[data-layer-id="A"]').waitFor()
  return page
}

const calls = (page: Page, name?: string): Promise<Call[]> =>
  page.evaluate((wanted) => window.__panels.calls.filter((call) => !wanted || call.name === wanted), name)
const topLevel = (page: Page): Promise<string[]> =>
  page.evaluate(() => window.__panels.state().document.scenes[0].elements.map((e) => e.id))
const selection = (page: Page): Promise<string[]> => page.evaluate(() => window.__panels.state().selection.elementIds)
const element = (page: Page, id: string): Promise<any> =>
  page.evaluate((wanted) => {
    const find = (list: any[]): any => {
      for (const item of list) {
        if (item.id === wanted) return item
        const inner = item.children && find(item.children)
        if (inner) return inner
      }
      return null
    }
    return find(window.__panels.state().document.scenes[0].elements)
  }, id)
const row = (page: Page, id: string) => page.locator(`[data-layer-id="${id}"]`)

async function dragGrip(page: Page, id: string, to: { id: string; fraction: number }, hold?: (page: Page) => Promise<void>) {
  const grip = await row(page, id).locator('[data-grip]').boundingBox()
  const target = await row(page, to.id).boundingBox()
  await page.mouse.move(grip!.x + grip!.width / 2, grip!.y + grip!.height / 2)
  await page.mouse.down()
  await page.mouse.move(target!.x + 100, target!.y + target!.height * to.fraction, { steps: 8 })
  if (hold) await hold(page)
  await page.mouse.up()
}

const reorders = async (page: Page) => (await calls(page, 'reorder')).map((call) => call.args)

async function shiftClick(page: Page, ...ids: string[]) {
  await page.keyboard.down('Shift')
  for (const id of ids) await row(page, id).click()
  await page.keyboard.up('Shift')
}

describe('layers panel', () => {
  it('reorders by dragging a grip above or below a row, and into a group', async () => {
    const page = await openPanels()
    await dragGrip(page, 'A', { id: 'B', fraction: 0.85 }, async () => {
      expect(await row(page, 'B').locator('[data-drop-line]').getAttribute('data-drop-line')).toBe('after')
      expect(await page.getByTestId('layer-drag-image').textContent()).toBe('A')
    })
    expect(await reorders(page)).toEqual([['A', 1, null]])
    expect(await topLevel(page)).toEqual(['B', 'A', 'C', 'D', 'G', 'T', 'I'])
    // A release without a target moves nothing; a drop on the middle of a group row goes inside.
    await dragGrip(page, 'D', { id: 'G', fraction: 0.5 }, async () => {
      await expect.poll(() => row(page, 'G').getAttribute('class')).toContain('ring-2')
    })
    expect((await reorders(page)).at(-1)).toEqual(['D', 0, 'G'])
    expect((await element(page, 'G')).children.map((child: any) => child.id)).toEqual(['D', 'G1', 'G2'])
    // The drag's release does not select the row it lands on.
    expect(await selection(page)).toEqual([])
    await page.close()
  })

  it('drags the whole selection together, last first, and ignores short travel', async () => {
    const page = await openPanels()
    // Five pixels of travel or less is no drag; released on the same row it is a click.
    const grip = await row(page, 'C').locator('[data-grip]').boundingBox()
    await page.mouse.move(grip!.x + 4, grip!.y + 4)
    await page.mouse.down()
    await page.mouse.move(grip!.x + 4, grip!.y + 9, { steps: 3 })
    await page.mouse.up()
    expect(await reorders(page)).toEqual([])
    expect(await selection(page)).toEqual(['C'])

    await row(page, 'A').click()
    await shiftClick(page, 'B')

    await dragGrip(page, 'A', { id: 'D', fraction: 0.85 }, async () => {
      expect(await page.getByTestId('layer-drag-image').textContent()).toBe('2 items')
    })
    expect(await reorders(page)).toEqual([
      ['B', 3, null],
      ['A', 2, null],
    ])
    expect(await topLevel(page)).toEqual(['C', 'D', 'A', 'B', 'G', 'T', 'I'])
    await page.close()
  })

  it('offers the context menu for the selection, with counts, and deletes in selection order', async () => {
    const page = await openPanels()
    await row(page, 'B').click({ button: 'right' })
    const items = page.getByTestId('layer-menu').getByRole('menuitem')
    expect(await items.allTextContents()).toEqual(['PasteCtrl+V', 'GroupCtrl+G', 'UngroupCtrl+Shift+G'])
    await page.getByRole('menuitem', { name: /Group/ }).first().click({ force: true })
    expect(await calls(page, 'group')).toEqual([])
    await page.getByTestId('layer-menu-backdrop').click()

    await row(page, 'C').click()
    await shiftClick(page, 'A', 'B')
    await row(page, 'D').click({ button: 'right' })
    expect(await selection(page)).toEqual(['C', 'A', 'B'])
    expect(await items.allTextContents()).toEqual([
      'Copy (3 items)Ctrl+C',
      'Cut (3 items)Ctrl+X',
      'PasteCtrl+V',
      'DuplicateCtrl+D',
      'GroupCtrl+G',
      'UngroupCtrl+Shift+G',
      'Delete (3 items)Delete',
    ])
    expect(await page.getByRole('menuitem', { name: /Ungroup/ }).getAttribute('aria-disabled')).toBe('true')
    await page.getByRole('menuitem', { name: /Paste/ }).click({ force: true })
    expect(await calls(page, 'paste')).toEqual([])
    await page.getByRole('menuitem', { name: /Copy/ }).click()
    expect(await page.getByTestId('layer-menu').count()).toBe(0)
    expect(await calls(page, 'copy')).toHaveLength(1)

    await row(page, 'D').click({ button: 'right' })
    await page.getByRole('menuitem', { name: /Delete/ }).click()
    expect((await calls(page, 'remove')).map((call) => call.args[0])).toEqual(['C', 'A', 'B'])
    expect(await topLevel(page)).toEqual(['D', 'G', 'T', 'I'])
    await page.close()
  })

  it('commits a rename once, trimmed, and never after Escape', async () => {
    const page = await openPanels()
    await row(page, 'B').locator('span', { hasText: /^B$/ }).dblclick()
    const field = page.getByLabel('Layer name')
    await field.fill('  Backdrop  ')
    await field.press('Enter')
    await page.mouse.click(600, 400)
    expect((await calls(page, 'rename')).map((call) => call.args)).toEqual([['B', 'Backdrop']])
    expect((await element(page, 'B')).name).toBe('Backdrop')

    // Enter on the single selected row starts renaming; Escape and then leaving the field report nothing.
    await row(page, 'C').click()
    await page.getByTestId('layer-tree').press('Enter')
    await field.fill('Changed')
    await field.press('Escape')
    await row(page, 'A').click()
    await row(page, 'A').locator('span', { hasText: /^A$/ }).dblclick()
    await field.fill('   ')
    await field.blur()
    expect((await calls(page, 'rename')).map((call) => call.args)).toEqual([['B', 'Backdrop']])
    expect((await element(page, 'C')).name).toBe('C')
    await page.close()
  })

  it('hides and shows a row by a click on its eye, which leaves the selection as it was', async () => {
    const page = await openPanels()
    await row(page, 'B').click()
    await row(page, 'A').hover()
    await row(page, 'A').getByRole('button', { name: 'Hide layer' }).click()
    expect(await element(page, 'A')).toMatchObject({ visible: false })
    await row(page, 'A').getByRole('button', { name: 'Show layer' }).click()
    expect(await element(page, 'A')).toMatchObject({ visible: true })
    expect((await calls(page, 'toggleVisibility')).map((call) => call.args)).toEqual([['A'], ['A']])
    expect(await selection(page)).toEqual(['B'])
    await page.close()
  })

  it('moves the selection with the arrow keys, wrapping, and skips collapsed children', async () => {
    const page = await openPanels()
    const tree = page.getByTestId('layer-tree')
    await tree.focus()
    await tree.press('ArrowUp')
    expect(await selection(page)).toEqual(['I'])
    await tree.press('ArrowDown')
    expect(await selection(page)).toEqual(['A'])
    await row(page, 'G').getByLabel('Expand group').click()
    await row(page, 'G2').click()
    await row(page, 'G').getByLabel('Collapse group').click()
    await tree.press('ArrowDown')
    expect(await selection(page)).toEqual(['A'])
    await page.close()
  })
})

describe('layers panel keys, buttons and drops', () => {
  it('renames the selected row, a group’s child too, on Enter on the tree; Enter on a row’s button presses the button', async () => {
    const page = await openPanels()
    const tree = page.getByTestId('layer-tree')
    await row(page, 'G').getByLabel('Expand group').click()
    await row(page, 'G1').click()
    await tree.press('Enter')
    expect(await page.getByLabel('Layer name').inputValue()).toBe('G1')
    await page.getByLabel('Layer name').press('Escape')

    // The row's own buttons, reached with Tab, act on Enter and start no rename.
    await row(page, 'A').click()
    await row(page, 'A').getByRole('button', { name: 'Hide layer' }).focus()
    await page.keyboard.press('Enter')
    expect(await element(page, 'A')).toMatchObject({ visible: false })
    expect(await page.getByLabel('Layer name').count()).toBe(0)
    await expect.poll(() => row(page, 'A').evaluate((node) => getComputedStyle(node).opacity)).toBe('0.5')
    expect(await row(page, 'A').getByRole('button', { name: 'Show layer' }).count()).toBe(1)
    await row(page, 'G').click()
    await row(page, 'G').getByLabel('Collapse group').focus()
    await page.keyboard.press('Enter')
    expect(await row(page, 'G1').count()).toBe(0)
    expect(await page.getByLabel('Layer name').count()).toBe(0)
    expect(await calls(page, 'rename')).toEqual([])
    await page.close()
  })

  it.each([
    ['A', false],
    ['G', true],
  ])('offers "Ungroup" for %s only when it is a group', async (id, enabled) => {
    const page = await openPanels()
    await row(page, id).click()
    await row(page, id).click({ button: 'right' })
    expect(await page.getByRole('menuitem', { name: /Ungroup/ }).getAttribute('aria-disabled')).toBe(String(!enabled))
    await page.close()
  })

  it('takes no drop on rows scrolled out of the panel', async () => {
    const page = await openPanels()
    await page.setViewportSize({ width: 1200, height: 260 })
    await row(page, 'G').getByLabel('Expand group').click()
    const body = row(page, 'A').locator('xpath=ancestor::div[contains(@class,"overflow-y-auto")][1]')
    await body.evaluate((node) => (node.scrollTop = node.scrollHeight))
    await expect.poll(async () => (await row(page, 'A').boundingBox())!.y).toBeLessThan(40)
    // Release over the panel's header, where the hidden rows A and B lie behind it.
    const grip = (await row(page, 'I').locator('[data-grip]').boundingBox())!
    const header = (await page.getByTestId('layers-panel').getByText('Layers', { exact: true }).boundingBox())!
    const hidden = (await row(page, 'B').boundingBox())!
    await page.mouse.move(grip.x + 4, grip.y + 4)
    await page.mouse.down()
    await page.mouse.move(header.x + 60, hidden.y + hidden.height * 0.8, { steps: 8 })
    await page.mouse.up()
    expect(await reorders(page)).toEqual([])
    expect(await topLevel(page)).toEqual(['A', 'B', 'C', 'D', 'G', 'T', 'I'])
    await page.close()
  })
})

async function numberBox(page: Page, label: string) {
  return page.locator(`[data-testid="inspector-panel"] [data-number-field="${label}"]`).first()
}

async function typeNumber(page: Page, label: string, text: string) {
  await (await numberBox(page, label)).dblclick()
  const input = page.locator('.draggable-input-field')
  await input.fill(text)
  await input.press('Enter')
}

const lastUpdate = async (page: Page) => (await calls(page, 'updateElement')).at(-1)?.args[0]

describe('inspector', () => {
  it('shows the scene, one element, or a multi-selection, and keeps its open sections through collapsing', async () => {
    const page = await openPanels()
    const panel = page.getByTestId('inspector-panel')
    await expect.poll(() => panel.locator('h2 + div').innerText()).toContain('Scene')
    await panel.getByRole('button', { name: 'Background' }).click()
    await row(page, 'B').click()
    expect(await panel.locator('h2 + div').innerText()).toContain('Shape')
    // "Fill" shares its open state with the scene's "Background".
    expect(await panel.getByRole('button', { name: 'Fill' }).getAttribute('aria-expanded')).toBe('false')
    await panel.getByRole('button', { name: 'Close' }).click()
    await page.getByRole('button', { name: 'Open Inspector' }).click()
    expect(await panel.getByRole('button', { name: 'Fill' }).getAttribute('aria-expanded')).toBe('false')

    await row(page, 'A').click()
    await shiftClick(page, 'C', 'D', 'G', 'T', 'I', 'B')
    const text = await panel.innerText()
    expect(text).toContain('Multiple elements selected')
    expect(text).toContain('7 items')
    expect(text).toContain('+2 more')
    expect(await panel.locator('span[title]').allTextContents()).toEqual(['A', 'C', 'D', 'G', 'T'])
    await page.close()
  })

  it('keeps a locked image ratio, never below 1, and edits one side once unlocked', async () => {
    const page = await openPanels()
    await row(page, 'I').click()
    await typeNumber(page, 'W', '640')
    expect((await calls(page, 'updateElement')).map((call) => call.args[0].transform)).toEqual([
      { x: 40, y: 40, width: 640, height: 360, rotation: 0 },
    ])
    await page.getByTitle('Unlock aspect ratio').click()
    expect((await lastUpdate(page)).aspectRatioLocked).toBe(false)
    await typeNumber(page, 'H', '200')
    expect((await lastUpdate(page)).transform).toMatchObject({ width: 640, height: 200 })
    await page.getByTitle('Lock aspect ratio').click()
    await typeNumber(page, 'W', '1')
    expect((await lastUpdate(page)).transform).toMatchObject({ width: 1, height: 1 })
    await page.close()
  })

  it('scrubs numbers by the step of the held modifier, clamped, and refuses non-finite typing', async () => {
    const page = await openPanels()
    await row(page, 'B').click()
    const box = await (await numberBox(page, 'X')).boundingBox()
    const scrub = async (dx: number, modifier?: string) => {
      const x = box!.x + box!.width / 2
      const y = box!.y + box!.height / 2
      await page.mouse.move(x, y)
      await page.mouse.down()
      if (modifier) await page.keyboard.down(modifier)
      await page.mouse.move(x + dx, y, { steps: 4 })
      if (modifier) await page.keyboard.up(modifier)
      await page.mouse.up()
      return (await lastUpdate(page))?.transform.x
    }
    const count = async () => (await calls(page, 'updateElement')).length
    expect(await scrub(2)).toBeUndefined()
    expect(await scrub(7)).toBe(7)
    const steps = await count()
    expect(steps).toBeGreaterThanOrEqual(2)
    expect(await scrub(7, 'Shift')).toBeCloseTo(7.7)
    expect(await scrub(7, 'Alt')).toBe(77.7)
    expect(await page.evaluate(() => window.__panels.state().history.length)).toBe(1 + (await count()))

    await typeNumber(page, 'R', '500')
    expect((await lastUpdate(page)).transform.rotation).toBe(360)
    const before = await count()
    for (const text of ['Infinity', '1e400', 'abc']) await typeNumber(page, 'X', text)
    expect(await count()).toBe(before)
    expect(await (await numberBox(page, 'X')).textContent()).toBe('X77.70')
    await page.close()
  })

  it('changes the transition type with the whole transition, and the scene duration', async () => {
    const page = await openPanels()
    await expect.poll(() => page.getByTestId('inspector-panel').textContent()).toContain('Scene Properties')
    await page.getByLabel('Type').selectOption('fade')
    const fade = (await calls(page, 'updateScene')).at(-1)!.args[0].transition
    expect(fade).toEqual({ type: 'fade', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' } })
    expect(await page.getByLabel('Direction').count()).toBe(0)
    await page.getByLabel('Type').selectOption('slide')
    expect((await calls(page, 'updateScene')).at(-1)!.args[0].transition).toMatchObject({ type: 'slide', direction: 'left' })
    await typeNumber(page, 'Duration', '0.2')
    expect((await calls(page, 'updateScene')).at(-1)!.args[0].durationMs).toBe(500)
    await page.getByRole('button', { name: '10s' }).click()
    expect((await calls(page, 'updateScene')).at(-1)!.args[0].durationMs).toBe(10000)
    await page.close()
  })

  it('picks colours on the wheel and by hex entry; the opening click keeps the picker, the next outside click closes it', async () => {
    const page = await openPanels()
    await row(page, 'B').click()
    const fill = page.locator('[data-section="Fill"]')
    await fill.getByLabel('Color hex').fill('3b82f6')
    expect((await lastUpdate(page)).fill).toBe('#3B82F6')
    await fill.getByLabel('Open color picker').click()
    const picker = page.getByTestId('color-picker')
    await expect.poll(() => picker.evaluate((node) => getComputedStyle(node).visibility)).toBe('visible')
    // Placed 8 px left of the swatch, level with it, and inside the window.
    const swatch = (await fill.getByLabel('Open color picker').boundingBox())!
    const placed = (await picker.boundingBox())!
    expect(Math.abs(placed.x + placed.width - (swatch.x - 8))).toBeLessThan(1.5)
    expect(Math.abs(placed.y - Math.min(swatch.y, 800 - 400 - 8))).toBeLessThan(1.5)
    await picker.getByRole('tab', { name: 'Wheel' }).click()
    const wheel = await picker.getByTestId('color-wheel').boundingBox()
    await page.mouse.click(wheel!.x + 90 + 78, wheel!.y + 90)
    expect((await lastUpdate(page)).fill).toBe('#99F63B')
    // A press in the dark gap between ring and disc picks nothing.
    const count = (await calls(page, 'updateElement')).length
    await page.mouse.click(wheel!.x + 90 + 64, wheel!.y + 90)
    expect((await calls(page, 'updateElement')).length).toBe(count)

    const hex = picker.getByLabel('Hex color')
    await hex.fill('12ab')
    expect((await calls(page, 'updateElement')).length).toBe(count)
    await hex.press('End')
    await hex.pressSequentially('34')
    expect((await lastUpdate(page)).fill).toBe('#12AB34')
    await page.mouse.click(600, 400)
    expect(await picker.count()).toBe(0)
    await page.close()
  })

  it('searches fonts and changes family and weight in one update that one undo takes back', async () => {
    const page = await openPanels()
    await row(page, 'T').click()
    // Helvetica has no 800: the select shows Bold without writing anything back.
    expect(await page.getByLabel('Font weight').inputValue()).toBe('700')
    await page.waitForTimeout(50)
    expect(await calls(page, 'updateElement')).toEqual([])
    const history = await page.evaluate(() => window.__panels.state().history.length)

    await page.getByLabel('Font family').click()
    const search = page.getByLabel('Search fonts')
    await search.fill('mono')
    const picker = page.getByTestId('font-picker')
    expect(await picker.locator('[data-font-category="display"] [data-font-family]').allTextContents()).toEqual(['Monoton'])
    expect(await picker.locator('[data-font-category="monospace"] [data-font-family]').count()).toBe(7)
    await page.keyboard.press('Escape')
    await page.getByLabel('Font family').click()
    expect(await search.inputValue()).toBe('mono')
    await page.screenshot({ path: join(repoRoot, 'tests/out/panels-font-picker.png') })
    await search.fill('anton')
    await picker.locator('[data-font-family="Anton"]').click()
    expect(await picker.count()).toBe(0)
    // Choosing a family empties the search for the next opening.
    await page.getByLabel('Font family').click()
    expect(await search.inputValue()).toBe('')
    await page.keyboard.press('Escape')

    const updates = await calls(page, 'updateElement')
    expect(updates).toHaveLength(1)
    expect(updates[0].args[0].font).toMatchObject({ family: 'Anton', weight: 400 })
    await page.waitForTimeout(50)
    expect(await page.evaluate(() => window.__panels.state().history.length)).toBe(history + 1)
    expect(await page.getByLabel('Font weight').locator('option').allTextContents()).toEqual(['Regular'])

    await page.evaluate(() => window.__panels.undo())
    expect((await element(page, 'T')).font).toMatchObject({ family: 'Helvetica', weight: 800 })
    await page.waitForTimeout(50)
    expect(await page.evaluate(() => window.__panels.state().future.length)).toBe(1)
    await page.close()
  })

  it('adds, switches off and removes effects as whole element updates', async () => {
    const page = await openPanels()
    await row(page, 'B').click()
    await page.getByRole('button', { name: 'Add Effect' }).click()
    await page.getByRole('menuitem', { name: 'Blur' }).click()
    expect((await lastUpdate(page)).effects).toMatchObject([{ type: 'blur', amount: 4, enabled: true }])
    await page.getByRole('button', { name: 'Add Effect' }).click()
    await page.getByRole('menuitem', { name: 'Drop Shadow' }).click()
    await page.getByTitle('Disable effect').first().click()
    expect((await lastUpdate(page)).effects.map((e: any) => [e.type, e.enabled])).toEqual([
      ['blur', false],
      ['dropShadow', true],
    ])
    expect(await page.getByTitle('Enable effect').count()).toBe(1)
    await page.getByTitle('Remove effect').first().click()
    expect((await lastUpdate(page)).effects.map((e: any) => e.type)).toEqual(['dropShadow'])
    await page.close()
  })

  it('edits only the effect whose card is edited, of two of one type', async () => {
    const page = await openPanels()
    await row(page, 'B').click()
    for (let i = 0; i < 2; i += 1) {
      await page.getByRole('button', { name: 'Add Effect' }).click()
      await page.getByRole('menuitem', { name: 'Drop Shadow' }).click()
    }
    const before = (await element(page, 'B')).effects
    expect(before).toHaveLength(2)
    await page.locator(`[data-effect-id="${before[1].id}"] [data-number-field="X"]`).dblclick()
    await page.locator('.draggable-input-field').fill('-30')
    await page.locator('.draggable-input-field').press('Enter')
    expect((await element(page, 'B')).effects).toEqual([before[0], { ...before[1], offsetX: -30 }])
    await page.close()
  })
})

describe('colour fields', () => {
  const setFill = (page: Page, fill: string) =>
    page.evaluate((value) => {
      const element = window.__panels.state().document.scenes[0].elements.find((item) => item.id === 'B')!
      window.__panels.dispatch({ type: 'element.replace', sceneId: 'scene1', element: { ...element, fill: value } as never })
    }, fill)
  /** The panels with B's fill set and its colour picker open. */
  async function openFillPicker(fill: string) {
    const page = await openPanels()
    await row(page, 'B').click()
    await setFill(page, fill)
    await page.locator('[data-section="Fill"]').getByLabel('Open color picker').click()
    return { page, picker: page.getByTestId('color-picker') }
  }
  const fills = async (page: Page) => (await calls(page, 'updateElement')).map((call) => call.args[0].fill)
  const pasteInto = (page: Page, selector: string, text: string) =>
    page.locator(selector).evaluate((input: HTMLInputElement, pasted) => {
      input.focus()
      input.select()
      const data = new DataTransfer()
      data.setData('text/plain', pasted)
      input.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
    }, text)

  it.each([
    ['the colour field', '[data-section="Fill"] [aria-label="Color hex"]'],
    ['the picker’s hex entry', '[data-testid=color-picker] [aria-label="Hex color"]'],
  ])('%s refuses a seventh digit and takes a pasted colour with its "#"', async (_name, selector) => {
    const page = await openPanels()
    await row(page, 'B').click()
    await setFill(page, '#1D4ED8')
    if (selector.includes('color-picker')) await page.locator('[data-section="Fill"]').getByLabel('Open color picker').click()
    const field = page.locator(selector)
    await field.click()
    await page.keyboard.press('Home')
    await page.keyboard.type('F')
    expect(await field.inputValue()).toBe('1D4ED8')
    expect(await fills(page)).toEqual([])
    await pasteInto(page, selector, '#a1b2c3')
    expect(await fills(page)).toEqual(['#A1B2C3'])
    await page.close()
  })

  it('runs the wheel’s inner disc from light at the top to dark at the bottom, grey at the left', async () => {
    const { page, picker } = await openFillPicker('#3B82F6')
    await picker.getByRole('tab', { name: 'Wheel' }).click()
    const wheel = (await picker.getByTestId('color-wheel').boundingBox())!
    // Offsets from the centre: lightness (1 - (dy + 66) / 132), saturation (dx + 66) / 132.
    for (const [dx, dy] of [
      [0, -50],
      [0, 50],
      [-60, 0],
    ]) {
      await page.mouse.click(wheel.x + 90 + dx, wheel.y + 90 + dy)
    }
    // Read back from whole RGB channels: within 2 of the picked saturation and lightness.
    const picked = (await fills(page)).map((fill) => hexToHsl(fill))
    const expected = [
      [50, 88],
      [50, 12],
      [5, 50],
    ]
    picked.forEach(({ s, l }, i) => expect([Math.abs(s - expected[i][0]), Math.abs(l - expected[i][1])].every((d) => d <= 2)).toBe(true))
    await page.close()
  })

  it('keeps a translucent fill’s alpha whatever the picker chooses it with', async () => {
    const { page, picker } = await openFillPicker('#3B82F680')
    expect(await picker.innerText()).toContain('50%')
    await picker.locator('[data-swatch="#ef4444"]').click()
    await picker.getByRole('tab', { name: 'Wheel' }).click()
    const wheel = (await picker.getByTestId('color-wheel').boundingBox())!
    await page.mouse.click(wheel.x + 90 + 78, wheel.y + 90)
    await picker.getByLabel('Hex color').fill('123456')
    expect(await fills(page)).toEqual(['#ef444480', '#9AEF4480', '#12345680'])
    await page.close()
  })
})

describe('inspector fields write their own field', () => {
  /** Types into the number box with that label inside a section ("" is the font Size box). */
  async function typeIn(page: Page, section: string, label: string, text: string) {
    await page.locator(`[data-testid=inspector-panel] [data-section="${section}"] [data-number-field="${label}"]`).dblclick()
    const input = page.locator('.draggable-input-field')
    await input.fill(text)
    await input.press('Enter')
  }
  const lastScene = async (page: Page) => (await calls(page, 'updateScene')).at(-1)?.args[0]

  it.each<[string, string | null, (page: Page) => Promise<unknown>, (page: Page) => Promise<unknown>, unknown]>([
    ['"Align center" sets the horizontal alignment', 'T', (p) => p.getByTitle('Align center').click(), async (p) => (await lastUpdate(p)).font.align, 'center'],
    ['"Align bottom" sets the vertical alignment', 'T', (p) => p.getByTitle('Align bottom').click(), async (p) => (await lastUpdate(p)).font.verticalAlign, 'bottom'],
    ['"Align middle" leaves the horizontal one', 'T', (p) => p.getByTitle('Align middle').click(), async (p) => [(await lastUpdate(p)).font.align, (await lastUpdate(p)).font.verticalAlign], ['left', 'middle']],
    ['the font Size, limited to 500', 'T', (p) => typeIn(p, 'Text', '', '640'), async (p) => (await lastUpdate(p)).font.size, 500],
    ['the Stroke "Type"', 'B', (p) => p.locator('[data-section="Stroke"]').getByLabel('Type').selectOption('inside'), async (p) => (await lastUpdate(p)).strokeAlignment, 'inside'],
    ['the Stroke "W", limited to 100', 'B', (p) => typeIn(p, 'Stroke', 'W', '150'), async (p) => [(await lastUpdate(p)).strokeWidth, (await lastUpdate(p)).transform.width], [100, 100]],
    ['the image "Corner" as borderRadius', 'I', (p) => typeIn(p, 'Corner', 'Radius', '24'), async (p) => [(await lastUpdate(p)).borderRadius, (await lastUpdate(p)).cornerRadius], [24, undefined]],
    [
      'the scene name',
      null,
      async (p) => {
        await p.getByText('Intro', { exact: true }).dblclick()
        await p.keyboard.press('ControlOrMeta+A')
        await p.keyboard.type('  Opening  ')
        await p.keyboard.press('Enter')
      },
      async (p) => (await lastScene(p)).name,
      'Opening',
    ],
    ['the scene "Background" colour', null, (p) => p.locator('[data-section="Background"]').getByLabel('Color hex').fill('112233'), async (p) => (await lastScene(p)).background, { color: '#112233' }],
    [
      'a slide "Direction", keeping the easing and duration',
      null,
      (p) => p.getByLabel('Direction').selectOption('right'),
      async (p) => (await lastScene(p)).transition,
      { type: 'slide', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' }, direction: 'right' },
    ],
  ])('%s', async (_name, rowId, act, read, expected) => {
    const page = await openPanels()
    if (rowId) await row(page, rowId).click()
    else await expect.poll(() => page.getByTestId('inspector-panel').textContent()).toContain('Scene Properties')
    await act(page)
    expect(await read(page)).toEqual(expected)
    await page.close()
  })

  it('shows the alignment the text has, and "top" for a text without a vertical one', async () => {
    const page = await openPanels()
    await row(page, 'T').click()
    const pressed = () => page.locator('[data-section="Text"] button[aria-pressed=true]').evaluateAll((buttons) => buttons.map((button) => button.getAttribute('title')))
    expect(await element(page, 'T').then((t) => t.font.verticalAlign)).toBeUndefined()
    expect(await pressed()).toEqual(['Align left', 'Align top'])
    await page.getByTitle('Align right').click()
    await expect.poll(pressed).toEqual(['Align right', 'Align top'])
    await page.close()
  })
})

describe('colour field, picker and number box', () => {
  const setFill = (page: Page, fill: string) =>
    page.evaluate((value) => {
      const shape = window.__panels.state().document.scenes[0].elements.find((item) => item.id === 'B')!
      window.__panels.dispatch({ type: 'element.replace', sceneId: 'scene1', element: { ...shape, fill: value } as never })
    }, fill)
  async function openPicker(fill: string) {
    const page = await openPanels()
    await row(page, 'B').click()
    await setFill(page, fill)
    await page.locator('[data-section="Fill"]').getByLabel('Open color picker').click()
    const picker = page.getByTestId('color-picker')
    await picker.waitFor()
    return { page, picker }
  }
  const slide = (picker: Locator, percent: number) =>
    picker.getByLabel('Opacity').evaluate((input: HTMLInputElement, value) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, String(value))
      input.dispatchEvent(new Event('input', { bubbles: true }))
    }, percent)

  it('writes the opacity slider into the colour’s alpha pair, and drops it at 100 %', async () => {
    const { page, picker } = await openPicker('#3B82F6')
    for (const [percent, fill] of [
      [50, '#3B82F680'],
      [100, '#3B82F6'],
      [0, '#3B82F600'],
    ] as const) {
      await slide(picker, percent)
      await expect.poll(async () => (await lastUpdate(page))?.fill).toBe(fill)
      await expect.poll(() => picker.innerText()).toContain(`${percent}%`)
    }
    await page.close()
  })

  // Every colour form the document takes: the hex box shows the colour, the slider its
  // opacity, and one step of the slider by key keeps the colour and writes a text the
  // document stores.
  it.each([
    ['#fff8', 'FFFFFF', 53, 'ArrowLeft', '#FFFFFF85'],
    ['red', 'FF0000', 100, 'ArrowLeft', '#FF0000FC'],
    ['#fff', 'FFFFFF', 100, 'ArrowLeft', '#FFFFFFFC'],
    ['transparent', '000000', 0, 'ArrowRight', '#00000003'],
    ['rgb(255 0 0 / 50%)', 'FF0000', 50, 'ArrowLeft', '#FF00007D'],
    ['hsl(240, 100%, 50%)', '0000FF', 100, 'ArrowLeft', '#0000FFFC'],
  ])('reads %s as its colour and opacity, and a slider step keeps the colour', async (fill, digits, percent, key, written) => {
    const { page, picker } = await openPicker(fill)
    expect(await page.locator('[data-section="Fill"] [aria-label="Color hex"]').inputValue()).toBe(digits)
    expect(await picker.getByLabel('Hex color').inputValue()).toBe(digits)
    expect(await picker.innerText()).toContain(`${percent}%`)
    await picker.getByLabel('Opacity').focus()
    await page.keyboard.press(key)
    await expect.poll(async () => (await lastUpdate(page))?.fill).toBe(written)
    expect((await element(page, 'B')).fill).toBe(written)
    await page.close()
  })

  it.each(['#EF4444', '#ef4444'])('marks the current swatch whatever the case of %s', async (fill) => {
    const { page, picker } = await openPicker(fill)
    expect(await picker.locator('[aria-pressed=true]').evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-swatch')))).toEqual(['#ef4444'])
    await page.close()
  })

  it('closes the picker on Escape in its hex entry, restoring the digits, and leaves the selection', async () => {
    const { page, picker } = await openPicker('#3B82F6')
    const hex = picker.getByLabel('Hex color')
    await hex.fill('12')
    await hex.press('Escape')
    await expect.poll(() => picker.count()).toBe(0)
    expect(await selection(page)).toEqual(['B'])
    expect(await page.locator('[data-section="Fill"]').getByLabel('Color hex').inputValue()).toBe('3B82F6')
    await page.close()
  })

  async function pressAndMove(page: Page, label: string, dx: number) {
    const field = (await page.locator(`[data-testid=inspector-panel] [data-number-field="${label}"]`).first().boundingBox())!
    const at = { x: field.x + field.width / 2, y: field.y + field.height / 2 }
    await page.mouse.move(at.x, at.y)
    await page.mouse.down()
    await page.mouse.move(at.x + dx, at.y)
    await page.mouse.up()
  }

  it.each([
    [2, []],
    [3, [13]],
  ])('a %i px drag from 10 emits %j', async (dx, emitted) => {
    const page = await openPanels()
    await row(page, 'B').click()
    await page.evaluate(() => {
      const shape = window.__panels.state().document.scenes[0].elements.find((item) => item.id === 'B')!
      window.__panels.dispatch({ type: 'element.replace', sceneId: 'scene1', element: { ...shape, transform: { ...shape.transform, x: 10 } } })
    })
    await pressAndMove(page, 'X', dx)
    expect((await calls(page, 'updateElement')).map((call) => call.args[0].transform.x)).toEqual(emitted)
    await page.close()
  })

  it('does not scrub on a press while typing, and then commits the typed value', async () => {
    const page = await openPanels()
    await row(page, 'B').click()
    await page.locator('[data-testid=inspector-panel] [data-number-field="X"]').dblclick()
    const input = page.locator('.draggable-input-field')
    await input.fill('42')
    await pressAndMove(page, 'X', 40)
    expect(await calls(page, 'updateElement')).toEqual([])
    expect(await input.inputValue()).toBe('42')
    await input.press('Enter')
    expect((await calls(page, 'updateElement')).map((call) => call.args[0].transform.x)).toEqual([42])
    await page.close()
  })
})

describe('layers panel header, rename and menu', () => {
  it('"Deselect" empties the selection', async () => {
    const page = await openPanels()
    await row(page, 'B').click()
    await page.getByRole('button', { name: 'Deselect' }).click()
    expect((await calls(page, 'select')).at(-1)!.args[0]).toBeNull()
    expect(await selection(page)).toEqual([])
    expect(await page.getByRole('button', { name: 'Deselect' }).count()).toBe(0)
    await page.close()
  })

  it('commits a rename when the field is left', async () => {
    const page = await openPanels()
    await row(page, 'C').locator('[data-layer-name]').dblclick()
    await page.getByLabel('Layer name').fill('Caption')
    await page.getByLabel('Layer name').blur()
    expect((await calls(page, 'rename')).map((call) => call.args)).toEqual([['C', 'Caption']])
    await expect.poll(() => row(page, 'C').locator('[data-layer-name]').innerText()).toBe('Caption')
    await page.close()
  })

  it('closes the menu on a secondary click on its backdrop, without the page’s own menu', async () => {
    const page = await openPanels()
    await row(page, 'B').click({ button: 'right' })
    await page.getByTestId('layer-menu').waitFor()
    const prevented = page.evaluate(
      () => new Promise<boolean>((done) => window.addEventListener('contextmenu', (event) => done(event.defaultPrevented), { once: true })),
    )
    await page.getByTestId('layer-menu-backdrop').click({ button: 'right', position: { x: 700, y: 600 } })
    expect(await prevented).toBe(true)
    expect(await page.getByTestId('layer-menu').count()).toBe(0)
    await page.close()
  })

  it.each([
    ['a top-level group', 'false', 'G'],
    ['a group inside a group', 'true', 'N'],
  ])('offers Ungroup for %s, disabled %s', async (_name, disabled, id) => {
    const page = await openPanels()
    // G holds G1, G2 and a nested group N.
    await page.evaluate(() => {
      const outer = window.__panels.state().document.scenes[0].elements.find((item) => item.id === 'G') as any
      const nested = { ...outer, id: 'N', name: 'N', children: [{ ...outer.children[0], id: 'N1', name: 'N1' }] }
      window.__panels.dispatch({ type: 'element.replace', sceneId: 'scene1', element: { ...outer, children: [...outer.children, nested] } })
    })
    await row(page, 'G').getByLabel('Expand group').click()
    await row(page, id).click()
    await row(page, id).click({ button: 'right' })
    expect(await page.getByRole('menuitem', { name: /Ungroup/ }).getAttribute('aria-disabled')).toBe(disabled)
    await page.close()
  })
})
