// The editor shell's keys on the real shell page with the fake host: the element
// clipboard's Ctrl+V and the system clipboard's paste share one key.
import { describe, expect, it } from 'vitest'
import { usePageFixture } from './harness'

const fixture = usePageFixture('testing/shell.html')

describe('Ctrl+V in the editor shell', () => {
  it('lets the platform paste the system clipboard while the element clipboard is empty, and pastes copied elements once it is filled', async () => {
    const context = await fixture.browser.newContext({ viewport: { width: 1400, height: 900 }, permissions: ['clipboard-read', 'clipboard-write'] })
    const page = await context.newPage()
    await page.goto(`${fixture.url}/testing/shell.html`)
    await page.locator('[data-shell-ready=true]').waitFor()
    const stageCount = () => page.evaluate(() => document.querySelectorAll('[data-testid=stage-area] [data-element-id]').length)
    // What reaches the window's paste listeners (the paste import is one of them).
    await page.evaluate(() => {
      const pasted: string[] = []
      Object.assign(window, { pasted })
      window.addEventListener('paste', (event) => pasted.push(event.clipboardData?.getData('text/plain') ?? ''))
    })
    const pastes = () => page.evaluate(() => (window as unknown as { pasted: string[] }).pasted)
    await page.evaluate(() => navigator.clipboard.writeText('M10 10 L90 90'))
    expect(await stageCount()).toBe(2)

    await page.keyboard.press('Control+v')
    await page.waitForFunction(() => (window as unknown as { pasted: string[] }).pasted.length > 0)
    expect(await pastes()).toEqual(['M10 10 L90 90'])
    // The paste import turns the path data into a path element.
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=stage-area] [data-element-id]').length === 3)

    // The imported path is selected: copy it, and the key now pastes that element
    // instead of raising the platform's paste.
    await page.keyboard.press('Control+c')
    await page.keyboard.press('Control+v')
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=stage-area] [data-element-id]').length === 4)
    await page.waitForTimeout(300)
    expect(await pastes()).toEqual(['M10 10 L90 90'])
    await context.close()
  })
})
