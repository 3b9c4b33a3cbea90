// Playback and the keyboard in the real binary under Xvfb: key presses travel
// through WebKitWebDriver into the window like a user's.
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { createEditorStateFromDocument } from '../../web/model/editorState'
import { createDefaultDocument } from '../../web/model/factories'
import { serializeProject } from '../../web/model/projectFile'
import { rect, scene } from '../../web/testing/stageFixtures'
import { AppSession, VIRTUAL_DISPLAY_ENV, newProfile, sleep, useAppFixture, waitUntil } from './harness'

const SPACE = '\uE00D'
const CONTROL = '\uE009'
const ESCAPE = '\uE00C'
const apps = useAppFixture()

/** One 20 s scene whose "mover" slides 2000 units across it, so every playback frame moves it. */
function projectText(): string {
  const easing = { type: 'preset' as const, preset: 'linear' as const }
  const mover = rect('mover', 100, 100, 80, 80, '#1D4ED8', [
    { id: 'slide', property: 'position', easing, keyframes: [{ id: 'k1', timeMs: 0, value: { x: 0, y: 0 } }, { id: 'k2', timeMs: 20_000, value: { x: 2000, y: 0 } }] },
  ])
  const document = { ...createDefaultDocument('Playback'), scenes: [scene('long', '#0B1220', [{ ...mover, timing: { startMs: 0, durationMs: 20_000 } }], 20_000)] }
  return serializeProject(createEditorStateFromDocument(document))
}

const moverStyle = (app: AppSession) =>
  app.execute<string | null>('const el = document.querySelector("[data-testid=stage-area] [data-element-id=mover]"); return el && el.getAttribute("style")')
const stageCount = (app: AppSession) => app.execute<number>('return document.querySelectorAll("[data-testid=stage-area] [data-element-id]").length')

describe('playback and keys in the desktop app', () => {
  it('plays and pauses with Space, and Ctrl+D then Ctrl+Z duplicates and undoes', async () => {
    const profile = await newProfile()
    Object.assign(profile.env, VIRTUAL_DISPLAY_ENV)
    const project = join(profile.root, 'playback.vln')
    writeFileSync(project, projectText())
    const app = await apps.launch(profile, { args: [project] })
    await app.waitForText('[data-testid=status-line]', 'Opened playback')
    const still = await moverStyle(app)
    expect(still).not.toBeNull()
    await sleep(300)
    expect(await moverStyle(app)).toBe(still)

    await app.pressKey(SPACE)
    const moving = await waitUntil(async () => {
      const style = await moverStyle(app)
      return style !== still ? style : undefined
    }, 'the element to move')
    await sleep(300)
    expect(await moverStyle(app)).not.toBe(moving)

    await app.pressKey(SPACE)
    await sleep(200)
    const paused = await moverStyle(app)
    await sleep(500)
    expect(await moverStyle(app)).toBe(paused)

    // The opened project selects its first element: duplicate it, then undo.
    expect(await stageCount(app)).toBe(1)
    await app.pressKey('d', [CONTROL])
    await waitUntil(async () => (await stageCount(app)) === 2 || undefined, 'the duplicate')
    await app.pressKey('z', [CONTROL])
    await waitUntil(async () => (await stageCount(app)) === 1 || undefined, 'the undo')
    expect(await app.execute('return document.querySelector("[data-testid=stage-area] [data-element-id=mover]") !== null')).toBe(true)
  })

  it('closes the layers panel add menu with Escape and keeps the selection, which the next Escape clears', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    const selectedRows = () => app.execute<number>('return document.querySelectorAll("[data-testid=layer-tree] [aria-selected=true]").length')
    const menuOpen = () => app.execute<boolean>('return [...document.querySelectorAll("[role=menu]")].some((menu) => menu.textContent.includes("Import Asset"))')
    await app.execute('document.querySelector("[data-testid=layer-tree] [role=treeitem]").click(); return null')
    await waitUntil(async () => (await selectedRows()) === 1 || undefined, 'a selected row')
    await app.execute('document.querySelector("button[aria-label=\'Add element\']").click(); return null')
    await waitUntil(() => menuOpen(), 'the add menu')

    await app.pressKey(ESCAPE)
    await waitUntil(async () => !(await menuOpen()) || undefined, 'the add menu to close')
    await sleep(200)
    expect(await selectedRows()).toBe(1)
    await app.pressKey(ESCAPE)
    await waitUntil(async () => (await selectedRows()) === 0 || undefined, 'the selection to clear')
  })
})
