// The editor shell in the real binary under Xvfb: a project named on the
// command line, a save through the real dialog reopened unchanged, and a
// picture of the editor with a template project.
import { copyFileSync, readFileSync } from 'node:fs'
import { createServer } from 'node:http'
import type { AddressInfo } from 'node:net'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { AppSession, answerFileDialog, newProfile, repoRoot, run, sleep, useAppFixture, waitUntil } from './harness'

const outDir = join(repoRoot, 'tests/out')
const fixture = join(repoRoot, 'tests/fixtures/launch-demo.vln')
const apps = useAppFixture({ outDir })

const click = (app: AppSession, selector: string) =>
  app.execute('document.querySelector(arguments[0]).click(); return null', selector)

async function sceneCount(app: AppSession) {
  return app.execute<number>('return document.querySelectorAll("[data-testid=scene-strip] [data-scene-id]").length')
}

describe('the editor shell in the desktop app', () => {
  it('shows the project named as the first argument: its name, its elements on the stage and in the layers list', async () => {
    const profile = await newProfile()
    const project = join(profile.root, 'launch-demo.vln')
    copyFileSync(fixture, project)
    const app = await apps.launch(profile, { args: [project] })
    await app.waitForText('[data-testid=status-line]', 'Opened launch-demo')
    expect(await app.text('[data-testid=project-name]')).toBe('Launch Demo')
    expect(await app.execute('return document.querySelector("[data-testid=edited-mark]") === null')).toBe(true)
    expect(await sceneCount(app)).toBe(2)
    const stage = await app.execute<string[]>(
      'return [...document.querySelectorAll("[data-testid=stage-area] [data-element-id]")].map((el) => el.getAttribute("data-element-id"))',
    )
    expect(stage).toEqual(expect.arrayContaining(['el_fixture_block', 'el_fixture_title', 'el_fixture_dot']))
    expect(await app.execute<string>('return document.querySelector("[data-testid=stage-area]").innerText')).toContain('Launch day is here')
    const text = await app.execute<string>('return document.body.innerText')
    for (const name of ['Hero Block', 'Launch Title', 'Status Dot']) expect(text).toContain(name)
  })

  it('saves through the real dialog and file command, and the file reopens unchanged', async () => {
    const profile = await newProfile()
    const target = join(profile.root, 'Reopened.vln')
    const first = await apps.launch(profile)
    await first.waitForShell()
    await click(first, '[data-testid=scene-strip] button[aria-label="Add Scene"]')
    await waitUntil(async () => ((await sceneCount(first)) === 2) || undefined, 'a second scene')
    await click(first, 'button[aria-label=Save]')
    await answerFileDialog('Save Project', join(profile.root, 'Reopened'))
    await first.waitForText('[data-testid=status-line]', 'Saved to Reopened')
    expect(await first.text('[data-testid=project-name]')).toBe('Reopened')
    const saved = JSON.parse(readFileSync(target, 'utf8'))
    expect(saved.document.name).toBe('Reopened')
    expect(saved.document.scenes).toHaveLength(2)
    await first.close()

    const second = await apps.launch(profile, { args: [target] })
    await second.waitForText('[data-testid=status-line]', 'Opened Reopened')
    expect(await sceneCount(second)).toBe(2)
    // A save of the reopened project, untouched, writes the same document back.
    await click(second, 'button[aria-label=Save]')
    await waitUntil(async () => /^Saved \d/.test((await second.text('[data-testid=status-line]')) ?? '') || undefined, 'the save')
    expect(JSON.parse(readFileSync(target, 'utf8')).document).toEqual(saved.document)
  })

  it('creates a project from a template and shows the full editor', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    await click(app, 'button[aria-label="New Project"]')
    await waitUntil(() => app.execute<boolean>('return document.querySelector("[data-testid=new-project-dialog]") !== null').then((open) => open || undefined), 'the dialog')
    await app.execute(`
      const card = [...document.querySelectorAll('[data-testid=template-card]')].find((el) => el.textContent.includes('Product Demo'));
      card.click(); return null`)
    await app.execute(`
      const button = [...document.querySelectorAll('button')].find((el) => el.textContent === 'Create Project');
      button.click(); return null`)
    await app.waitForText('[data-testid=status-line]', 'Created project: Untitled Project')
    expect(await sceneCount(app)).toBeGreaterThan(1)
    await app.execute('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(null))))')
    await sleep(500)
    await run('import', ['-window', 'root', join(outDir, 'editor-template-project.png')])
  })

  it('lets the page show pictures only from data and blob URLs', async () => {
    const profile = await newProfile()
    const app = await apps.launch(profile)
    await app.waitForShell()
    const picture = join(repoRoot, 'icons/32x32.png')
    // A web server that would answer the picture, were the page allowed to ask.
    const server = createServer((_request, response) => response.writeHead(200, { 'Content-Type': 'image/png' }).end(readFileSync(picture)))
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
    const webUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/picture.png`
    const dataUrl = `data:image/png;base64,${readFileSync(picture).toString('base64')}`
    const outcomes = await app.execute<string[]>(
      `const load = (src) => new Promise((done) => {
         const image = new Image();
         image.onload = () => done('loaded');
         image.onerror = () => done('blocked');
         image.src = src;
       });
       const blob = URL.createObjectURL(new Blob([Uint8Array.from(atob(arguments[0].split(',')[1]), (c) => c.charCodeAt(0))], { type: 'image/png' }));
       return Promise.all([arguments[0], blob, 'file://' + arguments[1], arguments[2]].map(load));`,
      dataUrl,
      picture,
      webUrl,
    ).finally(() => server.close())
    expect(outcomes).toEqual(['loaded', 'loaded', 'blocked', 'blocked'])
  })
})
