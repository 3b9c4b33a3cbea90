// The timeline in the real editor shell under Xvfb: both views drawn from an
// opened project, a real pointer drag of a scene's duration handle in the
// global view, and a picture of each view.
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { AppSession, dragPointer, findWindow, newProfile, repoRoot, run, sleep, useAppFixture, waitUntil } from './harness'

const outDir = join(repoRoot, 'tests/out')
const apps = useAppFixture({ outDir })

/** The launch demo with a marker and an audio track whose content is not stored (its length stays unknown). */
function timelineProject(path: string) {
  const project = JSON.parse(readFileSync(join(repoRoot, 'tests/fixtures/launch-demo.vln'), 'utf8'))
  const document = project.document
  document.name = 'Timeline Demo'
  document.assets.push({
    id: 'asset_0badf00d',
    name: 'theme.wav',
    kind: 'audio',
    source: 'asset://0badf00d',
    hash: '0badf00d',
    mimeType: 'audio/wav',
    size: 4844,
  })
  document.globalTimeline = {
    markers: [{ id: 'marker_fixture_1', globalTimeMs: 7000, name: 'Reveal', color: '#FBBF24' }],
    audioTracks: [
      {
        id: 'audio_fixture_1',
        name: 'Theme',
        assetId: 'asset_0badf00d',
        startTimeMs: 1000,
        trimStartMs: 0,
        trimEndMs: 6000,
        volume: 0.8,
        muted: false,
        fadeInMs: 500,
        fadeOutMs: 1000,
      },
    ],
  }
  document.scenes[1].transition = { type: 'fade', durationMs: 500, easing: { type: 'preset', preset: 'linear' } }
  writeFileSync(path, JSON.stringify(project, null, 2))
}

const SIX_HOURS = 21_600_000

/** The launch demo with its second scene 10 s short of six hours and its last element near that end. */
function longSceneProject(path: string) {
  const project = JSON.parse(readFileSync(join(repoRoot, 'tests/fixtures/launch-demo.vln'), 'utf8'))
  const scene = project.document.scenes[1]
  scene.durationMs = SIX_HOURS - 10_000
  scene.elements[1].timing = { startMs: 20_000_000, durationMs: 2000 }
  writeFileSync(path, JSON.stringify(project, null, 2))
}

/** The centre of a page element in screen coordinates (the window has no decorations). */
async function onScreen(app: AppSession, selector: string): Promise<[number, number]> {
  const window = await findWindow('Vorlane')
  const rect = await app.execute<{ x: number; y: number; width: number; height: number }>(
    'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }',
    selector,
  )
  return [Math.round(window.x + rect.x + rect.width / 2), Math.round(window.y + rect.y + rect.height / 2)]
}

const view = (app: AppSession) => app.execute<string | null>('return document.querySelector("[data-testid=timeline]")?.getAttribute("data-view") ?? null')
const click = (app: AppSession, selector: string) => app.execute('document.querySelector(arguments[0]).click(); return null', selector)
const clickButton = (app: AppSession, name: string) =>
  app.execute('[...document.querySelectorAll("[data-testid=timeline] button")].find((b) => b.textContent.trim() === arguments[0]).click(); return null', name)

async function picture(app: AppSession, name: string) {
  await app.execute('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(null))))')
  await sleep(400)
  await run('import', ['-window', 'root', join(outDir, name)])
}

/** Opens the project that `write` makes and shows the scene view of the second scene's last element. */
async function openInSceneView(name: string, write: (path: string) => void): Promise<AppSession> {
  const profile = await newProfile()
  const path = join(profile.root, `${name}.vln`)
  write(path)
  const app = await apps.launch(profile, { args: [path] })
  await app.waitForText('[data-testid=status-line]', `Opened ${name}`)
  await click(app, '[data-testid=scene-strip] [data-scene-id=scene_fixture_2]')
  await click(app, '[data-layer-id=el_fixture_closing_1]')
  await waitUntil(async () => ((await view(app)) === 'layer') || undefined, 'the scene view')
  return app
}

describe('the timeline in the editor shell', () => {
  it('shows both views of an opened project and changes a scene duration with a real drag', async () => {
    // The scene view of an element with animations.
    const app = await openInSceneView('timeline-demo', timelineProject)
    expect(await app.execute<number>('return document.querySelectorAll("[data-testid=animation-bar]").length')).toBe(2)
    await picture(app, 'timeline-scene-view.png')

    // The global view: two scene blocks with the fade badge, the marker, the audio row.
    await clickButton(app, 'Global')
    await waitUntil(async () => ((await view(app)) === 'global') || undefined, 'the global view')
    const blocks = await app.execute<string[]>('return [...document.querySelectorAll("[data-testid=scene-block]")].map((b) => b.innerText.replace(/\\s+/g, " ").trim())')
    expect(blocks).toEqual(['Opening 5.0s', 'Closing 5.0s'])
    expect(await app.execute<string>('return document.querySelector("[data-testid=transition-badge]").title')).toBe('fade transition')
    expect(await app.text('[data-testid=audio-track-row]')).toContain('Theme')
    await picture(app, 'timeline-global-view.png')

    // A real pointer drags the first scene's duration handle; 10 % of the 10 s track is 1 s.
    const track = await app.execute<number>('return document.querySelector("[data-testid=global-track]").getBoundingClientRect().width')
    const [x, y] = await onScreen(app, '[data-testid=scene-duration-handle][data-scene-id=scene_fixture_1]')
    await dragPointer([x, y], [x + Math.round(track / 10), y])
    await waitUntil(
      async () => ((await app.execute<string>('return document.querySelector("[data-testid=scene-block]").innerText')).includes('6.0s') || undefined),
      'the first scene to last 6 s',
    )
  })

  it('applies an element drag past the longest scene at its end, and refuses an agent marker before the document', async () => {
    const app = await openInSceneView('six-hours', longSceneProject)

    // A real pointer carries the bar to the screen's right edge: about 6 h of travel, past the longest scene.
    const window = await findWindow('Vorlane')
    const [x, y] = await onScreen(app, '[data-testid=element-bar]')
    await dragPointer([x, y], [window.x + window.width - 2, y])
    await waitUntil(
      async () => ((await app.text('[data-testid=element-times]'))?.includes('21600.00s') || undefined),
      'the element to end at six hours',
    )
    expect((await app.text('[data-testid=element-times]'))?.replace(/\s+/g, ' ')).toBe('21598.00s→21600.00s(2.00s)')
    expect(await app.text('[data-testid=status-line]')).not.toContain('Command failed')
    await clickButton(app, 'Global')
    await waitUntil(async () => ((await view(app)) === 'global') || undefined, 'the global view')
    // The grown scene's block reads its length in minutes: six hours.
    const blocks = await app.execute<string[]>('return [...document.querySelectorAll("[data-testid=scene-block]")].map((b) => b.innerText.replace(/\\s+/g, " ").trim())')
    expect(blocks[1]).toBe('Closing 360:00')

    // An agent's marker before the document's start is refused, naming the field; nothing changes.
    const agent = await apps.connectBridge(20_000, 100)
    const answers: any[] = []
    agent.on('message', (data) => answers.push(JSON.parse(String(data))))
    agent.send(JSON.stringify({ type: 'get_document' }))
    const current = (await waitUntil(() => answers.find((answer) => answer.type === 'document'), 'the document')).document
    const markers = [...current.globalTimeline.markers, { id: 'marker_before', globalTimeMs: -5000, name: 'Before', color: '#FBBF24' }]
    agent.send(JSON.stringify({ type: 'execute_command', command: { type: 'document.replace', document: { ...current, globalTimeline: { ...current.globalTimeline, markers } } } }))
    await waitUntil(
      async () => ((await app.text('[data-testid=status-line]'))?.includes('globalTimeMs: expected a number from 0 to 21600000000') || undefined),
      'the refusal in the status line',
    )
    expect(await app.execute<number>('return document.querySelectorAll("[data-testid=global-track] [data-marker-id]").length')).toBe(current.globalTimeline.markers.length)
  })
})
