// The export's frame renderer in Chromium: golden frames of every element kind,
// effect and transition and the blur fallback for web views without a canvas
// `filter`. How the frames compare with the stage is the likeness table's.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { createRequire } from 'node:module'
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { interpolateColor, parseHexColor } from '../../web/model/color'
import { isColorSyntax } from '../../web/model/cssColor'
import { COLOR_TEXTS, NOT_COLOR_TEXTS } from '../../web/model/cssColorCases'
import { repoRoot, usePageFixture } from './harness'

const fixture = usePageFixture('testing/export.html')
const goldenDir = join(repoRoot, 'tests/browser/golden')
const outDir = join(repoRoot, 'tests/out')

let page: Page

beforeAll(async () => {
  page = await fixture.browser.newPage({ viewport: { width: 1280, height: 720 } })
  await page.goto(`${fixture.url}/testing/export.html`)
  await page.getByTestId('ready').waitFor()
  mkdirSync(outDir, { recursive: true })
})

afterAll(async () => {
  await page?.close()
})

const toBuffer = (url: string) => Buffer.from(url.slice(url.indexOf(',') + 1), 'base64')
const toUrl = (buffer: Buffer) => `data:image/png;base64,${buffer.toString('base64')}`

/**
 * Compares a frame with its golden PNG; a missing golden is written from the
 * frame (check it by eye, then commit it). Anti-aliasing may move a few pixels.
 */
async function expectGolden(name: string, frame: string) {
  writeFileSync(join(outDir, `export-${name}.png`), toBuffer(frame))
  const file = join(goldenDir, `${name}.png`)
  if (!existsSync(file)) {
    writeFileSync(file, toBuffer(frame))
    return
  }
  const difference = await page.evaluate(([a, b]) => window.__export.compare(a, b, 24), [frame, toUrl(readFileSync(file))])
  expect(difference.differing, name).toBeLessThan(0.002)
}

describe('frame renderer goldens', () => {
  it.each(['kinds', 'effects'])('draws the %s scene', async (name) => {
    const frame = await page.evaluate((scene) => window.__export.renderScene(scene, { width: 1280, height: 720 }), name)
    await expectGolden(name, frame)
  })

  it.each([
    ['fade', 0.5, undefined],
    ['slide', 0.3, undefined],
    ['slide', 0.3, 'up'],
    ['diffuse', 0.4, undefined],
  ])('draws a %s transition at %s %s', async (type, progress, direction) => {
    const frame = await page.evaluate(([t, p, d]) => window.__export.renderTransition(t as string, p as number, d as string | undefined), [
      type,
      progress,
      direction,
    ] as const)
    await expectGolden(`transition-${type}${direction ? `-${direction}` : ''}`, frame)
  })

  it('shows each scene alone at a diffuse’s ends', async () => {
    const [start, end, from, to] = await page.evaluate(async () => [
      await window.__export.renderTransition('diffuse', 0),
      await window.__export.renderTransition('diffuse', 1),
      await window.__export.renderTransition('slide', 0),
      await window.__export.renderTransition('slide', 1),
    ])
    expect((await page.evaluate(([a, b]) => window.__export.compare(a, b, 2), [start, from])).differing).toBe(0)
    expect((await page.evaluate(([a, b]) => window.__export.compare(a, b, 2), [end, to])).differing).toBe(0)
  })

  it('draws blur without the canvas filter much as with it', async () => {
    const [filtered, fallback] = await page.evaluate(async () => [
      await window.__export.renderScene('effects', { width: 1280, height: 720 }),
      await window.__export.renderScene('effects', { width: 1280, height: 720 }, { blurFallback: true }),
    ])
    writeFileSync(join(outDir, 'export-effects-blur-fallback.png'), toBuffer(fallback))
    const difference = await page.evaluate(([a, b]) => window.__export.compare(a, b, 24), [filtered, fallback])
    expect(difference.differing).toBeLessThan(0.003)
    expect(difference.mean).toBeLessThan(1)
  })

  it('encodes the same frame in workers as on the page', async () => {
    const [page1, workers] = await page.evaluate(async () => [
      await window.__export.renderScene('kinds', { width: 640, height: 360 }),
      await window.__export.renderScene('kinds', { width: 640, height: 360 }, { workers: true }),
    ])
    expect((await page.evaluate(([a, b]) => window.__export.compare(a, b, 0), [page1, workers])).differing).toBe(0)
  })
})

const lz4 = createRequire(import.meta.url)('lz4js') as { decompress(bytes: Uint8Array): Uint8Array }

describe('the pixel workers', () => {
  // lz4js unpacks here (the native side's LZ4 reads the same frames: the native tests unpack one the packer made).
  it.each([
    ['flat', true],
    ['noise', false],
  ] as const)('send a %s frame packed only where that is smaller, unpacking to exactly its pixels', async (picture, packs) => {
    const frame = await page.evaluate((kind) => window.__export.pixelFrame(kind, { width: 640, height: 360 }), picture)
    // Read from a video frame of the canvas, in its own channel order: exactly the levels of the canvas's pixels.
    expect(frame.path).toBe('video frames')
    expect(frame.format).toBe('yuv420p')
    const pixels = Buffer.from(frame.pixels, 'base64')
    expect(pixels.length).toBe(640 * 360 * 1.5)
    expect(pixels.equals(Buffer.from(frame.fromCanvas, 'base64'))).toBe(true)
    if (packs) expect(frame.packed).not.toBeNull()
    if (frame.packed === null) return
    const packed = Buffer.from(frame.packed, 'base64')
    expect(packed.length).toBeLessThan(packs ? pixels.length / 50 : pixels.length)
    expect(Buffer.from(lz4.decompress(packed)).equals(pixels)).toBe(true)
  })
})

describe('animated properties in the export', () => {
  const textBox = { x: 40, y: 40, width: 600, height: 80 }
  const fillBox = { x: 90, y: 350, width: 200, height: 100 }
  const at = async (timeMs: number) => {
    const frame = await page.evaluate((t) => window.__export.renderScene('animated', { width: 1280, height: 720 }, { timeMs: t }), timeMs)
    return page.evaluate(([url, text, fill]) => Promise.all([window.__export.region(url, text), window.__export.region(url, fill)]), [frame, textBox, fillBox] as const)
  }

  it('reveals text over its reveal animation and draws the fill colour it has reached', async () => {
    const [[hiddenText, redFill], [halfText, midFill], [fullText, blueFill]] = await Promise.all([at(0), at(500), at(1000)])
    expect(hiddenText.bright).toBe(0)
    expect(fullText.bright).toBeGreaterThan(1000)
    // The left half of the line.
    expect(halfText.bright / fullText.bright).toBeGreaterThan(0.35)
    expect(halfText.bright / fullText.bright).toBeLessThan(0.65)
    const rgb = (hex: string) => {
      const { r, g, b } = parseHexColor(hex)!
      return [r, g, b]
    }
    const close = (actual: number[], expected: number[]) => actual.forEach((value, i) => expect(Math.abs(value - expected[i])).toBeLessThan(3))
    close(redFill.mean, [255, 0, 0])
    close(midFill.mean, rgb(interpolateColor('#FF0000', '#0000FF', 0.5)))
    close(blueFill.mean, [0, 0, 255])
  })
})

describe('still frames', () => {
  it('draws the layout the stage made of a text, its font already loaded, without laying it out again', async () => {
    expect(await page.evaluate(() => window.__export.keepsStageLayout())).toBe(true)
  })

  it('reuses the PNG of a frame that shows what the previous one showed, and only then', async () => {
    // Moving until 1000 ms: 100 twice in a row and 1500 then 1600 repeat a picture; 100 after 1600 does not.
    const times = [0, 100, 100, 1500, 1600, 100]
    const { reused, fresh, encodings } = await page.evaluate((at) => window.__export.renderMoving('kinds', at), times)
    expect(encodings).toBe(4)
    for (let i = 0; i < times.length; i++) {
      const difference = await page.evaluate(([a, b]) => window.__export.compare(a, b, 0), [reused[i], fresh[i]])
      expect(difference.differing, `frame at ${times[i]} ms`).toBe(0)
    }
    expect((await page.evaluate(([a, b]) => window.__export.compare(a, b, 0), [fresh[0], fresh[1]])).differing).toBeGreaterThan(0)
  })
})

describe('colours', () => {
  it('paints nothing for a colour the canvas cannot read, never the style of an earlier node', async () => {
    const frame = await page.evaluate(() => window.__export.renderScene('foreignPaint', { width: 1280, height: 720 }))
    const regions = [
      { x: 110, y: 50, width: 180, height: 180 },
      { x: 410, y: 125, width: 180, height: 30 },
      { x: 740, y: 80, width: 120, height: 120 },
    ]
    const band = { x: 282, y: 420, width: 16, height: 160 }
    const [inside, ...onRed] = await page.evaluate(([url, boxes]) => Promise.all(boxes.map((box) => window.__export.region(url, box))), [
      frame,
      [{ x: 320, y: 420, width: 160, height: 160 }, band, ...regions],
    ] as const)
    expect(inside.mean[1]).toBeGreaterThan(250)
    const [outside, ...red] = onRed
    expect(outside.mean.every((channel) => channel < 3)).toBe(true)
    for (const region of red) expect(region.mean[0] > 250 && region.mean[1] < 3 && region.mean[2] < 3).toBe(true)
  })

  it("agrees with the page's CSS: every text the grammar reads is a colour to Chromium, and the named foreign ones are not", async () => {
    const verdicts = await page.evaluate((texts) => texts.map((text) => CSS.supports('color', text)), [...COLOR_TEXTS, ...NOT_COLOR_TEXTS])
    const texts = [...COLOR_TEXTS, ...NOT_COLOR_TEXTS]
    const accepted = texts.filter((_, i) => verdicts[i])
    expect(texts.filter(isColorSyntax).filter((text) => !accepted.includes(text))).toEqual([])
    expect(accepted).not.toContain('bogus')
    expect(accepted).not.toContain('rgb(,,,)')
    expect(accepted).not.toContain('hsl(nonsense)')
  })
})
