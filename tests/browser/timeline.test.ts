import { describe, expect, it } from 'vitest'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import type { Page } from 'playwright-core'
import { repoRoot, usePageFixture } from './harness'

const fixture = usePageFixture('testing/timeline.html')

interface Call {
  name: string
  args: any[]
}

async function openTimeline(query = '', width = 1200): Promise<Page> {
  const page = await fixture.browser.newPage({ viewport: { width, height: 700 } })
  await page.goto(`${fixture.url}/testing/timeline.html?${query}`)
  await page.locator('[data-testid=timeline], [data-testid=timeline-pill]').first().waitFor()
  return page
}

const calls = (page: Page, name?: string): Promise<Call[]> =>
  page.evaluate((wanted) => window.__timeline.calls.filter((call) => !wanted || call.name === wanted), name)
const harness = (page: Page) => page.evaluate(() => window.__timeline.state())

async function box(page: Page, selector: string) {
  const found = await page.locator(selector).first().boundingBox()
  if (!found) throw new Error(`no box for ${selector}`)
  return found
}

async function drag(page: Page, from: { x: number; y: number }, dx: number, options: { steps?: number; shift?: boolean } = {}) {
  await page.mouse.move(from.x, from.y)
  await page.mouse.down()
  if (options.shift) await page.keyboard.down('Shift')
  await page.mouse.move(from.x + dx, from.y, { steps: options.steps ?? 5 })
  if (options.shift) await page.keyboard.up('Shift')
  await page.mouse.up()
}

describe('timeline panel', () => {
  it('shows both views', async () => {
    const page = await openTimeline('select=title')
    mkdirSync(join(repoRoot, 'tests/out'), { recursive: true })
    await page.screenshot({ path: join(repoRoot, 'tests/out/timeline-harness-scene.png') })
    await page.getByRole('button', { name: 'Global' }).click()
    await page.screenshot({ path: join(repoRoot, 'tests/out/timeline-harness-global.png') })
    await page.close()
  })
})
