// The agent relay in Chromium over the fake host: the document push follows
// every change of the document (and nothing else), at most once a frame; agent
// commands go through the store like local edits, or are refused with a reason.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { usePageFixture } from './harness'

const fixture = usePageFixture('testing/agentRelay.html')

let page: Page
let consoleErrors: string[]

beforeEach(async () => {
  page = await fixture.browser.newPage()
  consoleErrors = []
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text())
  })
  await page.goto(`${fixture.url}/testing/agentRelay.html`)
  await expect.poll(() => page.evaluate(() => window.__relay.listeners())).toBe(1)
  // s1 [A, G[g1]], s2 [E]; one asset and one audio track.
  await page.evaluate(() => {
    const r = window.__relay
    const f = r.fixtures
    const document = f.documentWith([f.scene('s1', [f.box('A'), f.group('G', 0, 0, [f.box('g1')])]), f.scene('s2', [f.box('E')])])
    r.load({ ...document, assets: [f.asset('img1')], globalTimeline: { ...document.globalTimeline, audioTracks: [f.track('audio1', 'img1')] } })
  })
  await pushed()
})

afterEach(async () => {
  await page.close()
})

/** Waits until the last push is the store's document, and answers the number of pushes. */
async function pushed(): Promise<number> {
  await expect.poll(() => page.evaluate(() => window.__relay.pushes().at(-1) === window.__relay.state().document)).toBe(true)
  return page.evaluate(() => window.__relay.pushes().length)
}

/** Two frames and the fallback's delay: any push that was coming has come. */
function settle(): Promise<void> {
  return page.evaluate(
    () =>
      new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 150)))),
  )
}

describe('document push', () => {
  it('pushes on a change of the document and not on a selection change', async () => {
    const before = await page.evaluate(() => window.__relay.pushes().length)
    await page.evaluate(() => window.__relay.dispatch({ type: 'command', command: { type: 'selection.set', selection: { sceneId: 's2', elementIds: ['E'] } } }))
    await page.evaluate(() => window.__relay.dispatch({ type: 'undo' }))
    await settle()
    expect(await page.evaluate(() => window.__relay.pushes().length)).toBe(before)

    await page.evaluate(() => {
      const r = window.__relay
      const a = r.state().document.scenes[0].elements[0]
      r.dispatch({ type: 'command', command: { type: 'element.replace', sceneId: 's1', element: { ...a, name: 'Moved' } } })
    })
    expect(await pushed()).toBe(before + 1)
    expect(await page.evaluate(() => window.__relay.pushes().at(-1)!.scenes[0].elements[0].name)).toBe('Moved')
  })

  it('coalesces a burst of changes and always ends with the latest document', async () => {
    const before = await page.evaluate(() => window.__relay.pushes().length)
    const changes = 60
    await page.evaluate(async (count) => {
      const r = window.__relay
      for (let i = 1; i <= count; i += 1) {
        const a = r.state().document.scenes[0].elements[0]
        r.dispatch({ type: 'command', command: { type: 'element.replace', sceneId: 's1', element: { ...a, transform: { ...a.transform, x: i } } } })
        // A new task for each, as pointer moves come: each renders on its own.
        await new Promise((done) => setTimeout(done, 0))
      }
    }, changes)
    const after = await pushed()
    expect(after - before).toBeGreaterThanOrEqual(1)
    expect(after - before).toBeLessThan(changes / 2)
    expect(await page.evaluate(() => window.__relay.pushes().at(-1)!.scenes[0].elements[0].transform.x)).toBe(changes)
  })

  it('reports a failed push on the console and pushes the next change all the same', async () => {
    await page.evaluate(() => window.__relay.host.handle('ws_update_document', () => Promise.reject('the bridge is gone')))
    await page.evaluate(() => window.__relay.dispatch({ type: 'command', command: { type: 'document.rename', name: 'One' } }))
    await expect.poll(() => consoleErrors.some((text) => text.startsWith('Failed to sync document to WebSocket bridge:'))).toBe(true)
    await page.evaluate(() => window.__relay.host.handle('ws_update_document', () => null))
    await page.evaluate(() => window.__relay.dispatch({ type: 'command', command: { type: 'document.rename', name: 'Two' } }))
    await pushed()
    expect(await page.evaluate(() => window.__relay.pushes().at(-1)!.name)).toBe('Two')
  })
})

describe('command relay', () => {
  // Each step builds its command from the state in the page and checks its effect there.
  type Step = [string, () => unknown, () => boolean]
  const steps: Step[] = [
    ['document.rename', () => ({ type: 'document.rename', name: 'Renamed' }), () => window.__relay.state().document.name === 'Renamed'],
    ['scene.add', () => ({ type: 'scene.add', scene: window.__relay.fixtures.scene('s3', [window.__relay.fixtures.box('X3')]) }), () => window.__relay.state().document.scenes.some((s) => s.id === 's3')],
    ['scene.replace', () => ({ type: 'scene.replace', scene: { ...window.__relay.state().document.scenes.find((s) => s.id === 's3')!, name: 'Third' } }), () => window.__relay.state().document.scenes.find((s) => s.id === 's3')?.name === 'Third'],
    ['scene.remove', () => ({ type: 'scene.remove', sceneId: 's3' }), () => !window.__relay.state().document.scenes.some((s) => s.id === 's3')],
    ['asset.add', () => ({ type: 'asset.add', asset: window.__relay.fixtures.asset('img2') }), () => window.__relay.state().document.assets.some((a) => a.id === 'img2')],
    ['asset.remove', () => ({ type: 'asset.remove', assetId: 'img2' }), () => !window.__relay.state().document.assets.some((a) => a.id === 'img2')],
    ['element.add', () => ({ type: 'element.add', sceneId: 's1', element: window.__relay.fixtures.box('X') }), () => window.__relay.state().document.scenes[0].elements.some((e) => e.id === 'X')],
    ['element.replace', () => {
      const g = window.__relay.state().document.scenes[0].elements.find((e) => e.id === 'G') as { children: { id: string }[] }
      return { type: 'element.replace', sceneId: 's1', element: { ...g.children[0], name: 'Child' } }
    }, () => JSON.stringify(window.__relay.state().document.scenes[0]).includes('"name":"Child"')],
    ['element.remove', () => ({ type: 'element.remove', sceneId: 's1', elementId: 'X' }), () => !window.__relay.state().document.scenes[0].elements.some((e) => e.id === 'X')],
    ['element.group', () => {
      const a = window.__relay.state().document.scenes[0].elements.find((e) => e.id === 'A')!
      return { type: 'element.group', sceneId: 's1', elementIds: ['A'], group: window.__relay.fixtures.group('G9', 0, 0, [a]) }
    }, () => window.__relay.state().document.scenes[0].elements.map((e) => e.id).join() === 'G9,G'],
    ['element.ungroup', () => {
      const g9 = window.__relay.state().document.scenes[0].elements.find((e) => e.id === 'G9') as { children: unknown[] }
      return { type: 'element.ungroup', sceneId: 's1', groupId: 'G9', elements: g9.children, insertIndex: 0 }
    }, () => window.__relay.state().document.scenes[0].elements.map((e) => e.id).join() === 'A,G'],
    ['selection.set', () => ({ type: 'selection.set', selection: { sceneId: 's2', elementIds: ['E'] } }), () => window.__relay.state().selection.sceneId === 's2'],
    ['element.reorder', () => ({ type: 'element.reorder', sceneId: 's1', elementId: 'A', toIndex: 0, toParentId: 'G' }), () => window.__relay.state().document.scenes[0].elements.map((e) => e.id).join() === 'G'],
    ['elements.add', () => ({ type: 'elements.add', sceneId: 's2', elements: [window.__relay.fixtures.box('Y1'), window.__relay.fixtures.box('Y2')] }), () => window.__relay.state().document.scenes[1].elements.length === 3],
    ['elements.remove', () => ({ type: 'elements.remove', sceneId: 's2', elementIds: ['Y1', 'Y2'] }), () => window.__relay.state().document.scenes[1].elements.length === 1],
    ['audioTrack.add', () => ({ type: 'audioTrack.add', audioTrack: window.__relay.fixtures.track('audio2', 'img1') }), () => window.__relay.state().document.globalTimeline.audioTracks.length === 2],
    ['audioTrack.update', () => ({ type: 'audioTrack.update', audioTrack: { ...window.__relay.state().document.globalTimeline.audioTracks[1], volume: 0.25 } }), () => window.__relay.state().document.globalTimeline.audioTracks[1].volume === 0.25],
    ['audioTrack.remove', () => ({ type: 'audioTrack.remove', audioTrackId: 'audio2' }), () => window.__relay.state().document.globalTimeline.audioTracks.length === 1],
    ['document.replace', () => ({ type: 'document.replace', document: { ...window.__relay.state().document, name: 'Replaced' } }), () => window.__relay.state().document.name === 'Replaced'],
  ]

  it('applies every command type through the store, each one an undo step', async () => {
    expect(new Set(steps.map(([type]) => type)).size).toBe(19)
    for (const [type, build, check] of steps) {
      const command = await page.evaluate(build)
      await page.evaluate((payload) => window.__relay.emit(payload), command)
      await expect.poll(() => page.evaluate(check), { message: type }).toBe(true)
      expect(await page.evaluate(() => window.__relay.status())).toBe(`MCP: ${type}`)
    }
    expect(await page.evaluate(() => window.__relay.state().history.length)).toBe(steps.length)
    expect(consoleErrors).toEqual([])
  })

  it('pushes after an agent command that changes the document, and not after a selection', async () => {
    const before = await pushed()
    await page.evaluate(() => window.__relay.emit({ type: 'selection.set', selection: { sceneId: 's2', elementIds: [] } }))
    await expect.poll(() => page.evaluate(() => window.__relay.status())).toBe('MCP: selection.set')
    await settle()
    expect(await page.evaluate(() => window.__relay.pushes().length)).toBe(before)
  })

  it("undoes an agent's scene.add and pushes the document without it", async () => {
    await page.evaluate(() => window.__relay.emit({ type: 'scene.add', scene: window.__relay.fixtures.scene('s3', []) }))
    await pushed()
    expect(await page.evaluate(() => window.__relay.pushes().at(-1)!.scenes.map((s) => s.id))).toEqual(['s1', 's2', 's3'])
    await page.evaluate(() => window.__relay.dispatch({ type: 'undo' }))
    await pushed()
    expect(await page.evaluate(() => window.__relay.pushes().at(-1)!.scenes.map((s) => s.id))).toEqual(['s1', 's2'])
  })

  it('applies commands that arrive together in order, each tried on the state the others leave', async () => {
    await page.evaluate(() => {
      const r = window.__relay
      r.emit({ type: 'scene.add', scene: r.fixtures.scene('s4', []) })
      r.emit({ type: 'element.add', sceneId: 's4', element: r.fixtures.box('Z') })
      r.emit({ type: 'element.remove', sceneId: 's4', elementId: 'Z' })
      r.emit({ type: 'element.add', sceneId: 's4', element: r.fixtures.box('Z2') })
    })
    await pushed()
    expect(await page.evaluate(() => window.__relay.state().document.scenes[2].elements.map((e) => e.id))).toEqual(['Z2'])
    expect(await page.evaluate(() => window.__relay.state().history.length)).toBe(4)
    expect(consoleErrors).toEqual([])
  })

  it.each<[string, unknown, string]>([
    ['a missing scene', { type: 'scene.remove', sceneId: 'missing' }, 'Scene not found: missing'],
    ['a missing element', { type: 'element.remove', sceneId: 's1', elementId: 'nope' }, 'Element not found: nope'],
    ['null', null, 'Not an editor command: null'],
    ['a number', 42, 'Not an editor command: 42'],
    ['an array', [1], 'Not an editor command: [1]'],
    ['an object without type', { sceneId: 's1' }, 'Unhandled command: undefined'],
    ['an unknown type', { type: 'scene.explode' }, 'Unhandled command: scene.explode'],
    ['a malformed element', { type: 'element.add', sceneId: 's1', element: { id: 'bad', type: 'text', text: 'hi' } }, 'Invalid command element.add: element.name: expected a string'],
    ['a duplicate scene', { type: 'scene.add', scene: 'scene:s1' }, 'Scene already exists: s1'],
    ['a duplicate asset', { type: 'asset.add', asset: 'asset:img1' }, 'Asset already exists: img1'],
    ['a duplicate audio track', { type: 'audioTrack.add', audioTrack: 'track:audio1' }, 'Audio track already exists: audio1'],
    ['a duplicate element inside a group', { type: 'element.add', sceneId: 's1', element: 'box:g1' }, 'Element already exists: g1'],
    ['a duplicate among added elements', { type: 'elements.add', sceneId: 's2', elements: ['box:E'] }, 'Element already exists: E'],
  ])('rejects %s: status line, console, nothing applied or pushed', async (_, payload, reason) => {
    const before = await pushed()
    await page.evaluate((given) => {
      const r = window.__relay
      const f = r.fixtures
      // Records named by a short text are built here, in the page.
      const build = (value: unknown): unknown => {
        if (typeof value === 'string') {
          const [kind, id] = value.split(':')
          if (kind === 'scene') return f.scene(id, [])
          if (kind === 'asset') return f.asset(id)
          if (kind === 'track') return f.track(id, 'img1')
          if (kind === 'box') return f.box(id)
        }
        if (Array.isArray(value)) return value.map(build)
        return value
      }
      const command =
        given && typeof given === 'object' && !Array.isArray(given)
          ? Object.fromEntries(Object.entries(given).map(([key, value]) => [key, key === 'type' || key === 'sceneId' ? value : build(value)]))
          : given
      ;(window as unknown as { before: unknown }).before = r.state()
      r.emit(command)
    }, payload)
    await expect.poll(() => page.evaluate(() => window.__relay.status())).toBe(`MCP command rejected: ${reason}`)
    await settle()
    expect(await page.evaluate(() => window.__relay.state() === (window as unknown as { before: unknown }).before)).toBe(true)
    expect(await page.evaluate(() => window.__relay.pushes().length)).toBe(before)
    expect(consoleErrors.some((text) => text.startsWith('MCP command rejected:') && text.includes(reason))).toBe(true)
  })
})

describe('listener lifetime', () => {
  it('removes the listener at unmount, also when the unmount came before its registration completed', async () => {
    await page.evaluate(() => window.__relay.unmount())
    expect(await page.evaluate(() => window.__relay.listeners())).toBe(0)

    const calls = await page.evaluate(() => {
      const r = window.__relay
      r.slowListen(100)
      r.mount()
      const started = r.listenCalls()
      r.unmount()
      return started
    })
    expect(calls).toBeGreaterThan(0)
    await page.evaluate(() => new Promise((done) => setTimeout(done, 300)))
    expect(await page.evaluate(() => window.__relay.listeners())).toBe(0)
    // Nothing is handled once the shell is gone.
    expect(await page.evaluate(() => window.__relay.emit({ type: 'document.rename', name: 'Gone' }))).toBe(0)
  })
})
