// The editor shell in Chromium over the fake desktop host: project files,
// dialogs, the recent list, the unsaved-changes question and templates.
import { join } from 'node:path'
import { mkdirSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { createEditorStateFromDocument } from '../../web/model/editorState'
import { createDefaultDocument } from '../../web/model/factories'
import { serializeProject } from '../../web/model/projectFile'
import { getTemplates } from '../../web/model/templates'
import { box, documentWith, group, scene } from '../../web/model/testing/fixtures'
import { repoRoot, useCheckedPage, usePageFixture } from './harness'
import { dataUrlOf, makeMedia } from './mediaFixtures'
import { createAudioTrack } from '../../web/model/factories'

// Nothing a test does may take the page down.
const openPage = useCheckedPage(usePageFixture('testing/shell.html'))

async function openShell(): Promise<Page> {
  const page = await openPage('testing/shell.html')
  await page.locator('[data-shell-ready=true]').waitFor()
  return page
}

const status = (p: Page) => p.getByTestId('status-line').innerText()
const projectName = (p: Page) => p.getByTestId('project-name').innerText()
const isEdited = async (p: Page) => (await p.getByTestId('edited-mark').count()) > 0
const sceneButtons = (p: Page) => p.locator('[data-testid=scene-strip] [data-scene-id]')

/** Queues the answers of the next file dialogs. */
const answerDialogs = (p: Page, ...answers: unknown[]) =>
  p.evaluate((list) => window.fakeDesktop.dialogAnswers.push(...(list as never[])), answers)
const writeFile = (p: Page, path: string, text: string) => p.evaluate(([path, text]) => window.fakeDesktop.files.set(path, text), [path, text])
const readFile = (p: Page, path: string) => p.evaluate((path) => window.fakeDesktop.files.get(path) ?? null, path)
const dialogsShown = (p: Page) => p.evaluate(() => window.fakeDesktop.dialogs)

const projectText = (name: string, scenes = 1) => {
  const document = createDefaultDocument(name)
  for (let i = 1; i < scenes; i++) document.scenes.push({ ...document.scenes[0], id: `scene_extra_${i}`, name: `Extra ${i}` })
  return serializeProject(createEditorStateFromDocument(document))
}

async function openMenu(p: Page) {
  await p.getByRole('button', { name: 'Open', exact: true }).click()
  await p.getByTestId('recent-projects-menu').waitFor()
}

describe('project files', () => {
  it('saves to the chosen path, saves again in place, and opens projects back by dialog and recent list', async () => {
    const p = await openShell()
    await answerDialogs(p, '/home/u/Demo')
    await p.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => status(p)).toBe('Saved to Demo')
    expect((await dialogsShown(p))[0]).toEqual({
      command: 'save',
      options: { defaultPath: 'untitled-project.vln', filters: [{ name: 'Vorlane Project', extensions: ['vln'] }], title: 'Save Project' },
    })
    expect(await projectName(p)).toBe('Demo')
    expect(await isEdited(p)).toBe(false)
    const saved = JSON.parse((await readFile(p, '/home/u/Demo.vln'))!)
    expect(saved.version).toBe(0)
    expect(saved.document.name).toBe('Demo')

    // An edit marks the project; a second save writes in place without a dialog.
    await p.getByRole('button', { name: 'Add Scene' }).click()
    await expect.poll(() => isEdited(p)).toBe(true)
    await p.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => status(p)).toMatch(/^Saved \d/)
    expect(await dialogsShown(p)).toHaveLength(1)
    expect(await isEdited(p)).toBe(false)
    expect(JSON.parse((await readFile(p, '/home/u/Demo.vln'))!).document.scenes).toHaveLength(2)

    // Open another project through the dialog.
    await writeFile(p, '/home/u/other.vln', projectText('Other Project', 3))
    await answerDialogs(p, '/home/u/other.vln')
    await openMenu(p)
    await p.getByRole('menuitem', { name: /Open Project/ }).click()
    await expect.poll(() => status(p)).toBe('Opened other')
    expect(await projectName(p)).toBe('Other Project')
    expect(await sceneButtons(p).count()).toBe(3)
    expect(await isEdited(p)).toBe(false)

    // The recent list holds both, newest first; choosing one reopens it.
    await openMenu(p)
    expect(await p.getByTestId('recent-project').allInnerTexts()).toEqual([expect.stringContaining('Other Project'), expect.stringContaining('Demo')])
    await p.getByTestId('recent-project').nth(1).click()
    await expect.poll(() => status(p)).toBe('Opened Demo')
    expect(await projectName(p)).toBe('Demo')
    expect(await sceneButtons(p).count()).toBe(2)
    const stored = await p.evaluate(() => JSON.parse(localStorage.getItem('vorlane.recentProjects')!))
    expect(stored.map((entry: { path: string }) => entry.path)).toEqual(['/home/u/Demo.vln', '/home/u/other.vln'])

    await openMenu(p)
    await p.getByRole('menuitem', { name: 'Clear History' }).click()
    expect(await status(p)).toBe('Recent projects cleared')
    await openMenu(p)
    expect(await p.getByTestId('recent-project').count()).toBe(0)
  })

  it('reports cancelled and failed saves and opens and keeps the open project', async () => {
    const p = await openShell()
    await answerDialogs(p, null)
    await p.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => status(p)).toBe('Save cancelled')
    expect(await projectName(p)).toBe('Untitled Project')

    await answerDialogs(p, { fail: 'dialog crashed' })
    await p.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => status(p)).toBe('Save failed: dialog crashed')

    await p.evaluate(() => window.fakeDesktop.failingPaths.set('/ro/x.vln', 'forbidden path: /ro/x.vln'))
    await answerDialogs(p, '/ro/x.vln')
    await p.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => status(p)).toBe('Save failed: Error: Failed to write file at /ro/x.vln: forbidden path: /ro/x.vln')

    // Cancelling the open dialog says nothing; a bad file or a missing one is reported.
    await answerDialogs(p, null)
    await openMenu(p)
    await p.getByRole('menuitem', { name: /Open Project/ }).click()
    await expect.poll(async () => (await dialogsShown(p)).length).toBe(4)
    expect(await status(p)).toBe('Save failed: Error: Failed to write file at /ro/x.vln: forbidden path: /ro/x.vln')

    await writeFile(p, '/home/u/v1.vln', JSON.stringify({ version: 1, document: {} }))
    await answerDialogs(p, '/home/u/v1.vln')
    await openMenu(p)
    await p.getByRole('menuitem', { name: /Open Project/ }).click()
    // The rename before the failed write left the project edited: the open asks before it reads.
    await p.getByRole('dialog').filter({ hasText: 'Unsaved Changes' }).getByRole('button', { name: 'Discard' }).click()
    await expect.poll(() => status(p)).toBe('Failed to open project: Error: Invalid project file')

    await p.evaluate(() => window.fakeHost.emit('open-project-file', '/home/u/gone.vln'))
    await p.getByRole('dialog').filter({ hasText: 'Unsaved Changes' }).getByRole('button', { name: 'Discard' }).click()
    await expect.poll(() => status(p)).toMatch(/^Failed to open project: Error: Failed to read file at \/home\/u\/gone\.vln: /)
    // The failed write came after the rename to the chosen file's name.
    expect(await projectName(p)).toBe('x')
  })

  it('opens a project named by the host, and ignores other files', async () => {
    const p = await openShell()
    await writeFile(p, '/x/report.pdf', projectText('Not a project'))
    await p.evaluate(() => window.fakeHost.emit('open-project-file', '/x/report.pdf'))
    await writeFile(p, '/x/demo.vln', projectText('Launch'))
    await p.evaluate(() => window.fakeHost.emit('open-project-file', '/x/demo.vln'))
    await expect.poll(() => status(p)).toBe('Opened demo')
    expect(await projectName(p)).toBe('Launch')
  })

  it('keeps a save a success when the recent list cannot be stored', async () => {
    const p = await openShell()
    await p.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError')
      }
    })
    await answerDialogs(p, '/home/u/Full.vln')
    await p.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => status(p)).toBe('Saved to Full')
    expect(await readFile(p, '/home/u/Full.vln')).not.toBeNull()
  })
})

describe('unsaved work', () => {
  const question = (p: Page) => p.getByRole('dialog').filter({ hasText: 'Unsaved Changes' })
  const destroyed = (p: Page) => p.evaluate(() => window.fakeHost.calls.filter((call) => call.command === 'plugin:window|destroy').length)
  const requestClose = (p: Page) => p.evaluate(() => window.fakeHost.emit('window:close-requested', null))

  it('asks before a project named by the host replaces an edited one', async () => {
    const p = await openShell()
    await writeFile(p, '/x/demo.vln', projectText('Launch'))
    await p.getByRole('button', { name: 'Add Scene' }).click()
    await p.evaluate(() => window.fakeHost.emit('open-project-file', '/x/demo.vln'))
    await question(p).waitFor()
    expect(await question(p).innerText()).toContain('You have unsaved changes. Would you like to save them before opening another project?')
    await question(p).getByRole('button', { name: 'Cancel' }).click()
    expect(await projectName(p)).toBe('Untitled Project')
    expect(await sceneButtons(p).count()).toBe(2)

    await p.evaluate(() => window.fakeHost.emit('open-project-file', '/x/demo.vln'))
    await question(p).getByRole('button', { name: 'Discard' }).click()
    await expect.poll(() => status(p)).toBe('Opened demo')
    expect(await projectName(p)).toBe('Launch')
  })

  it('does not count the trim of a decoded track as an edit, after an open or a save', async () => {
    const media = await makeMedia(['tone.wav'])
    try {
      const p = await openShell()
      // A 0.3 s tone starting 100 ms before the end of the 5 s document is cut to 100 ms once decoded.
      await p.evaluate(
        (url) =>
          new Promise<void>((done, fail) => {
            const request = indexedDB.open('vorlane-assets', 1)
            request.onupgradeneeded = () => request.result.createObjectStore('assets')
            request.onerror = () => fail(request.error)
            request.onsuccess = () => {
              const transaction = request.result.transaction('assets', 'readwrite')
              transaction.objectStore('assets').put(url, 'asset:0a0b0c0d')
              transaction.oncomplete = () => done()
            }
          }),
        dataUrlOf(media.files['tone.wav']),
      )
      const document = createDefaultDocument('Tone')
      document.assets = [{ id: 'asset_0a0b0c0d', name: 'tone.wav', kind: 'audio', source: 'asset://0a0b0c0d', hash: '0a0b0c0d', mimeType: 'audio/wav', size: 1 }]
      document.globalTimeline.audioTracks = [{ ...createAudioTrack('asset_0a0b0c0d', 'tone.wav', 4900), id: 'track' }]
      await writeFile(p, '/x/tone.vln', serializeProject(createEditorStateFromDocument(document)))
      await p.evaluate(() => window.fakeHost.emit('open-project-file', '/x/tone.vln'))
      await expect.poll(() => status(p)).toBe('Opened tone')
      // The bridge's mirror shows the trim once the decode is done.
      const pushedTrim = () =>
        p.evaluate(() => {
          const pushes = window.fakeHost.calls.filter((call) => call.command === 'ws_update_document')
          const last = pushes.at(-1)?.args as { document?: { globalTimeline: { audioTracks: { trimEndMs: number }[] } } } | undefined
          return last?.document?.globalTimeline.audioTracks[0]?.trimEndMs ?? null
        })
      await expect.poll(pushedTrim).toBe(100)
      expect(await isEdited(p)).toBe(false)
      await p.getByRole('button', { name: 'Save', exact: true }).click()
      await expect.poll(() => status(p)).toMatch(/^Saved \d/)
      expect(await isEdited(p)).toBe(false)
    } finally {
      await media.remove()
    }
  })

  it('closes the window at once when nothing is unsaved, and asks first when something is', async () => {
    const p = await openShell()
    await requestClose(p)
    await expect.poll(() => destroyed(p)).toBe(1)

    // An agent's edit counts like the user's own.
    await p.evaluate(() => window.fakeHost.emit('mcp:command', { type: 'document.rename', name: 'Agent' }))
    await expect.poll(() => projectName(p)).toBe('Agent')
    expect(await isEdited(p)).toBe(true)
    await requestClose(p)
    await question(p).waitFor()
    expect(await question(p).innerText()).toContain('Would you like to save them before closing?')
    await question(p).getByRole('button', { name: 'Cancel' }).click()
    await answerDialogs(p, null)
    await requestClose(p)
    await question(p).getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => status(p)).toBe('Save cancelled')
    expect(await destroyed(p)).toBe(1)

    await requestClose(p)
    await question(p).getByRole('button', { name: 'Discard' }).click()
    await expect.poll(() => destroyed(p)).toBe(2)
  })
})

describe('new projects', () => {
  it('asks about unsaved changes first: Cancel keeps, Discard and a written save go on to the dialog', async () => {
    const p = await openShell()
    const newProject = () => p.getByRole('button', { name: 'New Project', exact: true }).click()
    const question = p.getByRole('dialog').filter({ hasText: 'Unsaved Changes' })
    const dialog = p.getByTestId('new-project-dialog')

    // Unedited: straight to the dialog.
    await newProject()
    await dialog.waitFor()
    await p.getByRole('button', { name: 'Cancel' }).click()
    await dialog.waitFor({ state: 'detached' })

    await p.getByRole('button', { name: 'Add Scene' }).click()
    await expect.poll(() => isEdited(p)).toBe(true)
    await newProject()
    await question.waitFor()
    expect(await question.innerText()).toContain('You have unsaved changes. Would you like to save them before creating a new project?')
    await question.getByRole('button', { name: 'Cancel' }).click()
    await question.waitFor({ state: 'detached' })
    expect(await dialog.count()).toBe(0)

    await newProject()
    await question.getByRole('button', { name: 'Discard' }).click()
    await dialog.waitFor()
    await p.keyboard.press('Escape')
    await dialog.waitFor({ state: 'detached' })

    // Save, then a cancelled save dialog: the project stays and nothing follows.
    await answerDialogs(p, null)
    await newProject()
    await question.getByRole('button', { name: 'Save' }).click()
    await expect.poll(() => status(p)).toBe('Save cancelled')
    expect(await dialog.count()).toBe(0)
    expect(await isEdited(p)).toBe(true)

    await answerDialogs(p, '/home/u/Kept')
    await newProject()
    await question.getByRole('button', { name: 'Save' }).click()
    await dialog.waitFor()
    expect(await status(p)).toBe('Saved to Kept')
    expect(await readFile(p, '/home/u/Kept.vln')).not.toBeNull()
  })

  it('never overwrites a file in the chosen folder at the first save', async () => {
    const p = await openShell()
    await writeFile(p, '/home/u/Projects/untitled-project.vln', projectText('Earlier', 4))
    await answerDialogs(p, '/home/u/Projects')
    await p.getByRole('button', { name: 'New Project', exact: true }).click()
    await p.getByRole('button', { name: 'Browse...' }).click()
    await p.getByRole('button', { name: 'Create Project' }).click()
    await expect.poll(() => status(p)).toBe('Created project: Untitled Project')
    await p.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => status(p)).toMatch(/^Saved \d/)
    expect(JSON.parse((await readFile(p, '/home/u/Projects/untitled-project.vln'))!).document.scenes).toHaveLength(4)
    expect(JSON.parse((await readFile(p, '/home/u/Projects/untitled-project-2.vln'))!).document.scenes).toHaveLength(1)
    const stored = await p.evaluate(() => JSON.parse(localStorage.getItem('vorlane.recentProjects')!))
    expect(stored.map((entry: { path: string }) => entry.path)).toEqual(['/home/u/Projects/untitled-project-2.vln'])
  })

  it.each(getTemplates().map((template) => [template.metadata.id, template.metadata] as const))(
    'creates a project from the template %s',
    async (_id, metadata) => {
      const p = await openShell()
      await p.getByRole('button', { name: 'New Project', exact: true }).click()
      await p.getByTestId(`preset-${metadata.aspectRatio}`).click()
      await p.getByTestId('template-card').filter({ hasText: metadata.name }).click()
      await p.getByTestId('project-name-field').fill(`  My ${metadata.name}  `)
      await p.getByRole('button', { name: 'Create Project' }).click()
      await expect.poll(() => status(p)).toBe(`Created project: My ${metadata.name}`)
      expect(await projectName(p)).toBe(`My ${metadata.name}`)
      expect(await sceneButtons(p).count()).toBe(metadata.sceneCount)
      expect(await isEdited(p)).toBe(false)
      expect(await p.getByTestId('new-project-dialog').count()).toBe(0)
      if (metadata.id === 'product-demo') {
        mkdirSync(join(repoRoot, 'tests/out'), { recursive: true })
        await p.screenshot({ path: join(repoRoot, 'tests/out/shell-template-browser.png') })
      }
    },
  )

  it('remembers the folder path of a new project and writes there at the first save', async () => {
    const p = await openShell()
    await answerDialogs(p, '/home/u/Projects')
    await p.getByRole('button', { name: 'New Project', exact: true }).click()
    await p.getByRole('button', { name: 'Browse...' }).click()
    await p.getByTestId('project-name-field').fill('../../etc/My  Launch')
    await expect.poll(() => p.getByTestId('project-path-preview').innerText()).toBe('/home/u/Projects/..-..-etc-my-launch.vln')
    await p.getByRole('button', { name: 'Create Project' }).click()
    await expect.poll(() => p.getByTestId('status-line').textContent()).toBe('Created project: ../../etc/My  Launch')
    expect(await readFile(p, '/home/u/Projects/..-..-etc-my-launch.vln')).toBeNull()
    await p.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => status(p)).toMatch(/^Saved \d/)
    expect(await readFile(p, '/home/u/Projects/..-..-etc-my-launch.vln')).not.toBeNull()
    expect(await dialogsShown(p)).toHaveLength(1)
  })

  it('lets a custom size be typed digit by digit and holds it to the limits on leaving the field', async () => {
    const p = await openShell()
    await p.getByRole('button', { name: 'New Project', exact: true }).click()
    await p.getByTestId('preset-custom').click()
    const width = p.getByTestId('custom-width')
    await width.fill('')
    await width.pressSequentially('2000')
    expect(await width.inputValue()).toBe('2000')
    await p.getByTestId('custom-height').fill('9000')
    await p.getByTestId('custom-height').press('Enter')
    expect(await p.getByTestId('custom-height').inputValue()).toBe('7680')
    await width.fill('99.6')
    await width.blur()
    expect(await width.inputValue()).toBe('100')
    expect(await p.getByText('Dimensions above 4K may affect performance').count()).toBe(1)
  })
})

describe('refused commands', () => {
  it('leaves the document as it was, says why, and the editor goes on working', async () => {
    const p = await openShell()
    const grouped = documentWith([scene('scene_one', [group('el_group', 100, 100, [box('el_inner', 10, 10)]), box('el_loose', 400, 300)])])
    await writeFile(p, '/home/u/grouped.vln', serializeProject(createEditorStateFromDocument({ ...grouped, name: 'Grouped' })))
    await p.evaluate(() => window.fakeHost.emit('open-project-file', '/home/u/grouped.vln'))
    await expect.poll(() => status(p)).toBe('Opened grouped')
    const rows = () => p.locator('[data-testid=layers-panel] [data-layer-name]').allInnerTexts()
    const row = (name: string) => p.locator('[data-testid=layers-panel] [data-layer-id]', { hasText: name })

    // A group's child cannot be removed on its own: the command is refused before it reaches the store.
    await p.getByRole('button', { name: 'Expand group' }).click()
    await row('el_inner').click()
    await row('el_inner').click({ button: 'right' })
    await p.getByTestId('layer-menu').getByRole('menuitem', { name: /^Delete/ }).click()
    await expect.poll(() => status(p)).toBe('Command failed: Error: Element not found: el_inner')
    expect(await rows()).toEqual(['el_group', 'el_inner', 'el_loose'])
    expect(await isEdited(p)).toBe(false)

    await row('el_loose').click()
    await row('el_loose').click({ button: 'right' })
    await p.getByTestId('layer-menu').getByRole('menuitem', { name: /^Delete/ }).click()
    await expect.poll(() => rows()).toEqual(['el_group', 'el_inner'])
    await p.getByRole('button', { name: 'Add Scene' }).click()
    await expect.poll(() => sceneButtons(p).count()).toBe(2)
    expect(await isEdited(p)).toBe(true)
  })
})

describe('the title bar', () => {
  it('drives the window through the host and follows its maximised state', async () => {
    const p = await openShell()
    const bar = p.getByTestId('title-bar')
    for (const label of ['Minimise', 'Maximise', 'Close']) await bar.getByRole('button', { name: label, exact: true }).click()
    const windowCalls = await p.evaluate(() =>
      window.fakeHost.calls.map((call) => call.command).filter((command) => command.startsWith('plugin:window|') && !command.endsWith('is_maximized')),
    )
    expect(windowCalls).toEqual(['plugin:window|minimize', 'plugin:window|toggle_maximize', 'plugin:window|close'])

    await p.evaluate(() => {
      window.fakeHost.handle('plugin:window|is_maximized', () => true)
      window.fakeHost.emit('window:resized', { width: 1600, height: 1000 })
    })
    await bar.getByRole('button', { name: 'Restore', exact: true }).waitFor()
    // Only the bar and the centre block move the window; their contents don't.
    expect(await p.locator('[data-vorlane-drag-region]').evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-testid')))).toEqual([
      'title-bar',
      'project-title',
    ])

    await p.getByRole('button', { name: 'Light mode' }).click()
    await p.getByRole('button', { name: 'Dark mode' }).waitFor()
    expect(await p.evaluate(() => document.documentElement.dataset.theme)).toBe('light')
  })

  it('presents a project with scenes and says so when there are none', async () => {
    const p = await openShell()
    await writeFile(p, '/home/u/empty.vln', serializeProject(createEditorStateFromDocument({ ...createDefaultDocument('Empty'), scenes: [] })))
    await p.evaluate(() => window.fakeHost.emit('open-project-file', '/home/u/empty.vln'))
    await expect.poll(() => status(p)).toBe('Opened empty')
    await p.getByRole('button', { name: 'Present' }).click()
    expect(await status(p)).toBe('No scenes to present')

    await writeFile(p, '/home/u/one.vln', projectText('One'))
    await p.evaluate(() => window.fakeHost.emit('open-project-file', '/home/u/one.vln'))
    await expect.poll(() => status(p)).toBe('Opened one')
    await p.getByRole('button', { name: 'Present' }).click()
    await p.locator('.presentation-mode').waitFor()
  })
})
