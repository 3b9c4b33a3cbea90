// The document at the validator's maxima in every view of the editor, in
// Chromium: the longest scene and element, the most keyframes, animations,
// audio tracks and markers, the longest text and the deepest nesting. Each view
// draws it without failing, a snapped drag at zoom 200 is applied within the
// bounds, playback runs and the export draws a frame. Times are the
// benchmark's to print (bench/extremes.bench.ts).
import { afterAll, describe, expect, it } from 'vitest'
import { usePageFixture } from './harness'
import { runExtremes, type ExtremesRun } from './extremesSteps'

const fixture = usePageFixture('testing/extremes.html')
const SIX_HOURS = 21_600_000

describe('the document at the validator maxima', () => {
  let run: ExtremesRun | undefined
  afterAll(async () => {
    await run?.page.close()
  })

  it('starts timing a step once the page has drawn what it had pending and done its spare-time work, not in the middle of that frame', async () => {
    const page = await fixture.browser.newPage()
    try {
      await page.goto(`${fixture.url}/testing/extremes.html`)
      await page.waitForFunction(() => window.__extremes?.ready, undefined, { timeout: 120_000 })
      const order = await page.evaluate(async () => {
        const seen: string[] = []
        // A new box is reported to its observer in the frame's rendering steps, after layout.
        const box = document.body.appendChild(document.createElement('div'))
        new ResizeObserver(() => seen.push('laid out')).observe(box)
        await window.__extremesText.painted()
        seen.push('painted')
        // Spare-time work the page queued before the next step is done before that step starts.
        requestIdleCallback(() => seen.push('spare time'))
        await window.__extremesText.settled()
        seen.push('settled')
        return seen
      })
      expect(order).toEqual(['laid out', 'painted', 'spare time', 'settled'])
    } finally {
      await page.close()
    }
  })

  it('draws in every view, drags snapped within the bounds, plays and exports a frame', async () => {
    run = await runExtremes(fixture.browser, fixture.url)
    expect(run.errors).toEqual([])
    // The nesting the check lets in is deep enough to matter.
    expect(run.depth).toBeGreaterThan(50)
    expect(run.zoomLabel).toBe('200%')
    // At 200 % the scene bar shows half the scene: the markers of that half, not all thousand.
    expect(run.zoomedMarkers).toBeGreaterThan(450)
    expect(run.zoomedMarkers).toBeLessThan(550)
    expect(run.snapped).toBe(true)
    // The longest element stays within the longest scene; its keyframes within the element.
    expect(run.afterDrags.sceneDurationMs).toBe(SIX_HOURS)
    expect(run.afterDrags.timings['el-keyframes']).toEqual({ startMs: 0, durationMs: SIX_HOURS })
    expect(run.afterDrags.keyframeSpan[0]).toBeGreaterThan(0)
    expect(run.afterDrags.keyframeSpan[1]).toBe(SIX_HOURS)
    // The selected animation lists its 10,000 keyframes at their full height, drawing only the rows in view.
    const listed = run.selectedAnimation
    expect(listed.keyframeCount).toBe(10_000)
    expect(listed.rowPitch).toBeGreaterThan(0)
    expect(listed.listHeight).toBeCloseTo(10_000 * listed.rowPitch - (listed.rowPitch - 19), 0)
    expect(listed.drawnRows).toBeGreaterThan(5)
    expect(listed.drawnRows).toBeLessThan(200)
    expect(run.playbackFrames).toBeGreaterThan(0)
    expect(run.exportBytes).toBeGreaterThan(1000)
    // The longest texts show on the stage and export.
    expect(run.texts.shown.blanks).toBeGreaterThan(0)
    expect(run.texts.shown.words).toBeGreaterThan(0)
    expect(run.texts.exportBytes.blanks).toBeGreaterThan(1000)
    expect(run.texts.exportBytes.words).toBeGreaterThan(1000)
    expect(await run.page.getByTestId('timeline').getAttribute('data-view')).toBe('global')
    expect(await run.page.locator('[data-testid=region-failed]').count()).toBe(0)
  }, 600_000)
})
