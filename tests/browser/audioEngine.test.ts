// The preview audio engine's schedule, rendered with an OfflineAudioContext in
// Chromium: what the gain does over time and which stretch of the file plays.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { usePageFixture } from './harness'

const fixture = usePageFixture('testing/timeline.html')

interface Play {
  /** "one": every sample 1 (shows the gain); "ramp": every sample its own time in s (shows the file position). */
  content: 'one' | 'ramp'
  bufferMs: number
  options: {
    startTimeMs?: number
    trimStartMs?: number
    trimEndMs?: number
    volume?: number
    muted?: boolean
    fadeInMs?: number
    fadeOutMs?: number
    currentGlobalTimeMs: number
  }
  /** Output times (s) to read. */
  at: number[]
}

const RATE = 8000

async function render(page: Page, play: Play): Promise<number[]> {
  return page.evaluate(
    async ({ play, rate }) => {
      const engine = window.__audioEngine
      const context = new OfflineAudioContext(1, rate * 3, rate)
      const state = engine.createAudioPlaybackState()
      state.audioContext = context as unknown as AudioContext
      const buffer = context.createBuffer(1, (rate * play.bufferMs) / 1000, rate)
      const data = buffer.getChannelData(0)
      for (let i = 0; i < data.length; i++) data[i] = play.content === 'one' ? 1 : i / rate
      state.audioBuffers.set('asset', buffer)
      engine.playAudioTrack(state, 'track', 'asset', {
        startTimeMs: 0,
        trimStartMs: 0,
        trimEndMs: 0,
        volume: 1,
        muted: false,
        fadeInMs: 0,
        fadeOutMs: 0,
        ...play.options,
      })
      const output = (await context.startRendering()).getChannelData(0)
      return play.at.map((seconds) => output[Math.round(seconds * rate)])
    },
    { play, rate: RATE },
  )
}

async function openPage(): Promise<Page> {
  const page = await fixture.browser.newPage()
  await page.goto(`${fixture.url}/testing/timeline.html`)
  await page.waitForFunction(() => window.__audioEngine !== undefined)
  return page
}

const expectClose = (actual: number[], expected: number[]) => actual.forEach((value, i) => expect(value).toBeCloseTo(expected[i], 2))

describe('preview audio engine, rendered offline', () => {
  it.each([
    ['fade-in from the start', { volume: 0.8, fadeInMs: 1000, currentGlobalTimeMs: 0 }, [0, 0.25, 0.5, 1, 1.5], [0, 0.2, 0.4, 0.8, 0.8]],
    ['fade-in entered halfway', { volume: 0.8, fadeInMs: 1000, currentGlobalTimeMs: 500 }, [0, 0.25, 0.5, 1], [0.4, 0.6, 0.8, 0.8]],
    ['fade-out held, then falling', { volume: 0.8, fadeOutMs: 1000, currentGlobalTimeMs: 0 }, [0.5, 0.99, 1.5, 2.5], [0.8, 0.8, 0.4, 0]],
    ['fade-out entered halfway', { volume: 0.8, fadeOutMs: 1000, currentGlobalTimeMs: 1500 }, [0, 0.25, 0.6], [0.4, 0.2, 0]],
    // 1500 + 1500 ms of fades in a 2000 ms clip: both shortened to 1000 ms, events in order.
    ['fades longer than the clip', { volume: 0.8, fadeInMs: 1500, fadeOutMs: 1500, currentGlobalTimeMs: 0 }, [0.25, 0.5, 1, 1.5, 1.75], [0.2, 0.4, 0.8, 0.4, 0.2]],
  ])('%s', async (_name, options, at, expected) => {
    const page = await openPage()
    expectClose(await render(page, { content: 'one', bufferMs: 2000, options, at }), expected)
    await page.close()
  })

  it('plays the trimmed stretch from the playhead for the time that is left', async () => {
    const page = await openPage()
    // Track at 500 ms playing the file's 1.0 .. 2.5 s; the playhead at 1000 ms is 0.5 s into it.
    const options = { startTimeMs: 500, trimStartMs: 1000, trimEndMs: 2500, currentGlobalTimeMs: 1000 }
    expectClose(await render(page, { content: 'ramp', bufferMs: 4000, options, at: [0, 0.25, 0.9, 1.2] }), [1.5, 1.75, 2.4, 0])
    // Untrimmed end: up to the end of the file, here 2 s from the 2 s position.
    const untrimmed = { trimStartMs: 2000, currentGlobalTimeMs: 0 }
    expectClose(await render(page, { content: 'ramp', bufferMs: 4000, options: untrimmed, at: [0, 1.5, 2.1] }), [2, 3.5, 0])
    await page.close()
  })

  it('plays nothing before the track, after it or while muted', async () => {
    const page = await openPage()
    for (const options of [
      { startTimeMs: 1000, currentGlobalTimeMs: 999 },
      { startTimeMs: 0, currentGlobalTimeMs: 2000 },
      { muted: true, currentGlobalTimeMs: 0 },
    ]) {
      expectClose(await render(page, { content: 'one', bufferMs: 2000, options, at: [0, 0.5] }), [0, 0])
    }
    await page.close()
  })

  it('ignores a second start within 50 ms and computes peaks from the mean of two channels', async () => {
    const page = await openPage()
    const result = await page.evaluate(() => {
      const engine = window.__audioEngine
      const context = new OfflineAudioContext(2, 8000, 8000)
      const state = engine.createAudioPlaybackState()
      state.audioContext = context as unknown as AudioContext
      const buffer = context.createBuffer(2, 8000, 8000)
      buffer.getChannelData(0).fill(0.2)
      buffer.getChannelData(1).fill(0)
      state.audioBuffers.set('asset', buffer)
      const options = { startTimeMs: 0, trimStartMs: 0, trimEndMs: 0, volume: 1, muted: false, fadeInMs: 0, fadeOutMs: 0, currentGlobalTimeMs: 0 }
      engine.playAudioTrack(state, 'track', 'asset', options)
      const first = state.activeSources.get('track')
      engine.playAudioTrack(state, 'track', 'asset', { ...options, currentGlobalTimeMs: 100 })
      const kept = state.activeSources.get('track') === first
      engine.stopAudioTrack(state, 'track')
      engine.stopAudioTrack(state, 'track')
      return { kept, left: state.activeSources.size, peaks: engine.computeWaveformPeaks(state, 'asset', 4) }
    })
    expect(result.kept).toBe(true)
    expect(result.left).toBe(0)
    // Mean 0.1, RMS 0.1, times 2.5.
    result.peaks.forEach((peak) => expect(peak).toBeCloseTo(0.25, 5))
    await page.close()
  })
})
