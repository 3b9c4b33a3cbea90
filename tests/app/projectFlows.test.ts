// Project flows in the real app, with real files and the agent bridge:
// reopening the open, edited project from the recent list and answering
// "Save"; saving back to a file whose name is near the length limit; an agent's
// edit while the New Project dialog is open; a new project in a folder the editor
// may not write, saved through the dialog; a song longer
// than the video, imported and then every edit before it undone and redone.
import { copyFileSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { answerFileDialog, documentOf, findWindow, newProfile, openProject, repoRoot, run, toneWav, useAppFixture, waitUntil, type AppSession } from './harness'

const apps = useAppFixture()
const fixture = join(repoRoot, 'tests/fixtures/launch-demo.vln')
const CONTROL = '\uE009'
const SHIFT = '\uE008'

const click = (app: AppSession, selector: string) => app.execute('document.querySelector(arguments[0]).click(); return null', selector)
const clickButton = (app: AppSession, scope: string, label: string) =>
  app.execute(
    'const root = [...document.querySelectorAll(arguments[0])].pop(); const button = [...root.querySelectorAll("button")].find((b) => b.innerText.trim() === arguments[1]); button.click(); return null',
    scope,
    label,
  )
const question = (app: AppSession) =>
  app.execute<string | null>('const dialog = [...document.querySelectorAll("[role=dialog]")].find((d) => d.innerText.includes("Unsaved Changes")); return dialog ? dialog.innerText : null')
const waitForQuestion = (app: AppSession) => waitUntil(() => question(app).then((text) => text ?? undefined), 'the unsaved-changes question')
const answerQuestion = async (app: AppSession, label: string) => {
  await waitForQuestion(app)
  await app.execute(
    'const dialog = [...document.querySelectorAll("[role=dialog]")].find((d) => d.innerText.includes("Unsaved Changes")); [...dialog.querySelectorAll("button")].find((b) => b.innerText.trim() === arguments[0]).click(); return null',
    label,
  )
}
const sceneCount = (app: AppSession) => app.execute<number>('return document.querySelectorAll("[data-testid=scene-strip] [data-scene-id]").length')
const isEdited = (app: AppSession) => app.execute<boolean>('return document.querySelector("[data-testid=edited-mark]") !== null')
const addScene = async (app: AppSession) => {
  const before = await sceneCount(app)
  await click(app, '[data-testid=scene-strip] button[aria-label="Add Scene"]')
  await waitUntil(async () => ((await sceneCount(app)) === before + 1) || undefined, 'the added scene')
}

describe('project flows in the desktop app', () => {
  it('reopening the open, edited project and answering "Save" shows what was saved', async () => {
    const profile = await newProfile()
    const project = join(profile.root, 'launch-demo.vln')
    copyFileSync(fixture, project)
    const app = await apps.launch(profile, { args: [project] })
    await app.waitForText('[data-testid=status-line]', 'Opened launch-demo')
    await addScene(app)
    expect(await sceneCount(app)).toBe(3)

    // The project again, from the recent list.
    await click(app, '[data-testid=title-bar] button[aria-label="Open"]')
    await waitUntil(() => app.execute<boolean>('return document.querySelector("[data-testid=recent-project]") !== null').then((shown) => shown || undefined), 'the recent list')
    await click(app, '[data-testid=recent-project]')
    expect(await waitForQuestion(app)).toContain('before opening another project?')
    await answerQuestion(app, 'Save')
    const savedScenes = () => JSON.parse(readFileSync(project, 'utf8')).document.scenes.length
    await waitUntil(() => savedScenes() === 3 || undefined, 'the saved file')
    await waitUntil(async () => !(await isEdited(app)) || undefined, 'the reopened project')
    await app.waitForText('[data-testid=status-line]', 'Opened launch-demo')
    expect(await sceneCount(app)).toBe(3)
    expect(await isEdited(app)).toBe(false)

    // The next save writes the same three scenes back.
    await app.pressKey('s', [CONTROL])
    await waitUntil(async () => /^Saved \d/.test((await app.text('[data-testid=status-line]')) ?? '') || undefined, 'the save')
    expect(savedScenes()).toBe(3)
  })

  it('saves a project opened from a 250-byte file name back to it with Ctrl+S', async () => {
    const profile = await newProfile()
    // 82 characters of three bytes each and ".vln": a legal name near the limit.
    const name = '\u661f'.repeat(82)
    const project = join(profile.root, `${name}.vln`)
    expect(Buffer.byteLength(`${name}.vln`)).toBe(250)
    copyFileSync(fixture, project)
    const app = await openProject(apps, profile, project)
    await addScene(app)

    await app.pressKey('s', [CONTROL])
    await waitUntil(async () => /^Saved \d/.test((await app.text('[data-testid=status-line]')) ?? '') || undefined, 'the save')
    expect(JSON.parse(readFileSync(project, 'utf8')).document.scenes).toHaveLength(3)
    expect(await isEdited(app)).toBe(false)
    // Saved in place: no save dialog was needed, and nothing else was left beside the file.
    expect(await app.execute<boolean>('return document.querySelector("[role=dialog]") !== null')).toBe(false)
    expect(readdirSync(profile.root).filter((entry) => entry.startsWith('.'))).toEqual([])
  })

  it('asks at Create about an agent edit made while the New Project dialog was open', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    const agent = await apps.connectBridge()
    await click(app, 'button[aria-label="New Project"]')
    await waitUntil(() => app.execute<boolean>('return document.querySelector("[data-testid=new-project-dialog]") !== null').then((open) => open || undefined), 'the dialog')
    agent.send(JSON.stringify({ type: 'execute_command', command: { type: 'document.rename', name: 'Agent Draft' } }))
    await app.waitForText('[data-testid=project-name]', 'Agent Draft')

    await clickButton(app, '[role=dialog]', 'Create Project')
    expect(await waitForQuestion(app)).toContain('before creating a new project?')
    await answerQuestion(app, 'Cancel')
    await waitUntil(async () => ((await question(app)) === null) || undefined, 'the question to close')
    expect(await app.text('[data-testid=project-name]')).toBe('Agent Draft')
    expect(await app.execute<boolean>('return document.querySelector("[data-testid=new-project-dialog]") !== null')).toBe(true)

    await clickButton(app, '[role=dialog]', 'Create Project')
    await answerQuestion(app, 'Discard')
    await app.waitForText('[data-testid=status-line]', 'Created project: Untitled Project')
    expect(await app.text('[data-testid=project-name]')).toBe('Untitled Project')
  })

  it('offers the save dialog at Ctrl+S when the project\'s folder lies outside the folders the editor may write', async () => {
    const profile = await newProfile()
    const app = await apps.launch(profile)
    await app.waitForShell()
    await click(app, 'button[aria-label="New Project"]')
    await waitUntil(() => app.execute<boolean>('return document.querySelector("[data-testid=new-project-dialog]") !== null').then((open) => open || undefined), 'the dialog')
    await clickButton(app, '[role=dialog]', 'Browse...')
    // The folder dialog opens on the recent files: go home first, then type the folder and take it.
    const chooser = await findWindow('Choose save location')
    await run('xdotool', ['windowfocus', '--sync', String(Number(chooser.id)), 'key', 'alt+Home', 'sleep', '0.5', 'key', 'ctrl+l', 'sleep', '0.5', 'type', '--delay', '40', '/media/'])
    await run('xdotool', ['sleep', '1', 'key', 'Return'])
    await app.waitForText('[data-testid=project-path-preview]', '/media/untitled-project.vln')
    await clickButton(app, '[role=dialog]', 'Create Project')
    await app.waitForText('[data-testid=status-line]', 'Created project: Untitled Project')
    await addScene(app)

    await app.pressKey('s', [CONTROL])
    const rescued = join(profile.root, 'Rescued')
    await answerFileDialog('Save Project', rescued)
    await app.waitForText('[data-testid=status-line]', 'Saved to Rescued')
    expect(JSON.parse(readFileSync(`${rescued}.vln`, 'utf8')).document.scenes).toHaveLength(await sceneCount(app))
    expect(await isEdited(app)).toBe(false)
    // From now on the project saves there, without a dialog.
    await addScene(app)
    await app.pressKey('s', [CONTROL])
    await waitUntil(async () => /^Saved \d/.test((await app.text('[data-testid=status-line]')) ?? '') || undefined, 'the save in place')
    expect(JSON.parse(readFileSync(`${rescued}.vln`, 'utf8')).document.scenes).toHaveLength(await sceneCount(app))
  })

  it('imports a track longer than the video and undoes every earlier edit, then redoes them', async () => {
    const profile = await newProfile()
    const app = await apps.launch(profile)
    await app.waitForShell()
    const agent = await apps.connectBridge()
    const scenesAtStart = await sceneCount(app)
    await addScene(app)
    await addScene(app)
    const song = join(profile.root, 'song.wav')
    writeFileSync(song, toneWav(60, 8000))
    await app.chooseFiles('[data-testid=media-file-input]', [song])
    const imported = await waitUntil(async () => {
      const document = await documentOf(agent)
      const [track] = document.globalTimeline.audioTracks
      return track && track.trimEndMs > 0 ? document : undefined
    }, 'the imported track, trimmed to the video')
    // The track starts at the playhead, in the last added scene, and ends with the video.
    const total = imported.scenes.reduce((sum: number, scene: { durationMs: number }) => sum + scene.durationMs, 0)
    const [track] = imported.globalTimeline.audioTracks
    expect(track.trimEndMs).toBe(total - track.startTimeMs)

    // Undo back to before the first added scene.
    for (let i = 0; i < 10 && (await sceneCount(app)) > scenesAtStart; i += 1) {
      await app.pressKey('z', [CONTROL])
      await new Promise((done) => setTimeout(done, 300))
    }
    expect(await sceneCount(app)).toBe(scenesAtStart)
    expect((await documentOf(agent)).globalTimeline.audioTracks).toEqual([])

    // Redo, up to the import's steps (the asset, then its track).
    let redone: any
    for (let i = 0; i < 6 && !redone; i += 1) {
      await app.pressKey('z', [CONTROL, SHIFT])
      await new Promise((done) => setTimeout(done, 300))
      const document = await documentOf(agent)
      if (document.globalTimeline.audioTracks.length === 1) redone = document
    }
    expect(redone.scenes).toHaveLength(scenesAtStart + 2)
    expect(redone.globalTimeline.audioTracks).toEqual(imported.globalTimeline.audioTracks)
  })
})
