// The theme in real Chromium: the bundled typeface loads without any network,
// the colour tokens follow the theme, and the choice survives a reload.
import { describe, expect, it } from 'vitest'
import { usePageFixture } from './harness'

const fixture = usePageFixture('testing/theme.html')

describe('theme in Chromium', () => {
  it('loads Space Grotesk offline and recolours the page when toggled', async () => {
    const context = await fixture.browser.newContext()
    try {
      const page = await context.newPage()
      const foreign: string[] = []
      await page.route('**/*', (route) => {
        const url = route.request().url()
        if (url.startsWith(fixture.url) || url.startsWith('data:')) return route.continue()
        foreign.push(url)
        return route.abort()
      })
      await page.goto(`${fixture.url}/testing/theme.html`)
      const toggle = page.getByTestId('toggle')
      await expect.poll(() => toggle.textContent()).toBe('dark')

      const look = () =>
        page.evaluate(async () => {
          const faces = await document.fonts.load('500 16px "Space Grotesk"')
          const body = getComputedStyle(document.body)
          const button = getComputedStyle(document.querySelector('button')!)
          return {
            faces: faces.length,
            theme: document.documentElement.dataset.theme,
            background: body.backgroundColor,
            text: body.color,
            panel: button.backgroundColor,
            family: body.fontFamily.split(',')[0],
            overflow: getComputedStyle(document.documentElement).overflow,
          }
        })
      const dark = await look()
      expect(dark).toEqual({
        faces: expect.any(Number),
        theme: 'dark',
        background: 'rgb(10, 10, 10)',
        text: 'rgb(250, 250, 250)',
        panel: 'rgb(10, 10, 10)',
        family: '"Space Grotesk"',
        overflow: 'hidden',
      })
      expect(dark.faces).toBeGreaterThan(0)

      await toggle.click()
      await expect.poll(() => toggle.textContent()).toBe('light')
      expect(await look()).toMatchObject({ theme: 'light', background: 'rgb(250, 250, 250)', text: 'rgb(10, 10, 10)', panel: 'rgb(255, 255, 255)' })

      await page.reload()
      await expect.poll(() => page.getByTestId('toggle').textContent()).toBe('light')
      expect(await page.evaluate(() => localStorage.getItem('vorlane.theme'))).toBe('light')
      expect(foreign).toEqual([])
    } finally {
      await context.close()
    }
  })
})
