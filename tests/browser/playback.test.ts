// Playback with a frame clock the test advances, and the element clipboard driven
// from the keyboard, on the shell's hooks over a real editor store.
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { usePageFixture } from './harness'

const fixture = usePageFixture('testing/playback.html')

// Scenes s1, s2, s3 last 1000, 2000 and 1500 ms.
async function open(query = ''): Promise<Page> {
  const page = await fixture.browser.newPage()
  await page.goto(`${fixture.url}/testing/playback.html${query}`)
  await page.locator('[data-testid=playback-harness]').waitFor()
  return page
}

type Changes = Parameters<Window['__playback']['set']>[0]
const set = (page: Page, changes: Changes) => page.evaluate((c) => window.__playback.set(c), changes)
const view = (page: Page) =>
  page.evaluate(() => {
    const { currentTimeMs, isPlaying, sceneId, globalTimeMs, state } = window.__playback.view()
    return { currentTimeMs, isPlaying, sceneId, globalTimeMs, history: state.history.length }
  })
async function frames(page: Page, ms: number, count = 1) {
  for (let i = 0; i < count; i += 1) await page.evaluate((step) => window.__playback.frame(step), ms)
}

describe('playback clock', () => {
  it('advances by the frame time, crosses into the next scene and selects it, and stops at the end', async () => {
    const page = await open()
    await set(page, { isPlaying: true })
    await frames(page, 100, 3)
    expect(await view(page)).toMatchObject({ currentTimeMs: 300, isPlaying: true, sceneId: 's1' })

    // 300 + 800 passes the end of s1 (1000): s2 at 0, the overshoot dropped.
    await frames(page, 800)
    expect(await view(page)).toMatchObject({ currentTimeMs: 0, isPlaying: true, sceneId: 's2', globalTimeMs: 1000 })
    // The crossing is one selection step in the history.
    expect((await view(page)).history).toBe(1)
    await frames(page, 250)
    expect(await view(page)).toMatchObject({ currentTimeMs: 250, sceneId: 's2', globalTimeMs: 1250 })

    await frames(page, 2000)
    await frames(page, 1600)
    expect(await view(page)).toMatchObject({ currentTimeMs: 1500, isPlaying: false, sceneId: 's3' })
    // Stopped: further frames change nothing.
    await frames(page, 100)
    expect(await view(page)).toMatchObject({ currentTimeMs: 1500, isPlaying: false })
    await page.close()
  })

  it('loops the whole document in global mode and one scene in layer mode', async () => {
    const page = await open()
    await page.evaluate(() => window.__playback.select('s3', []))
    await set(page, { isLooping: true, currentTimeMs: 1400, isPlaying: true })
    await frames(page, 200)
    expect(await view(page)).toMatchObject({ currentTimeMs: 0, isPlaying: true, sceneId: 's1' })
    await frames(page, 50)
    expect(await view(page)).toMatchObject({ currentTimeMs: 50, sceneId: 's1' })

    await set(page, { timelineMode: 'layer' })
    await frames(page, 1000)
    expect(await view(page)).toMatchObject({ currentTimeMs: 0, isPlaying: true, sceneId: 's1' })
    await set(page, { isLooping: false })
    await frames(page, 600)
    await frames(page, 600)
    expect(await view(page)).toMatchObject({ currentTimeMs: 1000, isPlaying: false, sceneId: 's1' })
    await page.close()
  })

  it('keeps the playhead inside a loop region, also in the next scene', async () => {
    const page = await open()
    await set(page, { loopRegion: { startMs: 200, endMs: 600 }, isLooping: true, currentTimeMs: 200, isPlaying: true })
    await frames(page, 300)
    expect(await view(page)).toMatchObject({ currentTimeMs: 500 })
    await frames(page, 150)
    expect(await view(page)).toMatchObject({ currentTimeMs: 200, sceneId: 's1', isPlaying: true })
    // The region stays when another scene becomes active and applies there with the same times.
    await page.evaluate(() => window.__playback.select('s2', []))
    await frames(page, 500)
    expect(await view(page)).toMatchObject({ currentTimeMs: 200, sceneId: 's2' })
    await page.close()
  })

  it.each([
    [2, 200],
    [0.25, 25],
  ])('at speed %d advances %i ms in a 100 ms frame', async (playbackSpeed, expected) => {
    const page = await open()
    await set(page, { playbackSpeed, isPlaying: true })
    await frames(page, 100)
    expect((await view(page)).currentTimeMs).toBe(expected)
    await page.close()
  })

  it('plays and pauses with Space outside text fields only, and steps with the arrows', async () => {
    const page = await open()
    await page.keyboard.press('Space')
    await frames(page, 100)
    expect(await view(page)).toMatchObject({ isPlaying: true, currentTimeMs: 100 })
    await page.keyboard.press('ArrowRight')
    expect(await view(page)).toMatchObject({ isPlaying: false, currentTimeMs: 133 })
    await page.keyboard.press('Shift+ArrowLeft')
    expect((await view(page)).currentTimeMs).toBe(0)
    await page.locator('[data-testid=text-field]').focus()
    await page.keyboard.press('Space')
    expect((await view(page)).isPlaying).toBe(false)
    expect(await page.locator('[data-testid=text-field]').inputValue()).toBe(' ')
    await page.close()
  })
})

describe('preview audio', () => {
  it('decodes a track, cuts it at the document end once, plays it in its stretch and releases the output on blur', async () => {
    const page = await open('?audio')
    const audio = () =>
      page.evaluate(() => {
        const { audioDurations, peakCount, soundingTracks, audioContextState, isPlaying, state } = window.__playback.view()
        return { audioDurations, peakCount, soundingTracks, audioContextState, isPlaying, track: state.document.globalTimeline.audioTracks[0], history: state.history.length }
      })
    await page.waitForFunction(() => window.__playback.view().audioDurations.asset_wav !== undefined)
    // A 3 s tone from 3000 ms in a 4500 ms document keeps 1500 ms, outside the history.
    expect(await audio()).toMatchObject({ audioDurations: { asset_wav: 3000 }, peakCount: [500], track: { trimEndMs: 1500 }, history: 0 })

    await page.evaluate(() => window.__playback.select('s3', []))
    await set(page, { currentTimeMs: 100 })
    await page.keyboard.press('Space')
    await frames(page, 16)
    expect(await audio()).toMatchObject({ isPlaying: true, soundingTracks: ['track'] })

    await page.evaluate(() => window.dispatchEvent(new Event('blur')))
    await page.waitForFunction(() => !window.__playback.view().isPlaying)
    expect(await audio()).toMatchObject({ isPlaying: false, soundingTracks: [], audioContextState: 'none' })
    // Playing again makes a new context and reuses the decoded buffer.
    await page.keyboard.press('Space')
    await frames(page, 16)
    expect(await audio()).toMatchObject({ isPlaying: true, soundingTracks: ['track'], history: 1 })
    await page.close()
  })
})

describe('preview audio of what is gone', () => {
  it.each([
    ['its track is removed', { type: 'command', command: { type: 'audioTrack.remove', audioTrackId: 'track' } }],
    ['its asset is removed', { type: 'command', command: { type: 'asset.remove', assetId: 'asset_wav' } }],
    ['another project opens', 'load'],
  ] as const)('stops at once when %s', async (_name, action) => {
    const page = await open('?audio')
    await page.waitForFunction(() => window.__playback.view().audioDurations.asset_wav !== undefined)
    await page.evaluate(() => window.__playback.select('s3', []))
    await set(page, { currentTimeMs: 100 })
    await page.keyboard.press('Space')
    await frames(page, 16)
    expect(await page.evaluate(() => window.__playback.view().soundingTracks)).toEqual(['track'])

    await page.evaluate((action) => {
      if (action !== 'load') return window.__playback.send(action as never)
      // Another project: the same scenes, no audio.
      const { state } = window.__playback.view()
      const document = { ...state.document, id: 'doc_other', assets: [], globalTimeline: { audioTracks: [], markers: [] } }
      return window.__playback.send({ type: 'load', state: { ...state, document, history: [], future: [] } })
    }, action)
    // No further frame: the change alone stops the sound, while playback goes on.
    expect(await page.evaluate(() => window.__playback.view().soundingTracks)).toEqual([])
    expect((await view(page)).isPlaying).toBe(true)
    await page.close()
  })
})

describe('element clipboard from the keyboard', () => {
  it('pastes two copies into the same scene, each moved by the offset from the copied element', async () => {
    const page = await open()
    await page.evaluate(() => window.__playback.select('s1', ['a']))
    await page.keyboard.press('Control+c')
    await page.keyboard.press('Control+v')
    const first = await page.evaluate(() => window.__playback.view().state.selection.elementIds)
    await page.evaluate(() => window.__playback.select('s1', ['b']))
    await page.keyboard.press('Control+v')
    const second = await page.evaluate(() => window.__playback.view().state.selection.elementIds)
    const scene = await page.evaluate(() => window.__playback.view().state.document.scenes[0].elements.map((e) => [e.id, e.transform.x, e.transform.y]))
    expect(first).toHaveLength(1)
    expect(second).toHaveLength(1)
    expect(first[0]).not.toBe(second[0])
    // The first paste follows "a", the second follows the selected "b"; both at a + 10.
    expect(scene).toEqual([
      ['a', 300, 200],
      [first[0], 310, 210],
      ['b', 40, 40],
      [second[0], 310, 210],
    ])
    await page.close()
  })
})
