import { describe, expect, it } from 'vitest'
import { join } from 'node:path'
import type { Page } from 'playwright-core'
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

describe('panels smoke', () => {
  it('shows both panels', async () => {
    const page = await openPanels()
    await row(page, 'T').click()
    await page.screenshot({ path: join(repoRoot, 'tests/out/panels-harness.png') })
    expect(await selection(page)).toEqual(['T'])
    await page.close()
  })
})
