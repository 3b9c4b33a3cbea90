// The real binary under Xvfb, driven through WebKitWebDriver.
import { spawn } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { createEditorStateFromDocument } from '../../web/model/editorState'
import { createDefaultDocument } from '../../web/model/factories'
import { serializeProject } from '../../web/model/projectFile'
import { AppSession, answerFileDialog, binary, dragPointer, findWindow, newProfile, repoRoot, run, sleep, useAppFixture, waitUntil } from './harness'

const outDir = join(repoRoot, 'tests/out')
const apps = useAppFixture({ outDir })

describe('start-up', () => {
  it('loads the embedded page, completes a native round trip and opens the window at 1200 x 800', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    expect(await app.invoke('ws_get_port')).toEqual({ ok: true, value: 9847 })
    expect(await app.execute('return [location.href, document.title, document.getElementById("root") !== null]')).toEqual([
      'vorlane://localhost/index.html',
      'Vorlane Editor',
      true,
    ])
    // Any other path of the app's origin is answered with the start page.
    expect(await app.execute('return fetch("/no/such/file").then((r) => r.text()).then((t) => t.includes("<title>Vorlane Editor</title>"))')).toBe(true)

    const window = await findWindow('Vorlane')
    expect([window.width, window.height]).toEqual([1200, 800])
    expect(await app.execute('return [window.innerWidth, window.innerHeight]')).toEqual([1200, 800])
    // Let the frame with the answer reach the screen before the picture is taken.
    await app.execute('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(null))))')
    await sleep(500)
    await run('import', ['-window', 'root', join(outDir, 'vorlane-window.png')])
  })

  it('has no system title bar and never lets the window shrink below 900 x 600', async () => {
    const app = await apps.launch(await newProfile())
    const window = await findWindow('Vorlane')
    // The title is set but the window manager is asked to draw no decorations.
    const decorations = await run('xprop', ['-id', window.id, 'WM_NAME', '_MOTIF_WM_HINTS'])
    expect(decorations.stdout).toContain('WM_NAME(STRING) = "Vorlane"')
    expect(decorations.stdout).toMatch(/_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/)
    // What a window manager enforces, and what the toolkit does with a request to shrink.
    const { stdout } = await run('xprop', ['-id', window.id, 'WM_NORMAL_HINTS'])
    expect(stdout).toContain('program specified minimum size: 900 by 600')
    await app.setWindowRect({ width: 500, height: 400 })
    const rect = await app.windowRect()
    expect(rect.width).toBeGreaterThanOrEqual(900)
    expect(rect.height).toBeGreaterThanOrEqual(600)
    await app.setWindowRect({ width: 1000, height: 700 })
    expect(await app.windowRect()).toMatchObject({ width: 1000, height: 700 })
  })

  it('resizes from its edges and moves by the page\'s drag regions', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    const start = await findWindow('Vorlane')

    // The right edge, then the bottom-right corner.
    await dragPointer([start.x + start.width - 2, start.y + 400], [start.x + start.width + 98, start.y + 400])
    expect(await findWindow('Vorlane')).toMatchObject({ width: start.width + 100, height: start.height })
    await dragPointer([start.x + start.width + 98, start.y + start.height - 2], [start.x + start.width + 48, start.y + start.height + 48])
    expect(await findWindow('Vorlane')).toMatchObject({ width: start.width + 50, height: start.height + 50 })

    // The page's own title bar: a press on the marked element moves the window,
    // a press on an unmarked child doesn't; the page hears of each resize.
    await app.execute(`
      window.__sizes = [];
      window.__vorlaneHost.listen('window:resized', (size) => window.__sizes.push(size));
      const bar = document.createElement('div');
      bar.setAttribute('data-vorlane-drag-region', '');
      bar.style.cssText = 'position:fixed;top:0;left:0;right:0;height:40px;z-index:60';
      const button = document.createElement('button');
      button.style.cssText = 'position:absolute;left:0;top:0;width:44px;height:40px';
      bar.appendChild(button);
      document.body.appendChild(bar);
      return null`)
    await dragPointer([start.x + 20, start.y + 20], [start.x + 120, start.y + 120])
    expect(await findWindow('Vorlane')).toMatchObject({ x: start.x, y: start.y })
    await dragPointer([start.x + 600, start.y + 20], [start.x + 700, start.y + 120])
    expect(await findWindow('Vorlane')).toMatchObject({ x: start.x + 100, y: start.y + 100 })

    await app.setWindowRect({ width: 1000, height: 700 })
    await waitUntil(async () => (await app.execute<unknown[]>('return window.__sizes')).length > 0 || undefined, 'a resize event')
    expect(await app.execute('return window.__sizes.at(-1)')).toEqual({ width: 1000, height: 700 })
  })

  it('runs a second instance beside the first, without the bridge port', async () => {
    const first = await apps.launch(await newProfile())
    await first.waitForShell()
    const second = await AppSession.launch(await newProfile())
    try {
      await second.waitForShell()
      expect(await second.invoke('ws_get_port')).toEqual({ ok: true, value: 9847 })
      expect(await second.invoke('cancel_encoding')).toEqual({ ok: true, value: false })
    } finally {
      await second.close()
    }
    expect(await first.text('[data-testid=status-line]')).toBe('Ready')
  })

  it('lets no WebDriver client take the window unless started with --automation', async () => {
    await expect(AppSession.launch(await newProfile(), { automation: false, sessionTimeoutMs: 8_000 })).rejects.toThrow(
      'no session',
    )
  })

  it('ends with status 101 and a message when the application cannot be built', async () => {
    const env = { ...(await newProfile()).env }
    delete env.DISPLAY
    delete env.WAYLAND_DISPLAY
    const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] })
    let stderr = ''
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()))
    const status = await new Promise<number | null>((done) => child.on('exit', (code) => done(code)))
    expect(status).toBe(101)
    expect(stderr).toContain('error while running the application')
  })
})

describe('the page bridge', () => {
  it('answers commands by the grants and the file scope, with their texts', async () => {
    const profile = await newProfile()
    const app = await apps.launch(profile)
    await app.waitForShell()

    expect(await app.invoke('plugin:window|set_title', { title: 'x' })).toEqual({
      ok: false,
      error: 'Command plugin:window|set_title not allowed by ACL',
    })
    expect(await app.invoke('plugin:clipboard-manager|clear')).toEqual({
      ok: false,
      error: 'Command plugin:clipboard-manager|clear not allowed by ACL',
    })
    expect(await app.invoke('plugin:window|is_maximized')).toEqual({ ok: true, value: false })
    expect(await app.invoke('no_such_command')).toEqual({ ok: false, error: 'Command no_such_command not found' })
    // The program's own commands need no grant, and their managed state is there from the start.
    expect(await app.invoke('cancel_encoding')).toEqual({ ok: true, value: false })
    expect(await app.invoke('ws_update_document', { document: { id: 'doc_1', scenes: [] } })).toEqual({ ok: true, value: null })
    expect(await app.invoke('plugin:fs|read_text_file', { path: '/etc/hostname' })).toEqual({
      ok: false,
      error: 'forbidden path: /etc/hostname',
    })

    // A text file written with a raw body and read back through the page.
    const file = join(profile.root, 'Démo project.vln')
    const text = '{"version":0,"name":"Démo"}'
    const written = await app.invoke('plugin:fs|write_text_file', {}, {
      bytes: [...Buffer.from(text)],
      headers: { path: encodeURIComponent(file) },
    })
    expect(written).toEqual({ ok: true, value: null })
    expect(readFileSync(file, 'utf8')).toBe(text)
    const read = await app.invoke('plugin:fs|read_text_file', { path: file })
    expect(Buffer.from(read.value as number[]).toString('utf8')).toBe(text)
    const outside = await app.invoke('plugin:fs|write_text_file', {}, { bytes: [1], headers: { path: encodeURIComponent('/etc/vorlane.vln') } })
    expect(outside).toEqual({ ok: false, error: 'forbidden path: /etc/vorlane.vln' })
  })

  it('keeps the host object out of reach of page scripts', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    const result = await app.execute<unknown[]>(`
      const original = window.__vorlaneHost;
      try { window.__vorlaneHost = { invoke: () => 'fake' } } catch {}
      try { delete window.__vorlaneHost } catch {}
      try { original.invoke = () => 'fake' } catch {}
      const direct = window.webkit.messageHandlers.vorlane
        .postMessage(JSON.stringify({ key: 'guess', command: 'ws_get_port', args: {} }))
        .then((text) => JSON.parse(text));
      const raw = fetch('/ipc/ws_get_port', { method: 'POST', body: new Uint8Array([1]) })
        .then((response) => response.json());
      return Promise.all([direct, raw]).then(([direct, raw]) => [
        window.__vorlaneHost === original, Object.isFrozen(original), original.invoke !== undefined && original.invoke.name, direct, raw,
      ]);`)
    expect(result).toEqual([
      true,
      true,
      'invoke',
      { ok: false, error: "host calls are only allowed from the app's page" },
      { ok: false, error: "host calls are only allowed from the app's page" },
    ])
  })

  it('refuses to navigate away from the app and to open new windows', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    await app.execute('location.href = "http://127.0.0.1:9/elsewhere"; window.open("https://example.com/"); return null')
    await sleep(500)
    expect(await app.execute('return location.href')).toBe('vorlane://localhost/index.html')
    expect(await app.text('[data-testid=status-line]')).toBe('Ready')
  })
})

describe('dialogs', () => {
  /** Starts a host dialog from the page; `answer` reads what it resolved to. */
  const dialogs = (app: AppSession) => ({
    ask: (command: string, options: unknown) =>
      app.execute(`window.__dialog = window.__vorlaneHost.invoke(arguments[0], { options: arguments[1] })
        .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) })); return null`, command, options),
    answer: () => app.execute('return window.__dialog'),
  })
  const saveProject = { title: 'Save Project', defaultPath: 'untitled.vln', filters: [{ name: 'Vorlane Project', extensions: ['vln'] }] }

  it('asks for a file to save and answers its path, or nothing when cancelled', async () => {
    const profile = await newProfile()
    const app = await apps.launch(profile)
    await app.waitForShell()
    const { ask, answer } = dialogs(app)

    const target = join(profile.root, 'Saved Demo.vln')
    await ask('plugin:dialog|save', saveProject)
    await answerFileDialog('Save Project', target)
    expect(await answer()).toEqual({ ok: true, value: target })

    await ask('plugin:dialog|open', { title: 'Open Project', multiple: false, filters: [{ name: 'Vorlane Project', extensions: ['vln'] }] })
    const open = await findWindow('Open Project')
    await run('xdotool', ['windowfocus', '--sync', String(Number(open.id)), 'key', 'Escape'])
    expect(await answer()).toEqual({ ok: true, value: null })
  })

  it('proposes a bare file name in the Documents folder, not in the folder the app was started from', async () => {
    const profile = await newProfile()
    const documents = join(profile.root, 'Documents')
    mkdirSync(documents)
    const app = await apps.launch({ ...profile, env: { ...profile.env, HOME: profile.root } })
    await app.waitForShell()
    const { ask, answer } = dialogs(app)
    await ask('plugin:dialog|save', saveProject)
    const save = await findWindow('Save Project')
    // Accepting the proposal as it stands.
    await run('xdotool', ['windowfocus', '--sync', String(Number(save.id)), 'key', 'Return'])
    expect(await answer()).toEqual({ ok: true, value: join(documents, 'untitled.vln') })
  })
})

describe('links', () => {
  it('hands new-window web, mail and phone links to the system handler and no others', async () => {
    const profile = await newProfile()
    // The system's handler for these schemes, for this user: a script that notes the address.
    const opened = join(profile.root, 'opened.txt')
    const handler = join(profile.root, 'record-url.sh')
    writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 })
    const schemes = ['https', 'http', 'mailto', 'tel', 'file', 'ftp']
    mkdirSync(join(profile.root, 'data/applications'), { recursive: true })
    mkdirSync(join(profile.root, 'config'), { recursive: true })
    writeFileSync(
      join(profile.root, 'data/applications/record-url.desktop'),
      ['[Desktop Entry]', 'Type=Application', 'Name=Record URL', `Exec=${handler} %u`,
        `MimeType=${schemes.map((scheme) => `x-scheme-handler/${scheme};`).join('')}`, ''].join('\n'),
    )
    writeFileSync(
      join(profile.root, 'config/mimeapps.list'),
      ['[Default Applications]', ...schemes.map((scheme) => `x-scheme-handler/${scheme}=record-url.desktop`), ''].join('\n'),
    )

    const app = await apps.launch(profile)
    await app.waitForShell()
    const stayed = await app.execute<boolean>(`
      const links = [
        ['https://ffmpeg.example/download', '_blank'],
        ['mailto:team@vorlane.example', '_blank'],
        ['ftp://files.example/x', '_blank'],
        ['https://same-window.example/', ''],
        ['tel:+4912345', '_blank'],
      ];
      for (const [href, target] of links) {
        const link = document.createElement('a');
        link.href = href;
        link.target = target;
        const label = document.createElement('span');
        link.appendChild(label);
        document.body.appendChild(link);
        label.click();
      }
      return location.href === 'vorlane://localhost/index.html';`)
    expect(stayed).toBe(true)
    await waitUntil(() => {
      const lines = existsSync(opened) ? readFileSync(opened, 'utf8').trim().split('\n') : []
      return lines.length >= 3 || undefined
    }, 'the links to be handed over')
    await sleep(500)
    expect(readFileSync(opened, 'utf8').trim().split('\n').sort()).toEqual(
      ['https://ffmpeg.example/download', 'mailto:team@vorlane.example', 'tel:+4912345'].sort(),
    )
    expect(await app.invoke('plugin:shell|open', { path: 'file:///etc/passwd' })).toEqual({
      ok: false,
      error: 'forbidden url: file:///etc/passwd',
    })
  })
})

describe('state across runs', () => {
  it('keeps local storage across a restart', async () => {
    const profile = await newProfile()
    const value = `kept-${Date.now()}`
    const first = await apps.launch(profile)
    await first.waitForShell()
    await first.execute('localStorage.setItem("vorlane.test", arguments[0]); return null', value)
    await first.close()

    const second = await apps.launch(profile)
    await second.waitForShell()
    expect(await second.execute('return localStorage.getItem("vorlane.test")')).toBe(value)
  })
})

describe('a project named on the command line', () => {
  it('reaches the page as "open-project-file" even when the page starts late', async () => {
    const profile = await newProfile()
    const project = join(profile.root, 'Launch Demo.vln')
    writeFileSync(project, serializeProject(createEditorStateFromDocument(createDefaultDocument('Launch Demo'))))
    const stopped: number[] = []
    // Freeze the page's process as soon as it exists, well past the event's 500 ms.
    const app = await apps.launch(profile, {
      args: [project],
      onPageProcess: (pid) => {
        process.kill(pid, 'SIGSTOP')
        stopped.push(pid)
        setTimeout(() => process.kill(pid, 'SIGCONT'), 2_000)
      },
    })
    expect(stopped).toHaveLength(1)
    await app.waitForText('[data-testid=status-line]', 'Opened Launch Demo')
    expect(await app.text('[data-testid=project-name]')).toBe('Launch Demo')
  })

  it.each([['Demo.VLN'], ['demo.vln.bak']])('ignores a first argument like %s', async (argument) => {
    const app = await apps.launch(await newProfile(), { args: [argument] })
    await app.waitForShell()
    await sleep(1_000)
    expect(await app.text('[data-testid=status-line]')).toBe('Ready')
    expect(await app.text('[data-testid=project-name]')).toBe('Untitled Project')
  })
})
