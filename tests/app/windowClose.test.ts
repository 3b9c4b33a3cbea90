// Closing the real app's window through the toolkit's close request (what the
// title bar's close button, the window manager and Alt+F4 raise): with nothing
// unsaved the window goes at once; after an agent's edit the page asks first and
// the process ends only on the answer; an agent's edit made while that
// answer's save dialog is up is asked about again, never closed away.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { answerFileDialog, documentOf, findWindow, isAlive, newProfile, run, sleep, useAppFixture, waitUntil, type AppSession } from './harness'

const apps = useAppFixture()

const closeButton = '[data-vorlane-drag-region] button[aria-label="Close"]'
// Clicks run after the script has answered: a window that closes on one takes
// the page, and may take the driver's reply, along. Where the window is to go,
// the exit is what the test checks.
const click = (app: AppSession, selector: string) =>
  app.execute('const target = document.querySelector(arguments[0]); setTimeout(() => target.click(), 100); return null', selector)
const questionText = (app: AppSession) =>
  app.execute<string | null>('const dialog = [...document.querySelectorAll("[role=dialog]")].find((d) => d.innerText.includes("Unsaved Changes")); return dialog ? dialog.innerText : null')
const answer = (app: AppSession, label: string) =>
  app.execute(
    'const dialog = [...document.querySelectorAll("[role=dialog]")].find((d) => d.innerText.includes("Unsaved Changes")); const button = [...dialog.querySelectorAll("button")].find((b) => b.innerText.trim() === arguments[0]); setTimeout(() => button.click(), 100); return null',
    label,
  )
const exited = (app: AppSession) => waitUntil(() => !isAlive(app.appPid) || undefined, 'the app to exit', 15_000)

describe('closing the window', () => {
  it('goes at once when nothing is unsaved', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    await click(app, closeButton).catch(() => {})
    await exited(app)
  })

  it('asks after an agent edit: Cancel keeps the window and the work, Discard closes it', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    const agent = await apps.connectBridge()
    agent.send(JSON.stringify({ type: 'execute_command', command: { type: 'document.rename', name: 'Agent Draft' } }))
    await app.waitForText('[data-testid=project-name]', 'Agent Draft')
    expect(await app.execute('return document.querySelector("[data-testid=edited-mark]") !== null')).toBe(true)

    await click(app, closeButton)
    const text = await waitUntil(() => questionText(app).then((t) => t ?? undefined), 'the unsaved-changes question')
    expect(text).toContain('You have unsaved changes. Would you like to save them before closing?')
    await answer(app, 'Cancel')
    await sleep(500)
    expect(isAlive(app.appPid)).toBe(true)
    expect(await app.text('[data-testid=project-name]')).toBe('Agent Draft')

    await click(app, closeButton)
    await waitUntil(() => questionText(app).then((t) => t ?? undefined), 'the question again')
    await answer(app, 'Discard').catch(() => {})
    await exited(app)
  })

  it('asks again after "Save" when the agent edited while the save dialog was up, and keeps that edit', async () => {
    const profile = await newProfile()
    const app = await apps.launch(profile)
    await app.waitForShell()
    const agent = await apps.connectBridge()
    agent.send(JSON.stringify({ type: 'execute_command', command: { type: 'document.rename', name: 'Agent Draft' } }))
    await app.waitForText('[data-testid=project-name]', 'Agent Draft')
    const before = await documentOf(agent)

    await click(app, closeButton)
    await waitUntil(() => questionText(app).then((t) => t ?? undefined), 'the unsaved-changes question')
    await answer(app, 'Save')
    await findWindow('Save Project')
    // The agent adds a scene while the user picks the file.
    const scene = { ...before.scenes[0], id: 'scene_late', name: 'Late scene', elements: [] }
    agent.send(JSON.stringify({ type: 'execute_command', command: { type: 'scene.add', scene } }))
    await waitUntil(async () => (await documentOf(agent)).scenes.some((s: { id: string }) => s.id === 'scene_late') || undefined, 'the late scene')
    const target = join(profile.root, 'Closing')
    await answerFileDialog('Save Project', target)

    // The file holds what the save took; the window stays and asks about the late scene.
    const text = await waitUntil(async () => {
      await sleep(200)
      if (!isAlive(app.appPid)) throw new Error('the window closed over the late scene')
      return (await questionText(app)) ?? undefined
    }, 'the question again')
    expect(text).toContain('before closing?')
    const savedScenes = () => JSON.parse(readFileSync(`${target}.vln`, 'utf8')).document.scenes.map((s: { id: string }) => s.id)
    expect(savedScenes()).not.toContain('scene_late')
    expect(isAlive(app.appPid)).toBe(true)

    // "Save" again writes the late scene to the file just chosen, and the window goes.
    await answer(app, 'Save').catch(() => {})
    await exited(app)
    expect(savedScenes()).toContain('scene_late')
  })

  // The page asks to close, then its script is stuck: the request cannot reach
  // its handler, so after a few seconds the host asks in a dialog of its own.
  const closeWhileStuck = (app: AppSession, stuckMs: number) =>
    app.execute(
      'const ms = arguments[0]; setTimeout(() => { window.__vorlaneHost.invoke("plugin:window|close"); const end = Date.now() + ms; while (Date.now() < end) {} }, 200); return null',
      stuckMs,
    )
  const answerHost = async (keys: string) => {
    const dialog = await findWindow('Vorlane is not responding')
    await run('xdotool', ['windowfocus', '--sync', String(Number(dialog.id)), 'key', keys])
  }

  it('leaves the question to the host when a listening page does not take the request: Keep Open keeps it, Close Anyway closes', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    const agent = await apps.connectBridge()
    agent.send(JSON.stringify({ type: 'execute_command', command: { type: 'document.rename', name: 'Agent Draft' } }))
    await app.waitForText('[data-testid=project-name]', 'Agent Draft')

    await closeWhileStuck(app, 8000)
    await answerHost('alt+k')
    // Once the script runs again, the page takes the request and asks about the edit.
    const text = await waitUntil(() => questionText(app).then((t) => t ?? undefined), 'the page\'s question', 30_000)
    expect(text).toContain('before closing?')
    expect(isAlive(app.appPid)).toBe(true)
    await answer(app, 'Cancel')
    await sleep(500)
    expect(isAlive(app.appPid)).toBe(true)

    await closeWhileStuck(app, 30_000)
    await answerHost('alt+c')
    await exited(app)
  })
})
