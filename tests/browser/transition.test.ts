import { describe, expect, it } from 'vitest'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { inflateSync } from 'node:zlib'
import type { Page } from 'playwright-core'
import { repoRoot, usePageFixture } from './harness'

// A red scene (5000 ms, white box) hands over to a blue one (black box) through a
// 1000 ms linear transition: scene time 4500 is half-way.

const fixture = usePageFixture('testing/stage.html')

async function open(query: string): Promise<Page> {
  const page = await fixture.browser.newPage({ viewport: { width: 1000, height: 600 } })
  await page.goto(`${fixture.url}/testing/stage.html?view=transition&${query}`)
  await page.getByTestId('transition-host').waitFor()
  return page
}

/** The first pixel of a PNG screenshot: its IDAT data inflated, past the row's filter byte. */
function firstPixel(png: Buffer): number[] {
  const chunks: Buffer[] = []
  for (let offset = 8; offset < png.length; ) {
    const length = png.readUInt32BE(offset)
    if (png.toString('ascii', offset + 4, offset + 8) === 'IDAT') chunks.push(png.subarray(offset + 8, offset + 8 + length))
    offset += 12 + length
  }
  const raw = inflateSync(Buffer.concat(chunks))
  return [raw[1], raw[2], raw[3]]
}

const layerStyle = (page: Page, layer: 'from' | 'to') =>
  page.locator(`[data-layer="${layer}"]`).evaluate((node) => {
    const style = getComputedStyle(node)
    return { opacity: style.opacity, filter: style.filter, transform: (node as HTMLElement).style.transform }
  })

describe('scene transition preview', () => {
  it('shows both scenes half transparent half-way through a fade', async () => {
    const page = await open('type=fade&time=4500')
    await page.locator('[data-element-id="to-box"]').waitFor()
    expect(await page.locator('[data-element-id="from-box"]').count()).toBe(1)
    expect((await layerStyle(page, 'from')).opacity).toBe('0.5')
    expect((await layerStyle(page, 'to')).opacity).toBe('0.5')

    mkdirSync(join(repoRoot, 'tests/out'), { recursive: true })
    const shot = join(repoRoot, 'tests/out/transition-fade-half.png')
    await page.screenshot({ path: shot })
    // A background pixel mixes red and blue: neither scene hides the other.
    const scene = await page.locator('[data-layer="to"] .canvas-scene').boundingBox()
    const [r, g, b] = firstPixel(await page.screenshot({ clip: { x: scene!.x + 20, y: scene!.y + 380, width: 1, height: 1 } }))
    expect(r).toBeGreaterThan(40)
    expect(b).toBeGreaterThan(100)
    expect(g).toBeLessThan(30)
    await page.close()
  })

  it.each([
    ['slide to the left by default', 'type=slide&time=4500', 'translateX(-50%)', 'translateX(50%)'],
    ['slide up', 'type=slide&direction=up&time=4750', 'translateY(-75%)', 'translateY(25%)'],
  ])('moves the layers for a %s', async (_name, query, from, to) => {
    const page = await open(query)
    await page.locator('[data-layer="to"]').waitFor()
    expect((await layerStyle(page, 'from')).transform).toBe(from)
    expect((await layerStyle(page, 'to')).transform).toBe(to)
    expect((await layerStyle(page, 'to')).opacity).toBe('1')
    await page.close()
  })

  it('blurs and fades both layers in a diffuse transition', async () => {
    const page = await open('type=diffuse&time=4250')
    await page.locator('[data-layer="to"]').waitFor()
    expect(await layerStyle(page, 'from')).toMatchObject({ filter: 'blur(5px)', opacity: '0.75' })
    expect(await layerStyle(page, 'to')).toMatchObject({ filter: 'blur(15px)', opacity: '0.25' })
    await page.close()
  })
})
