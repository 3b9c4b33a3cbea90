// Media and clipboard import in Chromium with the real editor store and the real
// asset store (IndexedDB): files through the file input, pastes as the page's
// paste event, the stage drawing what was imported.
import type { BrowserContext, Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Element, ImageElement, VideoDocument } from '../../web/model/types'
import { fnv1aHash, hashText } from '../../web/shell/import/contentHash'
import { svgToDataUrl, toSvgMarkup } from '../../web/shell/import/svgMarkup'
import { usePageFixture } from './harness'
import { dataUrlOf, makeMedia, type MediaFixture } from './mediaFixtures'

const fixture = usePageFixture('testing/import.html')
let media: Awaited<ReturnType<typeof makeMedia>>
let context: BrowserContext | undefined

beforeAll(async () => {
  media = await makeMedia(['red.png', 'blue.png', 'clip.webm', 'tone.wav'])
})
afterAll(async () => {
  await context?.close()
  await media?.remove()
})

async function openPage(): Promise<Page> {
  await context?.close()
  context = await fixture.browser.newContext({ viewport: { width: 1100, height: 720 } })
  const page = await context.newPage()
  page.on('pageerror', (error) => console.error('page error:', error))
  await page.goto(`${fixture.url}/testing/import.html`)
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' })
  return page
}

const documentOf = (page: Page) => page.evaluate(() => window.importProbe.state().document) as Promise<VideoDocument>

async function elementsOf(page: Page): Promise<Element[]> {
  return (await documentOf(page)).scenes[0].elements
}

/** Waits until the first scene holds `count` elements (the fixture starts with 2). */
function waitForElements(page: Page, count: number) {
  return page.waitForFunction((n) => window.importProbe.state().document.scenes[0].elements.length === n, count)
}

function chooseFiles(page: Page, files: { name: string; mimeType: string; buffer: Buffer }[]) {
  return page.setInputFiles('[data-testid=media-file-input]', files)
}

interface Clipboard {
  html?: string
  plain?: string
  files?: { name: string; mimeType: string; base64: string }[]
}

/** Raises a paste event carrying the data on the target (the page body by default); answers whether it was cancelled. */
function paste(page: Page, data: Clipboard, target = 'body'): Promise<boolean> {
  return page.evaluate(
    ({ data, target }) => {
      const clipboard = new DataTransfer()
      if (data.html) clipboard.setData('text/html', data.html)
      if (data.plain) clipboard.setData('text/plain', data.plain)
      for (const file of data.files ?? []) {
        const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0))
        clipboard.items.add(new File([bytes], file.name, { type: file.mimeType }))
      }
      const event = new ClipboardEvent('paste', { clipboardData: clipboard, bubbles: true, cancelable: true })
      document.querySelector(target)!.dispatchEvent(event)
      return event.defaultPrevented
    },
    { data, target },
  )
}

const fileOf = (fixture: MediaFixture, name = fixture.name) => ({ name, mimeType: fixture.mimeType, buffer: fixture.buffer })

describe('media file import', () => {
  it('keeps one asset for the same picture chosen twice, in one picker action and again later', async () => {
    const page = await openPage()
    const red = media.files['red.png']
    const hash = fnv1aHash(red.buffer)
    await chooseFiles(page, [fileOf(red), fileOf(red, 'copy of red.png')])
    await waitForElements(page, 4)
    await chooseFiles(page, [fileOf(red, 'third.png'), fileOf(media.files['blue.png'])])
    await waitForElements(page, 6)

    const document = await documentOf(page)
    expect(document.assets.map((asset) => [asset.id, asset.name, asset.kind, asset.mimeType, asset.size])).toEqual([
      [`asset_${hash}`, 'red.png', 'image', 'image/png', red.buffer.length],
      [`asset_${fnv1aHash(media.files['blue.png'].buffer)}`, 'blue.png', 'image', 'image/png', media.files['blue.png'].buffer.length],
    ])
    const imported = document.scenes[0].elements.slice(2) as ImageElement[]
    expect(imported.map((element) => [element.assetId, element.name])).toEqual([
      [`asset_${hash}`, 'red.png'],
      [`asset_${hash}`, 'red.png'],
      [`asset_${hash}`, 'red.png'],
      [`asset_${fnv1aHash(media.files['blue.png'].buffer)}`, 'blue.png'],
    ])
    // Natural size as preview units, centred on the 1280 x 720 stage.
    expect(imported[0].transform).toEqual({ x: 620, y: 345, width: 40, height: 30, rotation: 0 })
    expect(await page.evaluate((h) => window.importProbe.storedPayload(h), hash)).toBe(dataUrlOf(red))
    expect(await page.evaluate(() => window.importProbe.payloadCache())).toMatchObject({ [hash]: dataUrlOf(red) })
    // The input is emptied, so choosing the same file again is a new change.
    expect(await page.inputValue('[data-testid=media-file-input]')).toBe('')
    await expect.poll(() => page.locator('img.element-image-img').count()).toBe(4)
  })

  it('adds audio as a track at the playhead on the document timeline', async () => {
    const page = await openPage()
    const tone = media.files['tone.wav']
    const first = (await documentOf(page)).scenes[0]
    await page.evaluate(() => {
      const probe = window.importProbe
      const scene = { ...probe.state().document.scenes[0], id: 'scene_second', name: 'Second', elements: [] }
      probe.command({ type: 'scene.add', scene })
      probe.command({ type: 'selection.set', selection: { sceneId: 'scene_second', elementIds: [] } })
      probe.setCurrentTimeMs(1500)
    })
    expect(first.durationMs).toBe(5000)
    // Two files of one content in one picker action: audio adds no element, so the
    // second file starts before the store has drawn the first file's asset.
    await chooseFiles(page, [fileOf(tone), fileOf(tone, 'tone again.wav')])
    await page.waitForFunction(() => window.importProbe.state().document.globalTimeline.audioTracks.length === 2)
    expect(await page.textContent('[data-testid=status]')).toBe('Added audio track: tone.wav')
    const document = await documentOf(page)
    const track = { assetId: `asset_${fnv1aHash(tone.buffer)}`, name: 'tone.wav', startTimeMs: 6500, volume: 1, muted: false, trimStartMs: 0, trimEndMs: 0 }
    expect(document.globalTimeline.audioTracks).toEqual([expect.objectContaining(track), expect.objectContaining(track)])
    expect(document.assets.map((asset) => [asset.kind, asset.mimeType])).toEqual([['audio', 'audio/wav']])
    expect(document.scenes.map((scene) => scene.elements.length)).toEqual([2, 0])
  })

  it('gives a video its size and its playback animation', async () => {
    const page = await openPage()
    await chooseFiles(page, [fileOf(media.files['clip.webm'])])
    await waitForElements(page, 3)
    const video = (await elementsOf(page))[2] as ImageElement
    expect(video.transform).toMatchObject({ width: 64, height: 48 })
    expect(video.animations).toEqual([expect.objectContaining({ property: 'videoPlayback', preset: 'videoStart', videoStartOffsetMs: 0 })])
    await expect.poll(() => page.locator('video.element-video').count()).toBe(1)
  })

  it('shows the message and changes nothing when the store refuses a file', async () => {
    const page = await openPage()
    // A real refusal: the origin's storage quota is smaller than the file.
    const cdp = await context!.newCDPSession(page)
    await cdp.send('Storage.overrideQuotaForOrigin', { origin: fixture.url, quotaSize: 1024 })
    const before = await documentOf(page)
    await chooseFiles(page, [fileOf(media.files['tone.wav'])])
    await page.waitForSelector('[data-testid=status]:text("Error: File too large to store locally")')
    const after = await documentOf(page)
    expect(after).toEqual(before)
    expect(await page.evaluate(() => window.importProbe.payloadCache())).toEqual({})
  })
})

describe('clipboard paste import', () => {
  it('fits a large SVG into the stage, keeps a small one and wraps path data', async () => {
    const page = await openPage()
    const large = '<svg width="2000" height="1000"><rect width="2000" height="1000" fill="#336699"/></svg>'
    expect(await paste(page, { plain: large })).toBe(true)
    await waitForElements(page, 3)
    await paste(page, { html: '<div><svg viewBox="0 0 200 100"><circle r="5"/></svg></div>' })
    await waitForElements(page, 4)
    await paste(page, { plain: 'M10 10 L90 90' })
    await waitForElements(page, 5)
    await paste(page, { plain: large })
    await waitForElements(page, 6)

    const document = await documentOf(page)
    const pasted = document.scenes[0].elements.slice(2) as ImageElement[]
    expect(pasted.map((element) => [element.name, element.transform.width, element.transform.height])).toEqual([
      ['SVG Layer', 1024, 512],
      ['SVG Layer', 200, 100],
      ['SVG Layer', 100, 100],
      ['SVG Layer', 1024, 512],
    ])
    // Centred on the 1280 x 720 stage; the same markup twice shares one asset.
    expect(pasted[0].transform).toMatchObject({ x: 128, y: 104 })
    expect(pasted[3].assetId).toBe(pasted[0].assetId)
    expect(document.assets).toHaveLength(3)
    const markup = toSvgMarkup(large)!
    expect(document.assets[0]).toMatchObject({ id: `asset_${hashText(markup)}`, mimeType: 'image/svg+xml', size: markup.length })
  })

  it('takes a file without a MIME type as a PNG picture, and sizes a pasted SVG data URL from its markup', async () => {
    const page = await openPage()
    // Playwright's file chooser fills in a type; a pasted file keeps the empty one.
    await paste(page, { files: [{ name: 'untyped', mimeType: '', base64: media.files['red.png'].buffer.toString('base64') }] })
    await waitForElements(page, 3)
    // A viewBox alone gives no natural size to a picture; the markup still knows it.
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 100"><rect width="400" height="100" fill="#336699"/></svg>'
    await paste(page, { plain: `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}` })
    await waitForElements(page, 4)

    const document = await documentOf(page)
    expect(document.assets.map((asset) => [asset.name, asset.kind, asset.mimeType])).toEqual([
      ['untyped', 'image', 'image/png'],
      ['Clipboard image', 'image', 'image/svg+xml'],
    ])
    const pasted = document.scenes[0].elements.slice(2) as ImageElement[]
    expect(pasted.map((element) => [element.transform.width, element.transform.height])).toEqual([
      [40, 30],
      [400, 100],
    ])
  })

  it('fits a picture chosen as a file larger than an element can be into the bounds, keeping its aspect, with its asset', async () => {
    const page = await openPage()
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="120000" height="30000"><rect width="120000" height="30000" fill="#336699"/></svg>'
    await chooseFiles(page, [{ name: 'huge.svg', mimeType: 'image/svg+xml', buffer: Buffer.from(svg) }])
    await waitForElements(page, 3)
    const document = await documentOf(page)
    const [placed] = document.scenes[0].elements.slice(2) as ImageElement[]
    expect([placed.transform.width, placed.transform.height]).toEqual([100_000, 25_000])
    expect(document.assets.map((asset) => asset.id)).toEqual([placed.assetId])
  })

  it('pastes an image, a video and an audio data URL, fanned out from the pointer', async () => {
    const page = await openPage()
    await page.evaluate(() => window.importProbe.setStagePointer({ x: 300, y: 200 }))
    const png = dataUrlOf(media.files['red.png'])
    const video = dataUrlOf(media.files['clip.webm'])
    const audio = dataUrlOf(media.files['tone.wav'])
    const html = `<p><img src="${png}"><span style="background:url('${video}')"></span><a title="${audio}">x</a><img src="${png}"></p>`
    expect(await paste(page, { html })).toBe(true)
    await waitForElements(page, 5)

    const document = await documentOf(page)
    const pasted = document.scenes[0].elements.slice(2) as ImageElement[]
    expect(pasted.map((element) => [element.name, element.transform])).toEqual([
      ['Clipboard image', { x: 280, y: 185, width: 40, height: 30, rotation: 0 }],
      ['Clipboard video', { x: 292, y: 200, width: 64, height: 48, rotation: 0 }],
      ['Clipboard audio', { x: 188, y: 208, width: 320, height: 80, rotation: 0 }],
    ])
    expect(pasted[1].animations).toEqual([expect.objectContaining({ property: 'videoPlayback' })])
    expect(document.assets.map((asset) => [asset.id, asset.kind, asset.mimeType, asset.size])).toEqual([
      [`asset_${hashText(png)}`, 'image', 'image/png', png.length],
      [`asset_${hashText(video)}`, 'video', 'video/webm', video.length],
      [`asset_${hashText(audio)}`, 'audio', 'audio/wav', audio.length],
    ])
    expect(await page.evaluate((h) => window.importProbe.storedPayload(h), hashText(video))).toBe(video)
  })

  it('reads megabyte pastes built to make a search start over at every position, and goes on working', async () => {
    const page = await openPage()
    // Each is read in one pass; a search retried from every position would block
    // the page for minutes and run into the test's time-out.
    for (const unit of ['<svg ', 'data-', 'url(']) {
      const text = unit.repeat(Math.ceil((1 << 20) / unit.length))
      for (const data of [{ plain: text }, { html: text }, { html: `<div style="${text}">x</div>` }]) {
        expect(await paste(page, data)).toBe(false)
      }
    }
    await paste(page, { plain: 'M10 10 L90 90' })
    await waitForElements(page, 3)
  })

  it('imports pasted files like chosen ones and leaves text fields and plain words alone', async () => {
    const page = await openPage()
    const red = media.files['red.png']
    await page.evaluate(() => window.importProbe.setStagePointer({ x: 10, y: 10 }))
    await paste(page, { files: [{ name: 'pasted.png', mimeType: 'image/png', base64: red.buffer.toString('base64') }] })
    await waitForElements(page, 3)
    expect((await elementsOf(page))[2]).toMatchObject({ name: 'pasted.png', transform: { x: 0, y: 0, width: 40, height: 30 } })

    expect(await paste(page, { plain: 'M10 10 L90 90' }, '[data-testid=text-field]')).toBe(false)
    expect(await paste(page, { plain: 'Hello there' })).toBe(false)
    await page.waitForTimeout(300)
    expect(await elementsOf(page)).toHaveLength(3)
  })

  it('runs nothing from a pasted SVG, draws it as an image and stores the markup as pasted', async () => {
    const page = await openPage()
    const hostile = [
      '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60" onload="window.__ran=\'onload\'">',
      '<script>window.__ran = "script"</script>',
      '<image href="data:image/png;base64,AAAA" onerror="window.__ran=\'onerror\'"/>',
      '<foreignObject width="10" height="10"><img xmlns="http://www.w3.org/1999/xhtml" src="x" onerror="window.__ran=\'foreign\'"/></foreignObject>',
      '<rect width="120" height="60" fill="#ff0000"/></svg>',
    ].join('')
    await paste(page, { html: `<div>${hostile}</div><img src="x" onerror="window.__ran='html'">` })
    await waitForElements(page, 3)
    await expect.poll(() => page.locator('img.element-image-img').count()).toBe(1)
    await page.waitForTimeout(500)

    expect(await page.evaluate(() => (window as unknown as { __ran?: string }).__ran ?? null)).toBeNull()
    // Nothing of the markup entered the page: the stage shows an image of the data URL.
    expect(await page.evaluate(() => [document.querySelectorAll('foreignObject, script:not([type=module])').length, document.querySelectorAll('svg [onload], [onerror]').length])).toEqual([0, 0])
    const markup = toSvgMarkup(hostile)!
    expect(markup).toBe(hostile)
    const hash = hashText(markup)
    expect(await page.getAttribute('img.element-image-img', 'src')).toBe(svgToDataUrl(hostile))
    expect(await page.evaluate((h) => window.importProbe.storedPayload(h), hash)).toBe(svgToDataUrl(hostile))
    expect((await documentOf(page)).assets[0].id).toBe(`asset_${hash}`)
  })
})
