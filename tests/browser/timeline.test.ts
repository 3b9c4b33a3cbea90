import { describe, expect, it } from 'vitest'
import type { Locator, Page } from 'playwright-core'
import { usePageFixture } from './harness'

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
const clearCalls = (page: Page) => page.evaluate(() => void (window.__timeline.calls.length = 0))
const harness = (page: Page) => page.evaluate(() => window.__timeline.state())

// A box once the layout has settled: a drag can open the animation panel, which
// moves the tracks for a frame or two after the release.
async function box(page: Page, selector: string) {
  let previous: { x: number; y: number; width: number; height: number } | null = null
  for (let frame = 0; frame < 60; frame += 1) {
    const found = await page.locator(selector).first().boundingBox()
    if (!found) throw new Error(`no box for ${selector}`)
    if (previous && ['x', 'y', 'width', 'height'].every((key) => previous![key as 'x'] === found[key as 'x'])) return found
    previous = found
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done(null))))
  }
  return previous!
}

const centre = (b: { x: number; y: number; width: number; height: number }) => ({ x: b.x + b.width / 2, y: b.y + b.height / 2 })

async function drag(page: Page, from: { x: number; y: number }, dx: number, options: { steps?: number; shift?: boolean } = {}) {
  await page.mouse.move(from.x, from.y)
  await page.mouse.down()
  if (options.shift) await page.keyboard.down('Shift')
  await page.mouse.move(from.x + dx, from.y, { steps: options.steps ?? 5 })
  if (options.shift) await page.keyboard.up('Shift')
  await page.mouse.up()
}

/** Clicks a marker's line: the names of the calls made, and where it navigates to. */
async function clickMarker(page: Page, selector: string) {
  const line = centre(await box(page, selector))
  await clearCalls(page)
  await page.mouse.click(line.x, line.y)
  return [(await calls(page)).map((call) => call.name), (await calls(page, 'navigateToMarker'))[0]?.args]
}

/** The scene view without an element: once the panel has gone to the global view, switch back. */
async function showSceneView(page: Page) {
  const timeline = page.getByTestId('timeline')
  await expect.poll(() => timeline.getAttribute('data-view')).toBe('global')
  await page.evaluate(() => window.__timeline.set({ timelineMode: 'layer' }))
  await expect.poll(() => timeline.getAttribute('data-view')).toBe('layer')
}

/** Pixel moves land on whole pixels: allow the time of one pixel either way. */
const near = (actual: number, expected: number, msPerPx: number) => expect(Math.abs(actual - expected)).toBeLessThanOrEqual(msPerPx + 1e-9)

describe('timeline panel frame', () => {
  it('picks the view from the selection and lets the user switch it', async () => {
    const page = await openTimeline()
    const timeline = page.getByTestId('timeline')
    await expect.poll(() => timeline.getAttribute('data-view')).toBe('global')
    expect(await page.getByRole('button', { name: 'Layer' }).count()).toBe(0)
    await page.evaluate(() => window.__timeline.set({ elementId: 'title' }))
    await expect.poll(() => timeline.getAttribute('data-view')).toBe('layer')
    await page.getByRole('button', { name: 'Global' }).click()
    await expect.poll(() => timeline.getAttribute('data-view')).toBe('global')
    await page.evaluate(() => window.__timeline.set({ elementId: null }))
    await page.evaluate(() => window.__timeline.set({ elementId: 'other' }))
    await expect.poll(() => timeline.getAttribute('data-view')).toBe('layer')
    await page.close()
  })

  it('switches Loop and Snap, each pressed in its own colour, with its key in the tooltip', async () => {
    const page = await openTimeline()
    const colour = (button: Locator) => button.evaluate((el) => getComputedStyle(el).backgroundColor)
    const idle = await colour(page.getByRole('button', { name: 'Set Region' }))
    // Tailwind's yellow-500 and blue-500.
    for (const [label, key, flag, pressedColour] of [
      ['Loop', 'L', 'isLooping', 'oklch(0.795 0.184 86.047)'],
      ['Snap', 'S', 'isSnapping', 'oklch(0.623 0.214 259.815)'],
    ] as const) {
      const button = page.getByRole('button', { name: label, exact: true })
      const start = (await harness(page))[flag]
      for (const pressed of [start, !start, start]) {
        await button.hover()
        await expect.poll(() => page.getByText(`${pressed ? 'Disable' : 'Enable'} ${label.toLowerCase()} (${key})`).count()).toBe(1)
        await page.mouse.move(0, 0)
        expect((await harness(page))[flag]).toBe(pressed)
        expect(await button.getAttribute('aria-pressed')).toBe(String(pressed))
        expect(await colour(button)).toBe(pressed ? pressedColour : idle)
        await button.click()
      }
    }
    await page.close()
  })

  it.each([
    // 2000 ms into the 5000 ms first scene: 2000 of the document's 8000 ms, or of the scene's 5000.
    ['global', '', 'global-track', 'global-playhead', 2000 / 8000],
    ['scene', 'select=title&', 'scrub-bar', 'scene-playhead', 2000 / 5000],
  ])('draws the %s view’s playhead line and head at the playhead', async (_view, query, trackId, lineId, share) => {
    const page = await openTimeline(`${query}time=2000`)
    const track = await box(page, `[data-testid=${trackId}]`)
    // Inside the track's 1 px border.
    const x = track.x + 1 + share * (track.width - 2)
    const line = await box(page, `[data-testid=${lineId}]`)
    expect(Math.abs(centre(line).x - x)).toBeLessThan(1.5)
    expect([line.y, line.height]).toEqual([track.y + 1, track.height - 2])
    const view = trackId === 'global-track' ? 'global-view' : 'scene-view'
    const head = await box(page, `[data-testid=${view}] .rounded.bg-white.shadow`)
    expect(Math.abs(centre(head).x - x)).toBeLessThan(1.5)
    expect([head.width, head.height]).toEqual([14, 14])
    expect(head.y).toBeLessThan(track.y + 1)
    await page.close()
  })

  it('zooms with Meta + wheel within its limits and scrolls with the plain wheel once zoomed', async () => {
    const page = await openTimeline('select=title')
    const view = centre(await box(page, '[data-testid=scene-view]'))
    await page.mouse.move(view.x, view.y)
    expect(await page.getByRole('button', { name: 'Zoom out' }).isDisabled()).toBe(true)
    await page.keyboard.down('Meta')
    await page.mouse.wheel(0, 50)
    await page.keyboard.up('Meta')
    await expect.poll(async () => (await calls(page, 'zoom')).map((call) => call.args[0])).toEqual([100])
    await page.evaluate(() => window.__timeline.set({ zoomLevel: 150 }))
    await page.keyboard.down('Meta')
    await page.mouse.wheel(0, -100)
    await page.keyboard.up('Meta')
    await expect.poll(async () => (await calls(page, 'zoom')).at(-1)?.args[0]).toBeCloseTo(165, 6)

    // Zoom 200 on a 5000 ms scene shows 2500 ms; a wheel of 300 scrolls 1500 ms.
    await page.evaluate(() => window.__timeline.set({ zoomLevel: 200, currentTimeMs: 0 }))
    await page.mouse.wheel(0, 300)
    const bar = await box(page, '[data-testid=scrub-bar]')
    await clearCalls(page)
    await page.mouse.click(bar.x + bar.width * 0.2, bar.y + bar.height / 2)
    const [scrub] = await calls(page, 'scrub')
    near(scrub.args[0], 1500 + 0.2 * 2500, 2500 / bar.width)
    await page.close()
  })

  it('follows the playhead while playing zoomed in, and a double-click on the slider resets zoom and offset', async () => {
    const page = await openTimeline('select=title')
    // Zoom 400 on the 5000 ms scene shows 1250 ms; a playhead at 2000 ms is recentred: offset 1375.
    await page.evaluate(() => window.__timeline.set({ zoomLevel: 400, isPlaying: true, currentTimeMs: 2000 }))
    const bar = await box(page, '[data-testid=scrub-bar]')
    await page.mouse.click(bar.x + 1, bar.y + 20)
    near((await calls(page, 'scrub')).at(-1)?.args[0], 1375, 1250 / bar.width)
    await page.getByRole('slider', { name: 'Zoom' }).dblclick()
    expect((await calls(page, 'zoom')).at(-1)?.args[0]).toBe(100)
    await page.mouse.click(bar.x + 1, bar.y + 20)
    near((await calls(page, 'scrub')).at(-1)?.args[0], 0, 5000 / bar.width)
    await page.close()
  })

  it('collapses to a pill whose scrubber scrubs the global timeline', async () => {
    const page = await openTimeline()
    await page.getByRole('button', { name: 'Collapse timeline' }).click()
    const scrubber = await box(page, '[data-testid=pill-scrubber]')
    await page.mouse.click(scrubber.x + scrubber.width * 0.75, scrubber.y + scrubber.height / 2)
    const [scrub] = await calls(page, 'globalScrub')
    near(scrub.args[0], 6000, 8000 / scrubber.width)
    expect((await harness(page)).sceneId).toBe('scene-2')
    await page.getByRole('button', { name: 'Expand timeline' }).click()
    await page.getByTestId('timeline').waitFor()
    await page.close()
  })
})

describe('zoom and scroll offset', () => {
  /** The scene time a press at a fraction of the scrub bar asks for, and the time of one pixel there. */
  async function pressAt(page: Page, fraction: number) {
    const bar = await box(page, '[data-testid=scrub-bar]')
    await clearCalls(page)
    await page.mouse.click(bar.x + 1 + fraction * (bar.width - 2), bar.y + bar.height / 2)
    return (await calls(page, 'scrub')).at(-1)?.args[0] as number
  }
  async function wheelOver(page: Page, selector: string, deltaY: number) {
    const at = centre(await box(page, selector))
    await page.mouse.move(at.x, at.y)
    await page.mouse.wheel(0, deltaY)
  }
  const set = (page: Page, changes: object) => page.evaluate((value) => window.__timeline.set(value as never), changes)

  it.each([
    // Scrolled to the far right at 200 %, then the room to scroll shrinks.
    ['zooming out to 125 %', 'scene-view', async (page: Page) => set(page, { zoomLevel: 125 }), 5000],
    ['a shorter scene', 'scene-view', async (page: Page) => {
      await set(page, { sceneId: 'scene-2', elementId: null })
      await showSceneView(page)
    }, 3000],
    ['the scene view after the global one', 'global-view', async (page: Page) => {
      await set(page, { elementId: 'title' })
    }, 5000],
  ])('keeps the offset inside the view after %s', async (_name, view, change, sceneMs) => {
    const page = await openTimeline(view === 'scene-view' ? 'select=title&zoom=200' : 'zoom=200')
    await wheelOver(page, `[data-testid=${view}]`, 100_000)
    await change(page)
    await expect.poll(() => page.getByTestId('scrub-bar').count()).toBe(1)
    const bar = await box(page, '[data-testid=scrub-bar]')
    near(await pressAt(page, 1), sceneMs, sceneMs / bar.width + 1)
    await page.close()
  })

  it.each([
    // Zoom 200 on the 5000 ms scene shows 2500 ms: the offset stops at 2500.
    ['the plain wheel stops at the maximum offset', 200, async (page: Page) => wheelOver(page, '[data-testid=scene-view]', 100_000), 2500],
    // Zoom 400 shows 1250 ms: following a playhead at 4900 stops at 3750.
    ['following the playhead stops at the maximum offset', 400, async (page: Page) => set(page, { isPlaying: true, currentTimeMs: 4900 }), 3750],
    ['zoom 100 or less resets the offset', 200, async (page: Page) => {
      await wheelOver(page, '[data-testid=scene-view]', 100_000)
      await set(page, { zoomLevel: 100 })
    }, 0],
  ])('%s', async (_name, zoom, act, offsetMs) => {
    const page = await openTimeline(`select=title&zoom=${zoom}`)
    await act(page)
    const bar = await box(page, '[data-testid=scrub-bar]')
    await expect.poll(() => pressAt(page, 0)).toBeCloseTo(offsetMs, -1)
    near(await pressAt(page, 0), offsetMs, 5000 / bar.width)
    await page.close()
  })

  it('steps the zoom by 25 with its buttons', async () => {
    const page = await openTimeline('select=title&zoom=150')
    await page.getByRole('button', { name: 'Zoom in' }).click()
    await page.getByRole('button', { name: 'Zoom out' }).click()
    await page.getByRole('button', { name: 'Zoom out' }).click()
    expect((await calls(page, 'zoom')).map((call) => call.args[0])).toEqual([175, 150, 125])
    await page.close()
  })
})

describe('global view', () => {
  it('scrubs across scenes, selecting the scene under the pointer without a global scrub', async () => {
    const page = await openTimeline('noGlobalScrub')
    const track = await box(page, '[data-testid=global-track]')
    await page.mouse.click(track.x + (track.width * 5500) / 8000, track.y + 10)
    expect((await calls(page)).filter((call) => call.name !== 'mode').map((call) => call.name)).toEqual(['selectScene', 'scrub'])
    expect((await calls(page, 'selectScene'))[0].args).toEqual(['scene-2'])
    near((await calls(page, 'scrub'))[0].args[0], 500, 8000 / track.width)
    await page.close()
  })

  it('rounds a dragged scene duration to 100 ms and never goes below 500 ms', async () => {
    const page = await openTimeline()
    // Make the track exactly 800 px wide: 10 ms per pixel over the 8000 ms total.
    const first = await box(page, '[data-testid=global-track]')
    await page.setViewportSize({ width: 1200 + 800 - Math.round(first.width), height: 700 })
    const track = await box(page, '[data-testid=global-track]')
    expect(track.width).toBe(800)
    const handle = centre(await box(page, '[data-testid=scene-duration-handle][data-scene-id=scene-1]'))
    await drag(page, handle, 25, { steps: 1 })
    // 25 px = 250 ms: 5250 goes to the nearest 100, halves up.
    expect((await calls(page, 'updateSceneDuration')).map((call) => call.args)).toEqual([['scene-1', 5300]])

    await clearCalls(page)
    const again = centre(await box(page, '[data-testid=scene-duration-handle][data-scene-id=scene-1]'))
    await drag(page, again, -700, { steps: 3 })
    expect((await calls(page, 'updateSceneDuration')).at(-1)?.args).toEqual(['scene-1', 500])
    await page.close()
  })

  it('keeps a duration drag of ten track widths finite, converting at the total of the press', async () => {
    const page = await openTimeline()
    const track = await box(page, '[data-testid=global-track]')
    const handle = centre(await box(page, '[data-testid=scene-duration-handle][data-scene-id=scene-1]'))
    await drag(page, handle, track.width * 10, { steps: 40 })
    const durations = (await calls(page, 'updateSceneDuration')).map((call) => call.args[1] as number)
    expect(durations.length).toBe(40)
    for (const duration of durations) expect(Number.isFinite(duration)).toBe(true)
    // Ten widths at 8000 ms each, on top of the 5000 ms at the press.
    near(durations.at(-1)!, 5000 + 10 * 8000, 100 + 8000 / track.width)
    await page.close()
  })

  it('adds a marker at the playhead with a trimmed name, and ignores a blank one', async () => {
    const page = await openTimeline('scene=scene-2&time=2000')
    await page.getByRole('button', { name: '+ Marker' }).click()
    const field = page.getByPlaceholder('Enter marker name...')
    await field.fill('   ')
    expect(await page.getByRole('button', { name: 'Add Marker', exact: true }).isDisabled()).toBe(true)
    await field.press('Enter')
    expect(await calls(page, 'addMarker')).toEqual([])
    await field.fill('  Drop  ')
    await expect.poll(() => page.getByTestId('marker-form').innerText()).toContain('Time: 0:07.0')
    await field.press('Enter')
    expect((await calls(page, 'addMarker')).map((call) => call.args)).toEqual([[7000, 'Drop']])
    expect(await page.getByTestId('marker-form').count()).toBe(0)
    // A click on a marker line navigates to it, after the scrub of its press.
    expect(await clickMarker(page, '[data-testid=marker-line]')).toEqual([['globalScrub', 'navigateToMarker'], [6000]])
    await page.close()
  })
})

describe('global view markers, badges and loop band', () => {
  it('keeps a marker’s hover label while the pointer travels from the line to its "×"', async () => {
    const page = await openTimeline()
    const line = centre(await box(page, '[data-testid=marker-line]'))
    await page.mouse.move(line.x, line.y)
    const cross = page.getByRole('button', { name: 'Delete marker Beat' }).first()
    const target = centre(await box(page, '[data-testid=global-view] button[aria-label="Delete marker Beat"]'))
    await page.mouse.move(target.x, target.y, { steps: 3 })
    await cross.click()
    expect((await calls(page)).filter((call) => call.name !== 'mode').map((call) => [call.name, call.args[0]])).toEqual([['deleteMarker', 'marker-1']])
    await page.close()
  })

  it('draws only the marker chips and audio rows in view, each chip wide enough for its name, and scrolling reaches the last', async () => {
    const page = await openTimeline()
    await page.evaluate(() => {
      const { document } = window.__timeline.state()
      const names = ['Beat', 'Chorus ends and the bridge begins', 'サビ', 'Drop — 2', 'WWWWWWWW']
      const markers = Array.from({ length: 600 }, (_, i) => ({ id: `m-${i}`, globalTimeMs: i * 10, name: `${names[i % names.length]} ${i}`, color: '#FBBF24' }))
      const [track] = document.globalTimeline.audioTracks
      const audioTracks = Array.from({ length: 60 }, (_, i) => ({ ...track, id: `track-${i}`, name: `Track ${i}` }))
      window.__timeline.set({ document: { ...document, globalTimeline: { ...document.globalTimeline, markers, audioTracks } } })
    })
    const chips = page.getByTestId('marker-chip')
    await expect.poll(() => chips.count()).toBeGreaterThan(0)
    expect(await chips.count()).toBeLessThan(100)
    expect(await page.getByTestId('marker-line').count()).toBe(600)
    const rows = page.getByTestId('audio-track-row')
    expect(await rows.count()).toBeLessThan(60)

    // Every drawn chip shows its whole name on one line and ends before the next begins.
    const fits = () =>
      chips.evaluateAll((nodes) =>
        nodes.map((node, i) => {
          const chip = node as HTMLElement
          const next = nodes[i + 1] as HTMLElement | undefined
          // The last of its dot, name and "×" ends inside its padding (8 px) and border (1 px).
          const end = chip.lastElementChild!.getBoundingClientRect().right
          return {
            name: chip.textContent,
            fits: end <= chip.getBoundingClientRect().right - 9 + 0.5 && chip.getBoundingClientRect().height <= 24,
            apart: !next || chip.getBoundingClientRect().right <= next.getBoundingClientRect().left,
          }
        }),
      )
    expect((await fits()).filter((chip) => !chip.fits || !chip.apart)).toEqual([])

    // Scrolled to its end, the strip draws the last chip, which navigates to its marker.
    await page.getByTestId('marker-chips').evaluate((strip) => (strip.scrollLeft = strip.scrollWidth))
    const last = page.getByTestId('marker-chip').filter({ hasText: 'WWWWWWWW 599' })
    await expect.poll(() => last.count()).toBe(1)
    expect((await fits()).filter((chip) => !chip.fits || !chip.apart)).toEqual([])
    await clearCalls(page)
    await last.click()
    expect((await calls(page, 'navigateToMarker')).map((call) => call.args[0])).toEqual([5990])

    // Scrolled to its bottom, the view draws the last audio row.
    await page.getByTestId('global-view').evaluate((view) => (view.scrollTop = view.scrollHeight))
    await expect.poll(() => page.locator('[data-testid=audio-track-row][data-track-id="track-59"]').count()).toBe(1)
    await page.close()
  })

  it('opens the marker form focused; the close cross and Escape empty it, "+ Marker" keeps it', async () => {
    const page = await openTimeline()
    const toggle = page.getByRole('button', { name: '+ Marker' })
    const field = page.getByPlaceholder('Enter marker name...')
    for (const close of ['cross', 'Escape', 'toggle'] as const) {
      await toggle.click()
      await expect.poll(() => field.evaluate((node) => node === document.activeElement)).toBe(true)
      await page.keyboard.type('Drop')
      if (close === 'cross') await page.getByTestId('marker-form').getByRole('button', { name: 'Close' }).click()
      else if (close === 'Escape') await page.keyboard.press('Escape')
      else await toggle.click()
      expect(await page.getByTestId('marker-form').count()).toBe(0)
      await toggle.click()
      expect(await field.inputValue()).toBe(close === 'toggle' ? 'Drop' : '')
      await toggle.click()
    }
    expect(await calls(page, 'addMarker')).toEqual([])
    await page.close()
  })

  it('never badges the first scene, and shifts the loop band by the scenes before the active one', async () => {
    const page = await openTimeline('scene=scene-2&loop={"startMs":500,"endMs":1500}')
    await page.evaluate(() => {
      const { document } = window.__timeline.state()
      const [first, second] = document.scenes
      const fade = { type: 'fade', durationMs: 500, easing: { type: 'preset', preset: 'linear' } } as const
      window.__timeline.set({ document: { ...document, scenes: [{ ...first, transition: fade }, second] } })
    })
    const badges = page.getByTestId('transition-badge')
    expect(await badges.count()).toBe(1)
    expect(await badges.getAttribute('title')).toBe('slide transition')
    const track = await box(page, '[data-testid=global-track]')
    const band = await box(page, '[data-testid=global-loop-band]')
    const at = (ms: number) => track.x + 1 + (ms / 8000) * (track.width - 2)
    expect(Math.abs(band.x - at(5500))).toBeLessThan(1.5)
    expect(Math.abs(band.x + band.width - at(6500))).toBeLessThan(1.5)
    await page.close()
  })
})

describe('panel frame and pill', () => {
  it('returns to the scene view when the shown element is edited, after the user chose the global one', async () => {
    const page = await openTimeline('select=title')
    const timeline = page.getByTestId('timeline')
    await page.getByRole('button', { name: 'Global' }).click()
    await expect.poll(() => timeline.getAttribute('data-view')).toBe('global')
    await page.evaluate(() => {
      const { document } = window.__timeline.state()
      const scene = document.scenes[0]
      const elements = scene.elements.map((element) => (element.id === 'title' ? { ...element, name: 'Title 2' } : element))
      window.__timeline.set({ document: { ...document, scenes: [{ ...scene, elements }, ...document.scenes.slice(1)] } })
    })
    await expect.poll(() => timeline.getAttribute('data-view')).toBe('layer')
    await page.close()
  })

  it('sets the whole scene as the loop region', async () => {
    const page = await openTimeline('select=title')
    await page.getByRole('button', { name: 'Set Region' }).click()
    expect((await calls(page, 'setLoopRegion')).map((call) => call.args[0])).toEqual([{ startMs: 0, endMs: 5000 }])
    await page.getByRole('button', { name: 'Clear', exact: true }).click()
    expect((await calls(page, 'setLoopRegion')).at(-1)?.args[0]).toBe(null)
    await page.close()
  })

  it('scrubs the scene in the collapsed pill of the scene view', async () => {
    const page = await openTimeline('select=title&collapsed')
    await expect.poll(() => page.getByRole('button', { name: 'Scene timeline' }).count()).toBe(1)
    const scrubber = await box(page, '[data-testid=pill-scrubber]')
    await page.mouse.click(scrubber.x + scrubber.width / 2, scrubber.y + scrubber.height / 2)
    expect(await calls(page, 'globalScrub')).toEqual([])
    near((await calls(page, 'scrub')).at(-1)?.args[0], 2500, 5000 / scrubber.width)
    await page.close()
  })
})

describe('scene view', () => {
  it('scrubs to the scene time under the pointer on the scrub bar', async () => {
    const page = await openTimeline('select=title')
    const bar = await box(page, '[data-testid=scrub-bar]')
    await drag(page, { x: bar.x + bar.width * 0.2, y: bar.y + 20 }, bar.width * 0.25, { steps: 3 })
    const times = (await calls(page, 'scrub')).map((call) => call.args[0] as number)
    expect(times.length).toBe(4)
    near(times[0], 1000, 5000 / bar.width)
    near(times.at(-1)!, 2250, 5000 / bar.width)
    expect((await harness(page)).currentTimeMs).toBe(times.at(-1))
    await page.close()
  })

  it('grows the scene first when an element bar is moved past its end', async () => {
    const page = await openTimeline('select=title&snap=0')
    const track = await box(page, '[data-testid=element-track]')
    const bar = centre(await box(page, '[data-testid=element-bar]'))
    await drag(page, bar, (track.width * 2500) / 5000, { steps: 1 })
    const made = (await calls(page)).filter((call) => call.name === 'updateSceneDuration' || call.name === 'updateElementTiming')
    expect(made.map((call) => call.name)).toEqual(['updateSceneDuration', 'updateElementTiming'])
    const timing = made[1].args[1]
    near(timing.startMs, 3500, 5000 / track.width)
    expect(timing.durationMs).toBe(2000)
    expect(made[0].args).toEqual(['scene-1', timing.startMs + 2000 + 500])
    // The page applies the timing as the editor shell does, which leaves end + 100.
    const state = await harness(page)
    expect(state.document.scenes[0].durationMs).toBe(timing.startMs + 2100)
    await page.close()
  })

  it('keeps an element drag of ten track widths finite while the scene grows', async () => {
    const page = await openTimeline('select=title&snap=0')
    const track = await box(page, '[data-testid=element-track]')
    await drag(page, centre(await box(page, '[data-testid=element-resize-end]')), track.width * 10, { steps: 40 })
    const timings = (await calls(page, 'updateElementTiming')).map((call) => call.args[1])
    const scenes = (await calls(page, 'updateSceneDuration')).map((call) => call.args[1] as number)
    expect(timings.length).toBe(40)
    for (const value of [...timings.map((timing) => timing.durationMs), ...scenes]) expect(Number.isFinite(value)).toBe(true)
    // Converted at the 5000 ms span of the press: ten widths add 50 s to the 2000 ms element.
    near(timings.at(-1).durationMs, 2000 + 10 * 5000, 5000 / track.width)
    await page.close()
  })

  it('snaps an element bar to the playhead unless Shift is held', async () => {
    const page = await openTimeline('select=title&time=2000')
    const track = await box(page, '[data-testid=element-track]')
    const msPerPx = 5000 / track.width
    // 1000 + 980 ms lands 20 ms before the playhead: within the 10 px threshold.
    await drag(page, centre(await box(page, '[data-testid=element-bar]')), 980 / msPerPx, { steps: 2 })
    expect((await calls(page, 'updateElementTiming')).at(-1)?.args[1].startMs).toBe(2000)
    await page.evaluate(() => window.__timeline.set({ currentTimeMs: 4000 }))
    await clearCalls(page)
    await drag(page, centre(await box(page, '[data-testid=element-bar]')), 1980 / msPerPx, { steps: 2, shift: true })
    near((await calls(page, 'updateElementTiming')).at(-1)?.args[1].startMs, 3980, msPerPx)
    expect(await page.getByTestId('snap-indicator').count()).toBe(0)
    await page.close()
  })

  it('stretches an animation bar without changing the order of its keyframes', async () => {
    const page = await openTimeline('select=title&snap=0')
    const boxOf = await box(page, '[data-testid=animation-tracks]')
    const msPerPx = 5000 / boxOf.width
    const bar = '[data-animation-id=anim-opacity]'
    const times = async () => ((await calls(page, 'updateAnimation')).at(-1)?.args[1].keyframes as { id: string; timeMs: number }[])

    // Right strip +300 ms: 0, 4, 600 -> 0, 6, 900.
    await drag(page, centre(await box(page, `${bar} [data-testid=animation-resize-end]`)), 300 / msPerPx, { steps: 1 })
    let keyframes = await times()
    expect(keyframes.map((keyframe) => keyframe.id)).toEqual(['anim-opacity-kf0', 'anim-opacity-kf1', 'anim-opacity-kf2'])
    near(keyframes[2].timeMs, 900, msPerPx)
    // The drag selected the bar, which opens the animation panel below the tracks.
    await expect.poll(async () => (await harness(page)).selectedAnimationId).toBe('anim-opacity')

    // The left strip dragged far right stops 50 ms before the last keyframe, in order.
    await drag(page, centre(await box(page, `${bar} [data-testid=animation-resize-start]`)), 3000 / msPerPx, { steps: 3 })
    keyframes = await times()
    const last = keyframes[2].timeMs
    expect(keyframes[0].timeMs).toBe(last - 50)
    expect(keyframes[1].timeMs).toBeGreaterThanOrEqual(keyframes[0].timeMs)
    expect(keyframes[1].timeMs).toBeLessThanOrEqual(last)

    // A drag that moved ends with its bar selected, which opens the panel; a
    // press and release without travel then toggles the selection.
    await expect.poll(async () => (await harness(page)).selectedAnimationId).toBe('anim-opacity')
    expect(await page.getByTestId('animation-panel').getAttribute('data-expanded')).toBe('true')
    await page.locator(bar).click()
    await expect.poll(async () => (await harness(page)).selectedAnimationId).toBe(null)
    await page.locator(bar).click()
    await expect.poll(async () => (await harness(page)).selectedAnimationId).toBe('anim-opacity')
    await page.close()
  })

  it('moves loop edges on the 100 ms grid inside the region', async () => {
    const page = await openTimeline('select=title&loop={"startMs":1000,"endMs":3000}')
    const bar = await box(page, '[data-testid=scrub-bar]')
    // 330 ms of travel moves the start to the nearest 100 ms: 1300.
    await drag(page, centre(await box(page, '[data-testid=loop-start]')), (330 * bar.width) / 5000, { steps: 2 })
    expect((await calls(page, 'setLoopRegion')).at(-1)?.args[0]).toEqual({ startMs: 1300, endMs: 3000 })
    await drag(page, centre(await box(page, '[data-testid=loop-start]')), bar.width, { steps: 2 })
    expect((await calls(page, 'setLoopRegion')).at(-1)?.args[0]).toEqual({ startMs: 2900, endMs: 3000 })
    await drag(page, centre(await box(page, '[data-testid=loop-end]')), bar.width, { steps: 2 })
    expect((await calls(page, 'setLoopRegion')).at(-1)?.args[0]).toEqual({ startMs: 2900, endMs: 5000 })
    await page.close()
  })
})

describe('drags whose release went astray', () => {
  // The capture is lost and the button comes up away from the handle, as when let go
  // outside the window; the pointer then crosses the handle with no button held.
  it.each([
    ['an element bar', 'select=title&snap=0', '[data-testid=element-bar]', 'updateElementTiming'],
    ['an animation bar', 'select=title&snap=0', '[data-animation-id=anim-opacity]', 'updateAnimation'],
    ['a loop edge', 'select=title&loop={"startMs":1000,"endMs":3000}', '[data-testid=loop-end]', 'setLoopRegion'],
    ['a scene-duration handle', '', '[data-testid=scene-duration-handle][data-scene-id=scene-1]', 'updateSceneDuration'],
  ])('end for %s once no button is held: hovering it later edits nothing', async (_name, query, selector, made) => {
    const page = await openTimeline(query)
    const from = centre(await box(page, selector))
    await page.mouse.move(from.x, from.y)
    await page.mouse.down()
    await page.mouse.move(from.x + 30, from.y, { steps: 3 })
    await page.locator(selector).evaluate((node) => node.releasePointerCapture(1))
    await page.mouse.move(from.x + 30, 5, { steps: 2 })
    await page.mouse.up()
    const during = (await calls(page, made)).length
    expect(during).toBeGreaterThan(0)
    const after = await box(page, selector)
    await page.mouse.move(after.x + 1, after.y + after.height / 2)
    await page.mouse.move(after.x + after.width - 1, after.y + after.height / 2, { steps: 4 })
    await page.mouse.move(from.x + 200, 5, { steps: 2 })
    expect((await calls(page, made)).length).toBe(during)
    await page.close()
  })
})

describe('scene view marks and markers', () => {
  it('places keyframe marks after the element’s start and markers of the scene, its end included', async () => {
    const page = await openTimeline('select=title')
    await page.evaluate(() => {
      const { document } = window.__timeline.state()
      const markers = [...document.globalTimeline.markers, { id: 'marker-end', globalTimeMs: 5000, name: 'End', color: '#FBBF24' }]
      window.__timeline.set({ document: { ...document, globalTimeline: { ...document.globalTimeline, markers } } })
    })
    const bar = await box(page, '[data-testid=scrub-bar]')
    const at = (ms: number) => bar.x + 1 + (ms / 5000) * (bar.width - 2)
    const marks = await page.getByTestId('keyframe-mark').evaluateAll((nodes) => nodes.map((node) => node.getBoundingClientRect().left))
    // Fade 0, 600; opacity 0, 4, 600; colour 0, 1000: from the element's start at 1000 ms.
    // Keyframes on one spot of the bar (4 ms is under a pixel from 0) share one mark.
    expect(marks.map((left) => Math.round(left - at(1000)) + 0)).toEqual([0, 600, 1000].map((ms) => Math.round(at(1000 + ms) - at(1000)) + 0))
    const lines = page.locator('[data-testid=scrub-bar] [data-marker-time]')
    expect(await lines.evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-marker-time')))).toEqual(['5000'])
    await page.close()
  })

  it.each([
    ['the document’s end in the global view', '', 8000, '[data-testid=global-track]', '[data-testid=global-track] [data-marker-id=marker-end]'],
    ['the scene’s end in the scene view', 'select=title', 5000, '[data-testid=scrub-bar]', '[data-testid=scrub-bar] [data-marker-time="5000"]'],
  ])('shows a marker at %s inside the track, where a click on it navigates to it', async (_name, query, timeMs, track, line) => {
    const page = await openTimeline(query)
    await page.evaluate((globalTimeMs) => {
      const { document } = window.__timeline.state()
      const markers = [...document.globalTimeline.markers, { id: 'marker-end', globalTimeMs, name: 'End', color: '#FBBF24' }]
      window.__timeline.set({ document: { ...document, globalTimeline: { ...document.globalTimeline, markers } } })
    }, timeMs)
    const trackBox = await box(page, track)
    const lineBox = await box(page, line)
    // Inside the track's 1 px border, against its right edge.
    expect(lineBox.width).toBe(2)
    expect(lineBox.x + lineBox.width).toBeCloseTo(trackBox.x + trackBox.width - 1, 1)
    const hit = centre(lineBox)
    expect(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-marker-id], [data-marker-time]') !== null, hit)).toBe(true)
    expect((await clickMarker(page, line))[1]).toEqual([timeMs])
    await page.close()
  })

  it('centres a marker’s line on its time', async () => {
    const page = await openTimeline()
    const trackBox = await box(page, '[data-testid=global-track]')
    const lineBox = await box(page, '[data-testid=marker-line]')
    const inner = trackBox.width - 2
    expect(lineBox.x + lineBox.width / 2).toBeCloseTo(trackBox.x + 1 + (6000 / 8000) * inner, 1)
    await page.close()
  })

  it('draws a scene-bar marker faint and full under the pointer through its colours, with no layer of its own', async () => {
    const page = await openTimeline('scene=scene-2')
    await showSceneView(page)
    const line = page.locator('[data-testid=scrub-bar] [data-marker-time]').first()
    // The alpha of each colour drawn: the line's, the chip's fill and its rim.
    const look = () =>
      line.evaluate((element) => {
        const alpha = (color: string) => Number(/\/ ([\d.]+)\)$|, ([\d.]+)\)$/.exec(color)?.slice(1).find(Boolean) ?? 1)
        const own = getComputedStyle(element)
        const chip = getComputedStyle(element.firstElementChild!)
        const lineColor = /8px, (.*) 8px\)$/.exec(own.backgroundImage)?.[1] ?? ''
        return { layers: [own.opacity, chip.opacity, chip.transform], alphas: [alpha(lineColor), alpha(chip.backgroundColor), alpha(chip.borderTopColor)] }
      })
    expect(await look()).toEqual({ layers: ['1', '1', 'none'], alphas: [0.6, 0.6, 0.3] })
    await line.hover()
    expect(await look()).toEqual({ layers: ['1', '1', 'none'], alphas: [1, 1, 0.5] })
    await page.close()
  })

  it('navigates to a marker clicked in the scene view, after the scrub of its press', async () => {
    const page = await openTimeline('scene=scene-2')
    await showSceneView(page)
    expect(await clickMarker(page, '[data-testid=scrub-bar] [data-marker-time]')).toEqual([['scrub', 'navigateToMarker'], [6000]])
    await page.close()
  })

  it('points the empty animation row to the timeline’s own "+"', async () => {
    const page = await openTimeline('select=other')
    await expect.poll(() => page.getByTestId('animation-tracks').innerText()).toBe('No animations. Use the + at the right to add fade, slide, scale, or type.')
    await page.close()
  })

  it('resizes an element’s end past the scene’s end without snapping it back to that end', async () => {
    const page = await openTimeline('select=title')
    const track = await box(page, '[data-testid=element-track]')
    // The end at 3000 moved 2030 ms: 30 ms past the scene's end, within the snap distance of 5000.
    await drag(page, centre(await box(page, '[data-testid=element-resize-end]')), (2030 * track.width) / 5000, { steps: 1 })
    const timing = (await calls(page, 'updateElementTiming')).at(-1)?.args[1]
    expect(timing.startMs + timing.durationMs).toBeGreaterThan(5010)
    near(timing.startMs + timing.durationMs, 5030, 5000 / track.width)
    await page.close()
  })
})

describe('animation panel', () => {
  it('rescales from the keyframes at the start of typing, so "900" keeps three distinct times', async () => {
    const page = await openTimeline('select=title')
    await page.evaluate(() => window.__timeline.set({ selectedAnimationId: 'anim-opacity' }))
    const duration = page.getByRole('spinbutton', { name: 'Duration' })
    await duration.click()
    await page.keyboard.press('ControlOrMeta+A')
    await page.keyboard.type('900')
    const reports = (await calls(page, 'updateAnimation')).map((call) => call.args[1].keyframes.map((keyframe: { timeMs: number }) => keyframe.timeMs))
    // "9" asks for the 50 ms minimum, where 0 and 4 round together; "900" starts again from 0, 4, 600.
    expect(reports).toEqual([
      [0, 0, 50],
      [0, 1, 90],
      [0, 6, 900],
    ])
    await expect.poll(() => duration.inputValue()).toBe('900')
    await duration.blur()
    await page.close()
  })

  it.each([
    ['', ['Fade', 'Slide', 'Scale', 'Rotate', 'Color', 'Typewriter']],
    ['&video', ['Fade', 'Slide', 'Scale', 'Rotate', 'Color', 'Typewriter', 'Video Start']],
  ])('offers "Video Start" only for a video element (%s)', async (query, entries) => {
    const page = await openTimeline(`select=title${query}`)
    await page.getByRole('button', { name: 'Expand animation panel' }).click()
    await page.getByRole('button', { name: 'Add animation' }).click()
    expect((await page.getByRole('menuitem').allInnerTexts()).map((entry) => entry.trim())).toEqual(entries)
    await page.close()
  })

  it('adds a preset, removes and deselects the selected animation', async () => {
    const page = await openTimeline('select=title')
    await page.getByRole('button', { name: 'Expand animation panel' }).click()
    await page.getByRole('button', { name: 'Add animation' }).click()
    const entries = await page.getByRole('menuitem').allInnerTexts()
    expect(entries.map((entry) => entry.trim())).toEqual(['Fade', 'Slide', 'Scale', 'Rotate', 'Color', 'Typewriter'])
    await page.getByRole('menuitem', { name: 'Scale' }).click()
    expect((await calls(page, 'addAnimation')).map((call) => call.args)).toEqual([['scale']])
    expect(await page.getByRole('menu').count()).toBe(0)

    await page.evaluate(() => window.__timeline.set({ selectedAnimationId: 'anim-color' }))
    await page.getByRole('button', { name: 'Current', exact: true }).click()
    expect((await calls(page, 'updateAnimation')).at(-1)?.args[1].keyframes[0].value).toBe('#3B82F6')
    await page.getByRole('button', { name: 'Remove Animation' }).click()
    const last = (await calls(page)).filter((call) => call.name !== 'mode').slice(-2)
    expect(last.map((call) => [call.name, call.args[0]])).toEqual([
      ['removeAnimation', 'anim-color'],
      ['selectAnimation', null],
    ])
    await expect.poll(() => page.getByText('No animation selected').count()).toBe(1)
    await page.close()
  })
})

describe('audio track row', () => {
  // Track: 1000 ms in, 4000 ms of audio, in a document of 8000 ms (scene ends at 5000, marker at 6000).
  async function row(page: Page) {
    const rowBox = await box(page, '[data-testid=audio-track-row]')
    return { rowBox, msPerPx: 8000 / rowBox.width }
  }
  const lastTrack = async (page: Page) => (await calls(page, 'updateAudioTrack')).at(-1)?.args[0]

  it('moves a clip with its end snapping to a marker, and freely with Shift', async () => {
    const page = await openTimeline()
    const { msPerPx } = await row(page)
    const move = centre(await box(page, '[data-testid=audio-move]'))
    // +1040 ms puts the end at 6040, within 80 ms of the marker at 6000.
    await drag(page, move, 1040 / msPerPx, { steps: 2 })
    expect((await lastTrack(page)).startTimeMs).toBe(2000)
    // With Shift the same travel is not snapped; start at 2000 + 1040.
    await drag(page, centre(await box(page, '[data-testid=audio-move]')), 1040 / msPerPx, { steps: 2, shift: true })
    near((await lastTrack(page)).startTimeMs, 3040, msPerPx)
    // Far to the right the clip stops at the document's end.
    await drag(page, centre(await box(page, '[data-testid=audio-move]')), 5000 / msPerPx, { steps: 2 })
    expect((await lastTrack(page)).startTimeMs).toBe(4000)
    await page.close()
  })

  it('trims the start together with the start time and the end with snapping', async () => {
    const page = await openTimeline()
    const { msPerPx } = await row(page)
    await drag(page, centre(await box(page, '[data-testid=audio-trim-start]')), 1000 / msPerPx, { steps: 2, shift: true })
    let track = await lastTrack(page)
    near(track.trimStartMs, 1000, msPerPx)
    expect(track.startTimeMs - track.trimStartMs).toBe(1000)

    // The clip ends at 5000 (the scene boundary); 40 ms left snaps back, with Shift it stays.
    await clearCalls(page)
    await page.evaluate(() => window.__timeline.set({ document: { ...window.__timeline.state().document } }))
    await drag(page, centre(await box(page, '[data-testid=audio-trim-end]')), -40 / msPerPx, { steps: 1 })
    expect((await lastTrack(page)).trimEndMs).toBe(4000)
    await drag(page, centre(await box(page, '[data-testid=audio-trim-end]')), -400 / msPerPx, { steps: 1, shift: true })
    track = await lastTrack(page)
    near(track.trimEndMs, 3600, msPerPx)
    await page.close()
  })

  it('adds a fade-in of 100 ms at the press and drags it over the clip', async () => {
    const page = await openTimeline()
    const clip = await box(page, '[data-testid=audio-clip]')
    const handle = centre(await box(page, '[data-testid=audio-fade-in]'))
    await drag(page, handle, clip.width / 4, { steps: 2 })
    const updates = (await calls(page, 'updateAudioTrack')).map((call) => call.args[0].fadeInMs)
    expect(updates[0]).toBe(100)
    // A quarter of the clip's width is a quarter of its 4000 ms, from 0 at the press.
    near(updates.at(-1), 1000, 4000 / clip.width)
    await page.close()
  })

  it.each([
    ['in', 'fadeInMs', 'left-0', 1],
    ['out', 'fadeOutMs', 'right-0', -1],
  ] as const)('shows the fade-%s at its own end: handle, shade and length follow a drag inwards', async (word, field, inset, inwards) => {
    const page = await openTimeline()
    const clip = await box(page, '[data-testid=audio-clip]')
    const handle = page.getByTestId(`audio-fade-${word}`)
    expect(await handle.getAttribute('title')).toBe(`Drag to add fade ${word}`)
    await drag(page, centre(await box(page, `[data-testid=audio-fade-${word}]`)), (inwards * clip.width) / 4, { steps: 2 })
    const fadeMs: number = (await lastTrack(page))[field]
    near(fadeMs, 1000, 4000 / clip.width)
    expect(await handle.getAttribute('title')).toBe(`Fade ${word}: ${(fadeMs / 1000).toFixed(1)}s`)
    // Inside the clip's 1 px border: the shade runs from the end inwards, the handle sits at its inner edge.
    const inner = { left: clip.x + 1, right: clip.x + clip.width - 1 }
    const fadePx = (fadeMs / 4000) * (inner.right - inner.left)
    const shade = await box(page, `[data-testid=audio-clip] > .pointer-events-none.${inset}`)
    const edge = inwards > 0 ? inner.left : inner.right
    expect(Math.abs(shade.width - fadePx)).toBeLessThan(1.5)
    expect(Math.abs((inwards > 0 ? shade.x : shade.x + shade.width) - edge)).toBeLessThan(1.5)
    expect(Math.abs(centre(await box(page, `[data-testid=audio-fade-${word}]`)).x - (edge + inwards * fadePx))).toBeLessThan(1.5)
    await page.close()
  })

  const setTrack = (page: Page, changes: object) =>
    page.evaluate((value) => {
      const { document } = window.__timeline.state()
      const audioTracks = document.globalTimeline.audioTracks.map((track) => ({ ...track, ...value }))
      window.__timeline.set({ document: { ...document, globalTimeline: { ...document.globalTimeline, audioTracks } } })
    }, changes)
  /** The clip's drawn start and end as times on the row. */
  async function drawnClip(page: Page) {
    const { rowBox, msPerPx } = await row(page)
    const clip = await box(page, '[data-testid=audio-clip]')
    const inner = (rowBox.width - 2) / 8000
    return { startMs: (clip.x - rowBox.x - 1) / inner, endMs: (clip.x + clip.width - rowBox.x - 1) / inner, msPerPx }
  }

  it.each([
    ['the whole file', { startTimeMs: 1000, trimStartMs: 0, trimEndMs: 0 }, 1000, 5000],
    ['a trimmed stretch', { startTimeMs: 2000, trimStartMs: 773, trimEndMs: 3267 }, 2000, 4494],
    ['a clip of 100 ms', { startTimeMs: 2000, trimStartMs: 773, trimEndMs: 873 }, 2000, 2100],
  ])('draws %s exactly where the document holds it', async (_name, changes, startMs, endMs) => {
    const page = await openTimeline()
    await setTrack(page, changes)
    const drawn = await drawnClip(page)
    near(drawn.startMs, startMs, drawn.msPerPx)
    near(drawn.endMs, endMs, drawn.msPerPx)
    await page.close()
  })

  it.each([
    ['at the document’s end', 599_000],
    ['at its start', 0],
    ['in its middle', 300_000],
  ])('keeps the Mute and Remove of a 1 s clip in 600 s %s inside the row and clickable; the clip keeps its width', async (_name, startTimeMs) => {
    const page = await openTimeline()
    await page.evaluate(() => {
      const { document } = window.__timeline.state()
      window.__timeline.set({ document: { ...document, scenes: [{ ...document.scenes[0], durationMs: 597_000 }, document.scenes[1]] } })
    })
    await setTrack(page, { startTimeMs, trimStartMs: 0, trimEndMs: 1000 })
    const { rowBox } = await row(page)
    await expect.poll(async () => (await box(page, '[data-testid=audio-clip]')).width).toBeLessThan(4)
    await expectClipButtonsReachable(page, rowBox)
    await page.close()
  })

  /** Mute and Remove lie inside the row, nothing covers them, and each click reaches its callback. */
  async function expectClipButtonsReachable(page: Page, rowBox: { x: number; width: number }) {
    for (const [label, call] of [
      ['Mute', 'toggleMute'],
      ['Remove track', 'removeAudioTrack'],
    ]) {
      const button = page.getByTestId('audio-track-row').getByRole('button', { name: label, exact: true })
      const place = (await button.boundingBox())!
      expect(place.width).toBeGreaterThanOrEqual(16)
      expect(place.x >= rowBox.x && place.x + place.width <= rowBox.x + rowBox.width).toBe(true)
      // Nothing (a handle of the clip, the row's edge) lies over its middle.
      const onTop = await button.evaluate((node) => {
        const { left, top, width, height } = node.getBoundingClientRect()
        return node.contains(document.elementFromPoint(left + width / 2, top + height / 2))
      })
      expect(onTop).toBe(true)
      await button.click()
      expect((await calls(page, call)).map((made) => made.args)).toEqual([['track-1']])
    }
  }

  // Shortening a scene leaves a later clip past the document's end (8000 ms here).
  it.each([
    ['wholly past the end', 9000, 4000],
    ['partly past the end', 6000, 4000],
    ['short and past the end', 8500, 300],
  ])('keeps the controls of a clip lying %s inside the row, marked, and movable back', async (_name, startTimeMs, trimEndMs) => {
    const page = await openTimeline()
    await setTrack(page, { startTimeMs, trimStartMs: 0, trimEndMs })
    const { rowBox, msPerPx } = await row(page)
    await expect.poll(async () => (await box(page, '[data-testid=audio-clip]')).x).toBeGreaterThan(rowBox.x + rowBox.width * 0.7)
    await expectClipButtonsReachable(page, rowBox)
    const move = page.getByTestId('audio-move')
    expect(await move.getAttribute('data-past-end')).toBe('')
    expect(await move.getAttribute('title')).toContain('Past the end of the document')
    // The move area lies in the row: a drag on it brings the clip back inside the document.
    const area = await box(page, '[data-testid=audio-move]')
    expect(area.x >= rowBox.x && area.x + area.width <= rowBox.x + rowBox.width).toBe(true)
    await drag(page, { x: area.x + area.width - 30, y: area.y + area.height / 2 }, -1000 / msPerPx, { steps: 2 })
    expect((await lastTrack(page)).startTimeMs).toBeLessThanOrEqual(8000 - trimEndMs)
    await page.close()
  })

  it('gives a short clip’s name room in its strip, and the whole name on hover', async () => {
    const page = await openTimeline()
    await setTrack(page, { startTimeMs: 1000, trimStartMs: 0, trimEndMs: 300 })
    const name = page.getByTestId('audio-move').getByText('Music', { exact: true })
    await expect.poll(async () => (await name.boundingBox())?.width ?? 0).toBeGreaterThanOrEqual(30)
    expect(await name.evaluate((node) => node.scrollWidth <= node.clientWidth)).toBe(true)
    expect(await name.evaluate((node) => node.closest('[title]')?.getAttribute('title'))).toContain('Music')
    await page.close()
  })

  it('spreads the waveform across the clip: twenty bars a second, never more than fit', async () => {
    const page = await openTimeline()
    const barCount = () => page.locator('[data-testid=audio-waveform] > div').count()
    for (const [trimEndMs, bars] of [
      [200, 10],
      [3000, 60],
    ]) {
      await setTrack(page, { trimEndMs })
      await expect.poll(barCount).toBe(bars)
    }
    // A 4 s clip in a 64 s document is too narrow for 80 bars: every bar stays inside it.
    await setTrack(page, { trimEndMs: 0 })
    await page.evaluate(() => {
      const { document } = window.__timeline.state()
      window.__timeline.set({ document: { ...document, scenes: [{ ...document.scenes[0], durationMs: 61_000 }, document.scenes[1]] } })
    })
    const clip = await box(page, '[data-testid=audio-clip]')
    await expect.poll(barCount).toBeLessThan(80)
    const lefts = await page.locator('[data-testid=audio-waveform] > div').evaluateAll((bars) => bars.map((bar) => bar.getBoundingClientRect().left))
    expect(lefts.length).toBeGreaterThanOrEqual(10)
    for (const left of lefts) expect(left >= clip.x && left + 1 <= clip.x + clip.width).toBe(true)
    expect(lefts[1] - lefts[0]).toBeGreaterThanOrEqual(2)
    await page.close()
  })

  it('ends a trim whose release the handle never saw: later moves over the clip change nothing', async () => {
    const page = await openTimeline()
    const { msPerPx } = await row(page)
    const handle = centre(await box(page, '[data-testid=audio-trim-end]'))
    await page.mouse.move(handle.x, handle.y)
    await page.mouse.down()
    await page.mouse.move(handle.x - 500 / msPerPx, handle.y, { steps: 3 })
    // The capture is lost and the button comes up away from the row, as when let go outside the window.
    await page.getByTestId('audio-trim-end').evaluate((node) => node.releasePointerCapture(1))
    await page.mouse.move(handle.x, 40, { steps: 2 })
    await page.mouse.up()
    const trimmed = await lastTrack(page)
    near(trimmed.trimEndMs, 3500, msPerPx)
    // The pointer crosses the clip on its way to a click elsewhere.
    const clip = await box(page, '[data-testid=audio-clip]')
    await page.mouse.move(clip.x + clip.width - 20, clip.y + clip.height / 2)
    await page.mouse.move(clip.x + 20, clip.y + clip.height / 2, { steps: 4 })
    await page.mouse.click(300, 40)
    expect(await lastTrack(page)).toEqual(trimmed)
    expect((await harness(page)).document.globalTimeline.audioTracks[0]).toEqual(trimmed)
    const drawn = await drawnClip(page)
    near(drawn.endMs, 1000 + trimmed.trimEndMs, msPerPx)
    await page.close()
  })

  it('refuses trims and fades while the audio length is unknown', async () => {
    const page = await openTimeline('audioMs=0')
    for (const handle of ['audio-trim-start', 'audio-trim-end', 'audio-fade-in', 'audio-fade-out']) {
      await drag(page, centre(await box(page, `[data-testid=${handle}]`)), -30, { steps: 2 })
    }
    expect(await calls(page, 'updateAudioTrack')).toEqual([])
    await page.close()
  })
})

describe('controls that report what the user chose', () => {
  const setSelected = (page: Page, id: string) => page.evaluate((value) => window.__timeline.set({ selectedAnimationId: value }), id)
  async function typeOffset(page: Page, text: string) {
    await page.getByRole('button', { name: 'Expand animation panel' }).click()
    await page.getByRole('button', { name: 'Add animation' }).click()
    await page.getByRole('menuitem', { name: 'Video Start' }).click()
    const added = await page.evaluate(() => window.__timeline.state().document.scenes[0].elements[0].animations.at(-1)!.id)
    await setSelected(page, added)
    await retypeOffset(page, text)
  }
  async function retypeOffset(page: Page, text: string) {
    await page.getByTestId('animation-panel').locator('.cursor-ew-resize').dblclick()
    await page.getByLabel('Time code').fill(text)
    await page.getByLabel('Time code').press('Enter')
  }

  it('keeps the offset when the typed time code overflows or cannot be read, and holds a typed one to its bound', async () => {
    const page = await openTimeline('select=title&video')
    await typeOffset(page, '0:02.5')
    const offsets = async () => (await calls(page, 'updateAnimation')).map((call) => call.args[1].videoStartOffsetMs)
    expect(await offsets()).toEqual([2500])
    for (const text of [`${'9'.repeat(400)}:00`, 'abc']) await retypeOffset(page, text)
    expect(await offsets()).toEqual([2500])
    await expect.poll(() => page.getByTestId('animation-panel').locator('.cursor-ew-resize').textContent()).toBe('00:02.50')
    // A hundred million minutes lie far past the longest offset a video animation takes.
    await retypeOffset(page, '100000000:00')
    expect((await offsets()).at(-1)).toBe(1_000_000_000)
    await page.close()
  })

  it.each<[string, string, (page: Page) => Promise<unknown>, string, unknown]>([
    ['a marker chip navigates to its marker', '', (page) => page.getByTestId('marker-chip').click(), 'navigateToMarker', [6000]],
    ['the speed menu reports the chosen speed as a number', '', (page) => page.getByLabel('Playback speed').selectOption('2'), 'speed', [2]],
    ['the half speed too', '', (page) => page.getByLabel('Playback speed').selectOption('0.5'), 'speed', [0.5]],
    [
      '"Deselect animation" selects none',
      'select=title',
      async (page) => {
        await setSelected(page, 'anim-fade')
        await page.getByRole('button', { name: 'Deselect animation' }).click()
      },
      'selectAnimation',
      [null],
    ],
    [
      'Alt with the wheel zooms like Meta',
      'select=title&zoom=150',
      async (page) => {
        const view = centre(await box(page, '[data-testid=scene-view]'))
        await page.mouse.move(view.x, view.y)
        await page.keyboard.down('Alt')
        await page.mouse.wheel(0, -100)
        await page.keyboard.up('Alt')
        await expect.poll(async () => (await calls(page, 'zoom')).length).toBe(1)
      },
      'zoom',
      [165],
    ],
    ['the video "Offset:" field writes the typed offset', 'select=title&video', (page) => typeOffset(page, '0:02.5'), 'updateAnimation', { videoStartOffsetMs: 2500 }],
  ])('%s', async (_name, query, act, callName, expected) => {
    const page = await openTimeline(query)
    await act(page)
    const made = (await calls(page, callName)).at(-1)
    expect(callName === 'updateAnimation' ? made?.args[1] : made?.args).toEqual(expected)
    await page.close()
  })

  it.each([
    ['the header', (page: Page) => page.getByTestId('timeline').getByRole('button', { name: 'Play' })],
    ['the pill', async (page: Page) => {
      await page.getByRole('button', { name: 'Collapse timeline' }).click()
      return page.getByTestId('timeline-pill').getByRole('button', { name: 'Play' })
    }],
  ])('disables Play in %s without an active scene', async (_name, find) => {
    const page = await openTimeline()
    const play = await find(page)
    expect(await play.isDisabled()).toBe(false)
    await page.evaluate(() => {
      const { document } = window.__timeline.state()
      window.__timeline.set({ document: { ...document, scenes: [] }, sceneId: null })
    })
    await expect.poll(() => play.isDisabled()).toBe(true)
    await play.click({ force: true })
    expect(await calls(page, 'togglePlay')).toEqual([])
    await page.close()
  })

  it.each([
    // The second scene starts at 5000 ms: 2000 ms into it is 7000 of the document's 8000.
    ['the global view reads the global playhead over the total', 'scene=scene-2&time=2000', '0:07.0/0:08.0'],
    ['the scene view reads the scene time over its duration', 'select=title&time=2000', '0:02.0/0:05.0'],
  ])('%s', async (_name, query, readout) => {
    const page = await openTimeline(query)
    await expect.poll(async () => (await page.getByTestId('time-readout').innerText()).replace(/\s/g, '')).toBe(readout)
    await page.close()
  })
})

describe('scene view snapping', () => {
  const setTitleTiming = (page: Page, timing: { startMs: number; durationMs: number }) =>
    page.evaluate((value) => {
      const { document } = window.__timeline.state()
      const [intro, ...rest] = document.scenes
      const elements = intro.elements.map((element) => (element.id === 'title' ? { ...element, timing: value } : element))
      window.__timeline.set({ document: { ...document, scenes: [{ ...intro, elements }, ...rest] } })
    }, timing)

  it.each([
    // Zoom 100 shows the whole 5000 ms scene (grid 500 ms, 10 px ≈ 55 ms); zoom 200 shows 2500 ms (grid 100 ms, 10 px ≈ 27 ms).
    ['no grid point within reach at zoom 100', 100, 4900, null, 1315, 1315],
    ['the 100 ms grid at zoom 200', 200, 4900, null, 1315, 1300],
    ['the playhead 40 ms away at zoom 100', 100, 2000, null, 1960, 2000],
    ['the playhead 40 ms away at zoom 200, beyond the reach of 10 px there', 200, 2000, null, 1960, 1960],
    // The dragged element's own start (1030) lies 10 ms away; it is no snap point.
    ['not the dragged element’s own start', 200, 4900, { startMs: 1030, durationMs: 2000 }, 1040, 1040],
  ])('moves an element bar onto %s', async (_name, zoom, time, timing, landMs, expected) => {
    const page = await openTimeline(`select=title&zoom=${zoom}&time=${time}`)
    if (timing) await setTitleTiming(page, timing)
    const track = await box(page, '[data-testid=element-track]')
    const msPerPx = (5000 * 100) / zoom / track.width
    const startMs = timing?.startMs ?? 1000
    await drag(page, centre(await box(page, '[data-testid=element-bar]')), (landMs - startMs) / msPerPx, { steps: 2 })
    const reported = (await calls(page, 'updateElementTiming')).at(-1)?.args[1].startMs
    if (expected === landMs) near(reported, expected, msPerPx)
    else expect(reported).toBe(expected)
    await page.close()
  })

  it.each([
    // The title ends at 3000; the other element starts at 3700.
    ['an element’s end onto another element’s start', '[data-testid=element-resize-end]', 3680, (made: Call[]) => {
      const timing = made.filter((call) => call.name === 'updateElementTiming').at(-1)!.args[1]
      return timing.startMs + timing.durationMs
    }, 3700],
    // The fade runs 0..600 from the element's start at 1000: its end at scene time 1600.
    ['an animation’s end onto the playhead', '[data-animation-id=anim-fade] [data-testid=animation-resize-end]', 1980, (made: Call[]) => {
      const keyframes = made.filter((call) => call.name === 'updateAnimation').at(-1)!.args[1].keyframes
      return 1000 + keyframes[1].timeMs
    }, 2000],
  ])('snaps a resized end: %s', async (_name, selector, landMs, read, expected) => {
    const page = await openTimeline('select=title&time=2000')
    const track = await box(page, '[data-testid=element-track]')
    const msPerPx = 5000 / track.width
    const endMs = selector.includes('element') ? 3000 : 1600
    await drag(page, centre(await box(page, selector)), (landMs - endMs) / msPerPx, { steps: 2 })
    expect(read(await calls(page))).toBe(expected)
    await page.close()
  })

  it('labels the snap indicator by what the drag snapped to, while the drag lasts', async () => {
    // The fade's first keyframe moved to scene time 1460 snaps to the playhead at 1500.
    const page = await openTimeline('select=title&time=1500')
    const tracks = await box(page, '[data-testid=animation-tracks]')
    const msPerPx = 5000 / tracks.width
    const bar = centre(await box(page, '[data-animation-id=anim-fade]'))
    await page.mouse.move(bar.x, bar.y)
    await page.mouse.down()
    await page.mouse.move(bar.x + 460 / msPerPx, bar.y, { steps: 2 })
    await expect.poll(() => page.getByTestId('snap-indicator').innerText()).toBe('⏵ Playhead')
    await page.mouse.up()
    expect((await calls(page, 'updateAnimation')).at(-1)?.args[1].keyframes.map((keyframe: { timeMs: number }) => keyframe.timeMs)).toEqual([500, 1100])
    expect(await page.getByTestId('snap-indicator').count()).toBe(0)
    await page.close()
  })
})
