// The layers panel and the inspector mounted in the real editor shell over the fake
// desktop host: their reports reach the editor store through the shell's handlers.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { repoRoot, usePageFixture } from './harness'
import { makeMedia } from './mediaFixtures'

const fixture = usePageFixture('testing/shell.html')

async function openShell(): Promise<{ page: Page; errors: string[] }> {
  const page = await fixture.browser.newPage({ viewport: { width: 1400, height: 900 } })
  const errors: string[] = []
  page.on('pageerror', (error) => errors.push(error.message))
  await page.goto(`${fixture.url}/testing/shell.html`)
  await page.locator('[data-shell-ready=true]').waitFor()
  return { page, errors }
}

const rowNames = (page: Page) => page.locator('[data-testid=layers-panel] [data-layer-name]').allInnerTexts()
const layerRow = (page: Page, name: string) => page.locator('[data-testid=layers-panel] [data-layer-id]', { hasText: name })
const inspector = (page: Page) => page.getByTestId('inspector-panel')

describe('panels in the editor shell', () => {
  it('lays the side panels along their edges from under the title bar down to the timeline, or the bottom while it is collapsed', async () => {
    const { page, errors } = await openShell()
    const boxes = () =>
      Promise.all(
        ['layers-panel', 'inspector-panel'].map(async (id) => {
          const { x, y, width, height } = (await page.getByTestId(id).boundingBox())!
          return [x, y, width, height]
        }),
      )
    // 40 px title bar, 240 px timeline, 240 px panels in a 1400 x 900 window.
    await expect.poll(boxes).toEqual([
      [0, 40, 240, 620],
      [1160, 40, 240, 620],
    ])
    await page.getByRole('button', { name: 'Collapse timeline' }).click()
    await expect.poll(boxes).toEqual([
      [0, 40, 240, 860],
      [1160, 40, 240, 860],
    ])
    expect(errors).toEqual([])
    await page.close()
  })

  it('closes each side panel to a round button in its own top corner that opens it again', async () => {
    const { page, errors } = await openShell()
    for (const [panelId, label, side] of [
      ['layers-panel', 'Open Layers', 'left'],
      ['inspector-panel', 'Open Inspector', 'right'],
    ] as const) {
      await page.getByTestId(panelId).getByRole('button', { name: 'Close' }).click()
      expect(await page.getByTestId(panelId).count()).toBe(0)
      const reopen = page.getByRole('button', { name: label })
      expect(await reopen.getAttribute('title')).toBe(label)
      // 16 px in from the window's side, 56 px from its top, 40 px round (once the pointer has left it).
      await page.mouse.move(700, 450)
      const place = async () => {
        const button = (await reopen.boundingBox())!
        return [side === 'left' ? button.x : 1400 - button.x - button.width, button.y, button.width, button.height]
      }
      await expect.poll(place).toEqual([16, 56, 40, 40])
      await reopen.click()
      expect(await page.getByTestId(panelId).count()).toBe(1)
      expect(await reopen.count()).toBe(0)
    }
    expect(errors).toEqual([])
    await page.close()
  })

  it('select, reorder, rename and edit a text element through the shell', async () => {
    const { page, errors } = await openShell()
    expect(await rowNames(page)).toEqual(['Accent Block', 'Headline'])

    // Drag the headline's grip onto the upper half of the first row: it moves to the back.
    const grip = (await layerRow(page, 'Headline').locator('[data-grip]').boundingBox())!
    const first = (await layerRow(page, 'Accent Block').boundingBox())!
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2)
    await page.mouse.down()
    await page.mouse.move(grip.x + 40, first.y + first.height * 0.2, { steps: 8 })
    await page.mouse.up()
    await expect.poll(async () => await rowNames(page)).toEqual(['Headline', 'Accent Block'])

    await layerRow(page, 'Headline').click()
    await expect.poll(() => inspector(page).locator('h2 + div').innerText()).toContain('Text')

    await page.getByLabel('Font family').click()
    await page.getByLabel('Search fonts').fill('roboto')
    await page.locator('[data-font-family="Roboto"]').click()
    await expect.poll(() => page.getByLabel('Font family').innerText()).toBe('Roboto')
    expect(await page.getByLabel('Font weight').inputValue()).toBe('400')

    const x = inspector(page).locator('[data-number-field="X"]')
    await x.dblclick()
    await page.locator('.draggable-input-field').fill('200')
    await page.locator('.draggable-input-field').press('Enter')
    await expect.poll(() => x.innerText()).toContain('200')

    await layerRow(page, 'Headline').locator('[data-layer-name]').dblclick()
    await page.getByLabel('Layer name').fill('Title')
    await page.getByLabel('Layer name').press('Enter')
    await expect.poll(async () => await rowNames(page)).toEqual(['Title', 'Accent Block'])

    expect(errors).toEqual([])
    await page.close()
  })

  it('shows a selected text element of an opened project, drawn in the family chosen in the inspector', async () => {
    const { page, errors } = await openShell()
    const project = readFileSync(join(repoRoot, 'tests/fixtures/launch-demo.vln'), 'utf8')
    await page.evaluate((text) => window.fakeDesktop.files.set('/home/u/launch-demo.vln', text), project)
    await page.evaluate(() => window.fakeHost.emit('open-project-file', '/home/u/launch-demo.vln'))
    await expect.poll(() => rowNames(page)).toEqual(['Hero Block', 'Launch Title', 'Status Dot'])
    await layerRow(page, 'Launch Title').click()
    await page.getByLabel('Font family').click()
    await page.getByLabel('Search fonts').fill('comf')
    await page.locator('[data-font-family="Comfortaa"]').click()
    const stageText = page.locator('[data-testid=stage-area] [data-element-id=el_fixture_title]')
    await expect.poll(() => stageText.evaluate((node) => getComputedStyle(node.querySelector('*') ?? node).fontFamily)).toContain('Comfortaa')
    await page.screenshot({ path: join(repoRoot, 'tests/out/editor-panels-text.png') })
    expect(errors).toEqual([])
    await page.close()
  })
})

describe('scene strip, popovers and the timeline in the editor shell', () => {
  it('shows each scene button’s name below it, unclipped, and a vertical wheel leaves the row in place', async () => {
    const { page, errors } = await openShell()
    const strip = page.getByTestId('scene-strip')
    for (let i = 0; i < 11; i += 1) await strip.getByRole('button', { name: 'Add Scene' }).click()
    const buttons = strip.locator('[data-scene-id]')
    await expect.poll(() => buttons.count()).toBe(12)
    const row = buttons.first().locator('xpath=ancestor::div[contains(@class,"overflow-x-auto")][1]')
    const rowBox = (await row.boundingBox())!
    // The buttons do not fit in 400 px: the row scrolls sideways.
    expect(await row.evaluate((node) => [node.clientWidth <= 400, node.scrollWidth > node.clientWidth])).toEqual([true, true])

    await page.mouse.move(rowBox.x + 20, rowBox.y + rowBox.height / 2)
    await page.mouse.wheel(0, 400)
    await page.waitForTimeout(100)
    expect(await row.evaluate((node) => node.scrollTop)).toBe(0)
    const first = (await buttons.first().boundingBox())!
    expect(first.y).toBeGreaterThanOrEqual(rowBox.y - 1)

    await buttons.nth(1).hover()
    const tooltip = page.getByRole('tooltip').filter({ hasText: 'Scene 2' })
    await expect.poll(() => tooltip.count()).toBe(1)
    const tip = (await tooltip.boundingBox())!
    const button = (await buttons.nth(1).boundingBox())!
    expect(tip.y).toBeGreaterThan(button.y + button.height)
    // Nothing between the tooltip and the page clips it.
    const clippers = await tooltip.evaluate((node) => {
      const found: string[] = []
      for (let parent = node.parentElement; parent && parent !== document.body; parent = parent.parentElement) {
        const style = getComputedStyle(parent)
        if (style.overflowX !== 'visible' || style.overflowY !== 'visible') found.push(parent.className)
      }
      return found
    })
    expect(clippers).toEqual([])
    expect(errors).toEqual([])
    await page.close()
  })

  it('closes a panel’s menu or colour picker, or ends typing in a number box, on Escape and keeps the selection; the next Escape clears it', async () => {
    const { page, errors } = await openShell()
    await layerRow(page, 'Accent Block').click()
    // The inspector shows the selected element, or the scene once nothing is selected.
    const shown = () => inspector(page).locator('h2 + div').innerText()
    await expect.poll(shown).toBe('Shape')
    await page.getByRole('button', { name: 'Add element' }).click()
    await expect.poll(() => page.getByRole('menuitem', { name: 'Rectangle' }).count()).toBe(1)
    await page.keyboard.press('Escape')
    expect(await page.getByRole('menuitem', { name: 'Rectangle' }).count()).toBe(0)
    expect(await shown()).toBe('Shape')

    await inspector(page).locator('[data-section="Fill"]').getByLabel('Open color picker').click()
    await page.getByTestId('color-picker').waitFor()
    await page.keyboard.press('Escape')
    expect(await page.getByTestId('color-picker').count()).toBe(0)
    expect(await shown()).toBe('Shape')

    // Escape while typing into a number box cancels the typing only.
    await inspector(page).locator('[data-number-field="X"]').dblclick()
    await page.locator('.draggable-input-field').fill('999')
    await page.keyboard.press('Escape')
    expect(await page.locator('.draggable-input-field').count()).toBe(0)
    expect(await shown()).toBe('Shape')

    await page.keyboard.press('Escape')
    await expect.poll(shown).toBe('Scene')
    expect(errors).toEqual([])
    await page.close()
  })

  it('grows the scene to the element’s end + 100 ms when its bar is dragged past the scene’s end', async () => {
    const { page, errors } = await openShell()
    await layerRow(page, 'Accent Block').click()
    const timeline = page.getByTestId('timeline')
    await expect.poll(() => timeline.getAttribute('data-view')).toBe('layer')
    await page.getByRole('button', { name: 'Snap' }).click()
    const sceneMs = await page.locator('[data-testid=time-readout] span').last().innerText()
    const track = (await page.getByTestId('element-track').boundingBox())!
    const bar = (await page.getByTestId('element-bar').boundingBox())!
    await page.mouse.move(bar.x + bar.width / 2, bar.y + bar.height / 2)
    await page.mouse.down()
    await page.mouse.move(bar.x + bar.width / 2 + track.width, bar.y + bar.height / 2, { steps: 1 })
    await page.mouse.up()
    // The element's end and the scene's new length, as the header and the element line read them.
    const times = await page.getByTestId('element-times').innerText()
    const endSeconds = Number(/→\s*([\d.]+)s/.exec(times)![1])
    const readout = await page.locator('[data-testid=time-readout] span').last().innerText()
    const [minutes, seconds] = readout.split(':').map(Number)
    expect(readout).not.toBe(sceneMs)
    expect(Math.round((minutes * 60 + seconds) * 10)).toBe(Math.round((endSeconds + 0.1) * 10))
    expect(errors).toEqual([])
    await page.close()
  })
})

describe('an audio track in the editor shell', () => {
  /** The document as a save writes it. */
  async function savedTrack(page: Page) {
    await page.evaluate(() => window.fakeDesktop.dialogAnswers.push('/home/u/Audio' as never))
    await page.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => page.evaluate(() => window.fakeDesktop.files.has('/home/u/Audio.vln'))).toBe(true)
    const text = await page.evaluate(() => window.fakeDesktop.files.get('/home/u/Audio.vln')!)
    await page.evaluate(() => window.fakeDesktop.files.delete('/home/u/Audio.vln'))
    return JSON.parse(text).document.globalTimeline.audioTracks[0]
  }
  const centreOf = async (page: Page, testId: string) => {
    const found = (await page.getByTestId(testId).boundingBox())!
    return { x: found.x + found.width / 2, y: found.y + found.height / 2 }
  }

  it('trims with the mouse, keeps the trim through a click on the stage, and draws what the document holds', async () => {
    const media = await makeMedia(['tone4.wav'])
    const { page, errors } = await openShell()
    const tone = media.files['tone4.wav']
    await page.setInputFiles('[data-testid=media-file-input]', [{ name: tone.name, mimeType: tone.mimeType, buffer: tone.buffer }])
    await page.getByRole('button', { name: 'Global' }).click()
    // Trims wait for the decoded length.
    await expect.poll(() => page.getByTestId('audio-trim-end').getAttribute('class')).toContain('cursor-ew-resize')
    const row = (await page.getByTestId('audio-track-row').boundingBox())!
    const totalMs = 5000
    const msPerPx = totalMs / (row.width - 2)
    const drawnMs = async () => {
      const clip = (await page.getByTestId('audio-clip').boundingBox())!
      return { startMs: (clip.x - row.x - 1) * msPerPx, lengthMs: clip.width * msPerPx }
    }

    // The end dragged far left leaves the shortest clip, 100 ms, drawn as 100 ms.
    const end = await centreOf(page, 'audio-trim-end')
    await page.mouse.move(end.x, end.y)
    await page.mouse.down()
    await page.mouse.move(row.x + 2, end.y, { steps: 6 })
    await page.mouse.up()
    await page.mouse.click(700, 300)
    let track = await savedTrack(page)
    expect(track.trimEndMs - track.trimStartMs).toBe(100)
    expect(Math.abs((await drawnMs()).lengthMs - 100)).toBeLessThanOrEqual(msPerPx + 1)

    // Dragging that end out again by 1 s lengthens the clip by 1 s, drawn and held alike.
    const again = await centreOf(page, 'audio-trim-end')
    await page.mouse.move(again.x, again.y)
    await page.mouse.down()
    await page.mouse.move(again.x + 1000 / msPerPx, again.y, { steps: 4 })
    await page.mouse.up()
    await page.mouse.click(700, 300)
    track = await savedTrack(page)
    expect(Math.abs(track.trimEndMs - track.trimStartMs - 1100)).toBeLessThanOrEqual(msPerPx + 1)
    const drawn = await drawnMs()
    expect(Math.abs(drawn.lengthMs - (track.trimEndMs - track.trimStartMs))).toBeLessThanOrEqual(msPerPx + 1)
    expect(Math.abs(drawn.startMs - track.startTimeMs)).toBeLessThanOrEqual(msPerPx + 1)
    expect(errors).toEqual([])
    await page.close()
    await media.remove()
  })
})
