// The asset store in real Chromium: payloads survive a reload of the page,
// a missing hash fails with its message, and first calls share one opening.
import type { Page } from 'playwright-core'
import { describe, expect, it } from 'vitest'
import { usePageFixture } from './harness'

const fixture = usePageFixture('testing/assetStore.html')

async function openProbe(page: Page) {
  await page.goto(`${fixture.url}/testing/assetStore.html`)
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' })
}

describe('asset store in Chromium', () => {
  it('keeps a stored payload across a reload and fails a missing hash', async () => {
    const context = await fixture.browser.newContext()
    try {
      const page = await context.newPage()
      await openProbe(page)
      const payload = 'data:image/svg+xml;utf8,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg"><text>Grüße ✓</text></svg>')
      await page.evaluate((p) => window.assetStoreProbe.store('0badf00d', p), payload)

      await page.reload()
      await page.waitForSelector('body[data-ready="true"]', { state: 'attached' })
      expect(await page.evaluate(() => window.assetStoreProbe.load('0badf00d'))).toBe(payload)

      const missing = await page.evaluate(() => window.assetStoreProbe.load('deadbeef').then(() => 'loaded', (e: Error) => e.message))
      expect(missing).toBe('Missing asset at asset:deadbeef')
    } finally {
      await context.close()
    }
  })

  it('opens the database once for two first reads and creates the store', async () => {
    const context = await fixture.browser.newContext()
    try {
      const page = await context.newPage()
      await page.addInitScript(() => {
        const open = indexedDB.open.bind(indexedDB)
        const calls: unknown[][] = []
        ;(window as unknown as { openCalls: unknown[][] }).openCalls = calls
        indexedDB.open = (...args: Parameters<IDBFactory['open']>) => {
          calls.push(args)
          return open(...args)
        }
      })
      await openProbe(page)
      const outcomes = await page.evaluate(() => window.assetStoreProbe.loadTwice('aaaaaaaa', 'bbbbbbbb'))
      expect(outcomes).toEqual(['error:Missing asset at asset:aaaaaaaa', 'error:Missing asset at asset:bbbbbbbb'])
      expect(await page.evaluate(() => (window as unknown as { openCalls: unknown[][] }).openCalls)).toEqual([['vorlane-assets', 1]])
      const stores = await page.evaluate(
        () =>
          new Promise<string[]>((resolve) => {
            const request = indexedDB.open('vorlane-assets')
            request.onsuccess = () => {
              resolve([String(request.result.version), ...Array.from(request.result.objectStoreNames)])
              request.result.close()
            }
          }),
      )
      expect(stores).toEqual(['1', 'assets'])
    } finally {
      await context.close()
    }
  })
})
