// The likeness table: every case of web/testing/likenessCases.ts drawn by the
// stage (photographed) and by the export's frame renderer in the same Chromium,
// at one pixel per preview unit, and compared by pixels. The stage is the
// reference.
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { LIKENESS_CASES, PAGE_FONT_CASE, THAI } from '../../web/testing/likenessCases'
import { repoRoot, usePageFixture } from './harness'

const fixture = usePageFixture('testing/export.html')
const outDir = join(repoRoot, 'tests/out/likeness')

/**
 * A pixel counts as differing when a channel differs by more than this (an
 * eighth of the range, plainly visible); the same edge anti-aliased by CSS and
 * by the canvas mostly stays below it.
 */
const PIXEL_THRESHOLD = 32
/**
 * The limits a case must keep. Cases that draw alike measure a mean of at most
 * 0.4 (blurs, whose Gaussians are approximated differently) and a share of at
 * most 0.5 % (anti-aliasing along long curved edges). The smallest faults the
 * table has caught differ by more: corner radius 12 drawn for 40 in 2 % of the
 * element pixels, a frame faded per child by a mean of 1.7.
 */
const MAX_MEAN = 0.5
const MAX_SHARE = 0.01

let page: Page
const measured: Record<string, { mean: number; share: number }> = {}

beforeAll(async () => {
  page = await fixture.browser.newPage({ viewport: { width: 1280, height: 720 } })
  await page.goto(`${fixture.url}/testing/export.html?view=likeness`)
  await page.getByTestId('ready').waitFor()
  mkdirSync(outDir, { recursive: true })
})

afterAll(async () => {
  // The measured table, for reading when a case moves.
  console.log(
    Object.entries(measured)
      .map(([name, { mean, share }]) => `${name.padEnd(52)} ${mean.toFixed(2).padStart(6)} ${(share * 100).toFixed(2).padStart(6)} %`)
      .join('\n'),
  )
  await page?.close()
})

const toBuffer = (url: string) => Buffer.from(url.slice(url.indexOf(',') + 1), 'base64')
const toUrl = (buffer: Buffer) => `data:image/png;base64,${buffer.toString('base64')}`
const slug = (name: string) => name.replace(/[^a-z0-9]+/gi, '-').toLowerCase()

/** The stage's photograph and the export's frame of one case, and how far apart they are. */
async function measure(name: string, background: string | null, options: { blurFallback?: boolean; width?: number } = {}) {
  await page.evaluate((item) => window.__export.showCase(item), name)
  const stage = await page.screenshot({ clip: { x: 0, y: 0, width: 1280, height: 720 } })
  const frame = await page.evaluate(([item, settings]) => window.__export.renderCase(item as string, settings as typeof options), [name, options] as const)
  writeFileSync(join(outDir, `${slug(name)}-stage.png`), stage)
  const variant = `${options.blurFallback ? '-fallback' : ''}${options.width ? `-${options.width}` : ''}`
  writeFileSync(join(outDir, `${slug(name)}-export${variant}.png`), toBuffer(frame))
  return page.evaluate(([a, b, bg, threshold]) => window.__export.likeness(a as string, b as string, bg as string | null, threshold as number), [
    toUrl(stage),
    frame,
    background,
    PIXEL_THRESHOLD,
  ] as const)
}

/** Element pixels are told from the scene's background; in a transition every pixel counts. */
const rows = Object.entries(LIKENESS_CASES).map(([name, row]) => [name, row.transition ? null : (row.scene().background?.color ?? null)] as const)

describe('the export looks like the stage', () => {
  it.each(rows)('%s', async (name, background) => {
    const result = await measure(name, background)
    measured[name] = result
    expect(result.mean, `mean channel difference of "${name}"`).toBeLessThan(MAX_MEAN)
    expect(result.share, `share of differing element pixels of "${name}"`).toBeLessThan(LIKENESS_CASES[name].maxShare ?? MAX_SHARE)
  })
})

// The stage draws the text layout's lines, so the table cannot see a break in the
// wrong place: here the layout's breaks are set against the page's own breaking
// of the same text in a paragraph of the stage's text styles.
describe('line breaks', () => {
  it.each([
    ['Latin words and hyphens', 'Motion graphics for launches, made on one state-of-the-art stage and shown the same', 380],
    ['CJK', '動画は一つのステージで作り、書き出しても同じように見えます。どこでも同じ。', 300],
    ['em dashes', 'Launches—made on one stage—shown the same—everywhere—always', 330],
    ['Hebrew', 'שלום עולם! זהו סרטון של Vorlane על במה אחת, 2026 והלאה.', 380],
    ['Arabic', 'مرحبا بالعالم، هذا فيديو واحد من مسرح واحد ويظهر كما هو.', 380],
    ['lines and a tab', 'Name\tValue of the row\nA longer name\t42 and more words here', 420],
    ['Thai, between its words', THAI, 240],
    ['soft hyphens', 'Extra\u00ADordinary motion\u00ADgraphics, in\u00ADcredibly', 330],
  ])('%s', async (_case, text, width) => {
    const { layout, page: lines } = await page.evaluate(([t, w]) => window.__export.lineBreaks(t as string, w as number), [text, width] as const)
    // The page's lines hold the soft hyphen where the layout shows the hyphen it stands for.
    const trimmed = (list: string[]) => list.map((line) => line.replace(/[ \t]+$/, '').replace(/\u2010$/, '\u00AD'))
    expect(lines.length).toBeGreaterThan(1)
    expect(trimmed(layout)).toEqual(trimmed(lines))
  })
})

describe('fonts', () => {
  it('draws a text in its own font on the first frame, before any page text has used it', async () => {
    const fresh = await fixture.browser.newPage({ viewport: { width: 1280, height: 720 } })
    try {
      await fresh.goto(`${fixture.url}/testing/export.html?view=likeness`)
      await fresh.getByTestId('ready').waitFor()
      const frame = await fresh.evaluate((item) => window.__export.renderCase(item), PAGE_FONT_CASE)
      await fresh.evaluate((item) => window.__export.showCase(item), PAGE_FONT_CASE)
      const stage = await fresh.screenshot({ clip: { x: 0, y: 0, width: 1280, height: 720 } })
      writeFileSync(join(outDir, 'first-frame-font-export.png'), toBuffer(frame))
      const result = await fresh.evaluate(([a, b, bg, threshold]) => window.__export.likeness(a, b, bg, threshold), [toUrl(stage), frame, '#0B1220', PIXEL_THRESHOLD] as const)
      expect(result.share).toBeLessThan(LIKENESS_CASES[PAGE_FONT_CASE].maxShare!)
    } finally {
      await fresh.close()
    }
  })

  // An export of another size scales every length; the stage's photograph is
  // scaled down to it for the comparison. Scaling blends every edge pixel of the
  // photograph with its neighbours, so edges and blurs differ more than at one
  // pixel per unit (up to a mean of 0.6 and 1.2 % of element pixels for thin
  // outlines); a length left unscaled differs far more.
  const scaled = rows.filter(([name]) => /stroke|radius|arrow|star|shadow|blur|SVG|diffuse|wrapping text|vertical alignment middle|bold text/.test(name))
  it.each(scaled)('%s, exported at half the size', async (name, background) => {
    const result = await measure(name, background, { width: 640 })
    measured[`${name} (640 x 360)`] = result
    expect(result.mean).toBeLessThan(2 * MAX_MEAN)
    expect(result.share).toBeLessThan(LIKENESS_CASES[name].scaledMaxShare ?? 2 * MAX_SHARE)
  })

  // WebKitGTK's 2D context has no `filter`: blurs are computed on pixels there.
  const blurred = rows.filter(([name]) => /blur|diffuse/.test(name))
  it.each(blurred)('%s, blurred without the canvas filter', async (name, background) => {
    const result = await measure(name, background, { blurFallback: true })
    measured[`${name} (pixel blur)`] = result
    expect(result.mean).toBeLessThan(MAX_MEAN)
    expect(result.share).toBeLessThan(MAX_SHARE)
  })
})
