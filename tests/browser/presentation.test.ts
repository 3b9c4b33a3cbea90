import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { usePageFixture } from './harness'

// The fixture presents three scenes of 600 ms each: "Opening", "Middle", "Closing".

const fixture = usePageFixture('testing/stage.html')

async function openPresentation(): Promise<{ page: Page; errors: Error[] }> {
  const page = await fixture.browser.newPage({ viewport: { width: 1200, height: 800 } })
  const errors: Error[] = []
  page.on('pageerror', (error) => errors.push(error))
  await page.goto(`${fixture.url}/testing/stage.html?view=presentation`)
  await page.locator('.presentation-mode').waitFor()
  return { page, errors }
}

const indicator = (page: Page) => page.locator('.presentation-scene-indicator').innerText()
const playLabel = (page: Page) => page.locator('.presentation-play-btn').innerText()
const exitCount = (page: Page) => page.evaluate(() => window.__probe.exitCount)

describe('presentation mode', () => {
  it('navigates scene by scene with its keys while paused', async () => {
    const { page, errors } = await openPresentation()
    expect(await indicator(page)).toBe('1 / 3')
    expect(await page.getByRole('button', { name: 'Prev' }).isDisabled()).toBe(true)
    await page.keyboard.press('ArrowLeft')
    expect(await indicator(page)).toBe('1 / 3')

    const steps: [string, string][] = [
      ['Space', '2 / 3'],
      ['End', '3 / 3'],
      ['ArrowRight', '3 / 3'],
      ['Home', '1 / 3'],
      ['PageDown', '2 / 3'],
      ['ArrowDown', '3 / 3'],
      ['PageUp', '2 / 3'],
      ['ArrowUp', '1 / 3'],
    ]
    for (const [key, expected] of steps) {
      await page.keyboard.press(key)
      expect(await indicator(page), key).toBe(expected)
    }
    // Space while paused moved scenes without starting playback.
    expect(await playLabel(page)).toBe('Play')

    await page.locator('.presentation-thumbnail').nth(2).click()
    expect(await indicator(page)).toBe('3 / 3')
    expect(await page.locator('.presentation-thumbnail').nth(2).getAttribute('class')).toContain('active')
    expect(await page.getByRole('button', { name: 'Next' }).isDisabled()).toBe(true)
    expect(await page.locator('.presentation-scene-name').innerText()).toBe('Closing')
    expect(errors).toEqual([])
    await page.close()
  })

  it('advances automatically while playing and stops at the end of the last scene', async () => {
    const { page } = await openPresentation()
    await page.keyboard.press('p')
    expect(await playLabel(page)).toBe('Pause')
    await expect.poll(() => indicator(page), { timeout: 5000 }).toBe('2 / 3')
    await expect.poll(() => indicator(page), { timeout: 5000 }).toBe('3 / 3')
    await expect.poll(() => playLabel(page), { timeout: 5000 }).toBe('Play')
    const fill = page.locator('.presentation-progress-fill')
    expect(await fill.evaluate((node) => (node as HTMLElement).style.width)).toBe('100%')

    // Play at the end restarts the scene; Space while playing pauses it.
    await page.keyboard.press('P')
    expect(await playLabel(page)).toBe('Pause')
    await page.keyboard.press('Space')
    expect(await playLabel(page)).toBe('Play')
    expect(await indicator(page)).toBe('3 / 3')
    const width = parseFloat(await fill.evaluate((node) => (node as HTMLElement).style.width))
    expect(width).toBeLessThan(100)
    await page.close()
  })

  it('leaves fullscreen on the first Escape and exits on the second', async () => {
    const { page, errors } = await openPresentation()
    const fullscreenButton = page.locator('.presentation-header-actions .presentation-btn').first()
    await page.keyboard.press('f')
    await expect.poll(() => fullscreenButton.innerText()).toBe('Exit Fullscreen')
    expect(await page.evaluate(() => document.fullscreenElement?.className)).toBe('presentation-mode')

    await page.keyboard.press('Escape')
    await expect.poll(() => fullscreenButton.innerText()).toBe('Fullscreen')
    expect(await exitCount(page)).toBe(0)
    await page.keyboard.press('Escape')
    expect(await exitCount(page)).toBe(1)
    await page.getByRole('button', { name: 'Exit' }).click()
    expect(await exitCount(page)).toBe(2)
    expect(errors).toEqual([])
    await page.close()
  })

  it('does not fail when the browser has already left fullscreen', async () => {
    const { page, errors } = await openPresentation()
    const fullscreenButton = page.locator('.presentation-header-actions .presentation-btn').first()
    await page.keyboard.press('f')
    await expect.poll(() => fullscreenButton.innerText()).toBe('Exit Fullscreen')
    // The browser drops fullscreen without the change event reaching the presentation yet.
    await page.evaluate(() => {
      document.addEventListener('fullscreenchange', (event) => event.stopImmediatePropagation(), { capture: true })
      return document.exitFullscreen()
    })
    expect(await fullscreenButton.innerText()).toBe('Exit Fullscreen')
    await page.keyboard.press('Escape')
    await expect.poll(() => fullscreenButton.innerText()).toBe('Fullscreen')
    expect(await exitCount(page)).toBe(0)
    expect(errors).toEqual([])
    await page.close()
  })
})
