// Drives the real binary under Xvfb: WebKitWebDriver starts it with
// `--automation` and runs script in its page; the process tree in /proc tells
// which processes are the app's; X11 tools read the window.
import { execFile, spawn, type ChildProcess } from 'node:child_process'
import { existsSync, linkSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs'
import { mkdtemp, rm } from 'node:fs/promises'
import { createServer, type AddressInfo } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { promisify } from 'node:util'
import { afterAll, afterEach, beforeAll } from 'vitest'
import WebSocket from 'ws'

export const repoRoot = resolve(import.meta.dirname, '../..')
export const binary = resolve(repoRoot, process.env.VORLANE_BINARY ?? 'build/vorlane')
export const run = promisify(execFile)

export const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms))

/** A user's folders for one or more runs: the web data lives under XDG_DATA_HOME. */
export interface Profile {
  root: string
  env: NodeJS.ProcessEnv
}

const profiles: string[] = []

/**
 * What scripts/run.sh sets on a virtual display. Under Xvfb, WebKitGTK's DMA-BUF
 * renderer hands out about one animation frame a second (it waits for a frame
 * completion that never comes); the shared-memory path draws at the display's
 * rate, as a desktop with a GPU does. Runs that time frames or paints use it.
 */
export const VIRTUAL_DISPLAY_ENV = { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }

export async function newProfile(): Promise<Profile> {
  const root = await mkdtemp(join(tmpdir(), 'vorlane-app-'))
  profiles.push(root)
  return {
    root,
    env: {
      ...process.env,
      XDG_DATA_HOME: join(root, 'data'),
      XDG_CACHE_HOME: join(root, 'cache'),
      XDG_CONFIG_HOME: join(root, 'config'),
      NO_AT_BRIDGE: '1',
    },
  }
}

/** Removes the folders of every profile made so far. */
export async function removeProfiles(): Promise<void> {
  await Promise.all(profiles.splice(0).map((root) => rm(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 })))
}

async function freePort(): Promise<number> {
  const server = createServer()
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
  const { port } = server.address() as AddressInfo
  await new Promise<void>((done) => server.close(() => done()))
  return port
}

// ---- /proc ---------------------------------------------------------------------

interface ProcessInfo {
  pid: number
  ppid: number
  name: string
}

function processes(): ProcessInfo[] {
  const out: ProcessInfo[] = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const close = stat.lastIndexOf(')')
      const name = stat.slice(stat.indexOf('(') + 1, close)
      const fields = stat.slice(close + 2).split(' ')
      out.push({ pid: Number(entry), ppid: Number(fields[1]), name })
    } catch {
      // the process ended meanwhile
    }
  }
  return out
}

export function childrenOf(pid: number): ProcessInfo[] {
  return processes().filter((p) => p.ppid === pid)
}

export function isAlive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z'
  } catch {
    return false
  }
}

export async function waitUntil<T>(probe: () => T | undefined | Promise<T | undefined>, what: string, timeoutMs = 30_000, stepMs = 50): Promise<T> {
  const end = Date.now() + timeoutMs
  for (;;) {
    const value = await probe()
    if (value !== undefined && value !== false) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await sleep(stepMs)
  }
}

// ---- WebDriver -------------------------------------------------------------------

export class WebDriverError extends Error {}

export interface LaunchOptions {
  /** The app's arguments; `--automation` is appended. */
  args?: string[]
  /** Called as soon as the app's page process exists, before the session is ready. */
  onPageProcess?: (pid: number) => void
  /** False leaves out `--automation`. */
  automation?: boolean
  /** How long the driver may take to hand over the session. */
  sessionTimeoutMs?: number
  /** Receives what the driver and the app write to standard output and error (else it goes to the test's own). */
  onOutput?: (text: string) => void
}

export class AppSession {
  private closed = false

  private constructor(
    private readonly driver: ChildProcess,
    private readonly base: string,
    readonly id: string,
    readonly appPid: number,
  ) {}

  static async launch(profile: Profile, options: LaunchOptions = {}): Promise<AppSession> {
    const port = await freePort()
    const driver = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`], {
      env: profile.env,
      stdio: ['ignore', options.onOutput ? 'pipe' : 'inherit', options.onOutput ? 'pipe' : 'inherit'],
    })
    for (const stream of [driver.stdout, driver.stderr]) stream?.on('data', (chunk: Buffer) => options.onOutput?.(chunk.toString()))
    const base = `http://127.0.0.1:${port}`
    await waitUntil(async () => (await fetch(`${base}/status`).then((r) => r.ok).catch(() => false)) || undefined, 'WebKitWebDriver')

    let watching = true
    const found: { app?: number } = {}
    // Finds the app (the driver's one child) and its page process while the driver starts it.
    const watcher = (async () => {
      while (watching) {
        const app = childrenOf(driver.pid!)[0]
        if (app) {
          found.app = app.pid
          if (!options.onPageProcess) return
          const page = childrenOf(app.pid).find((p) => p.name.startsWith('WebKitWebProces'))
          if (page) {
            options.onPageProcess(page.pid)
            return
          }
        }
        await sleep(2)
      }
    })()

    const capabilities = {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': {
            binary,
            args: [...(options.args ?? []), ...(options.automation === false ? [] : ['--automation'])],
          },
        },
      },
    }
    let response: { status: number; value: { sessionId?: string; message?: string } } | undefined
    try {
      response = await request(base, 'POST', '/session', capabilities, options.sessionTimeoutMs ?? 60_000)
    } catch {
      response = undefined
    } finally {
      await Promise.race([watcher, sleep(5_000)])
      watching = false
    }
    if (!response?.value.sessionId || !found.app) {
      if (found.app && isAlive(found.app)) process.kill(found.app, 'SIGTERM')
      driver.kill()
      throw new WebDriverError(`no session: ${JSON.stringify(response?.value ?? 'timed out')}`)
    }
    return new AppSession(driver, base, response.value.sessionId, found.app)
  }

  /** Runs script in the page (a returned promise is awaited) and answers its value. */
  async execute<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    const response = await request(this.base, 'POST', `/session/${this.id}/execute/sync`, { script, args })
    if (response.status !== 200) throw new WebDriverError(JSON.stringify(response.value))
    return response.value as T
  }

  /** Invokes a native command through the page's host object: {ok, value} or {ok: false, error}. */
  invoke(command: string, args: unknown = {}, raw?: { bytes: number[]; headers: Record<string, string> }) {
    return this.execute<{ ok: boolean; value?: unknown; error?: string }>(
      `const [command, args, raw] = arguments;
       const body = raw ? new Uint8Array(raw.bytes) : args;
       return window.__vorlaneHost.invoke(command, body, raw ? { headers: raw.headers } : undefined)
         .then((value) => ({ ok: true, value: value === undefined ? null : value }), (error) => ({ ok: false, error: String(error) }));`,
      command,
      args,
      raw ?? null,
    )
  }

  /**
   * Chooses files for a file input as WebDriver does: WebKit never shows its file
   * chooser to an automated view and hands the input these paths instead.
   */
  async chooseFiles(selector: string, paths: string[]): Promise<void> {
    const found = await request(this.base, 'POST', `/session/${this.id}/element`, { using: 'css selector', value: selector })
    if (found.status !== 200) throw new WebDriverError(JSON.stringify(found.value))
    const element = Object.values(found.value as Record<string, string>)[0]
    const sent = await request(this.base, 'POST', `/session/${this.id}/element/${element}/value`, { text: paths.join('\n') })
    if (sent.status !== 200) throw new WebDriverError(JSON.stringify(sent.value))
  }

  text(selector: string): Promise<string | null> {
    return this.execute<string | null>('const el = document.querySelector(arguments[0]); return el ? el.textContent : null;', selector)
  }

  async waitForText(selector: string, expected: string, timeoutMs = 30_000): Promise<void> {
    let last: string | null = null
    await waitUntil(async () => {
      last = await this.text(selector)
      return last === expected || undefined
    }, `${selector} to read "${expected}" (last: ${last})`, timeoutMs, 100)
  }

  /** Waits until the editor shell is shown and listens for the host's events. */
  async waitForShell(timeoutMs = 60_000): Promise<void> {
    await waitUntil(
      () => this.execute<boolean>('return document.querySelector("[data-shell-ready=true]") !== null').then((ready) => ready || undefined),
      'the editor shell',
      timeoutMs,
      100,
    )
  }

  async windowRect(): Promise<{ x: number; y: number; width: number; height: number }> {
    return (await request(this.base, 'GET', `/session/${this.id}/window/rect`)).value as never
  }

  async setWindowRect(rect: { width: number; height: number }) {
    return (await request(this.base, 'POST', `/session/${this.id}/window/rect`, rect)).value
  }

  /**
   * Presses a key with modifiers held, as real key events through the window:
   * WebDriver key values, e.g. "\uE00D" (Space), modifiers "\uE009" (Control), "\uE008" (Shift).
   */
  async pressKey(key: string, modifiers: string[] = []): Promise<void> {
    const down = [...modifiers, key].map((value) => ({ type: 'keyDown', value }))
    const up = [key, ...modifiers.slice().reverse()].map((value) => ({ type: 'keyUp', value }))
    const response = await request(this.base, 'POST', `/session/${this.id}/actions`, {
      actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }],
    })
    if (response.status !== 200) throw new WebDriverError(JSON.stringify(response.value))
    await request(this.base, 'DELETE', `/session/${this.id}/actions`)
  }

  /** Ends the session (the app closes its window and exits) and stops the driver; once is enough. */
  async close(): Promise<void> {
    if (this.closed) return
    this.closed = true
    try {
      await request(this.base, 'DELETE', `/session/${this.id}`)
      await waitUntil(() => !isAlive(this.appPid) || undefined, 'the app to exit', 15_000)
    } finally {
      this.driver.kill()
    }
  }
}

async function request(base: string, method: string, path: string, body?: unknown, timeoutMs = 60_000): Promise<{ status: number; value: any }> {
  const response = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  })
  const { value } = (await response.json()) as { value: any }
  return { status: response.status, value }
}

// ---- X11 ---------------------------------------------------------------------------

/** The app's top-level window by its title: id and size. */
export interface WindowGeometry {
  id: string
  width: number
  height: number
  x: number
  y: number
}

/** The app's top-level window by its title: id, size and position on the screen. */
export async function findWindow(title: string): Promise<WindowGeometry> {
  return waitUntil(async () => {
    const { stdout } = await run('xwininfo', ['-root', '-tree'])
    const line = stdout.split('\n').find((l) => l.includes(`"${title}": (`))
    const match = line?.match(/^\s*(0x[0-9a-f]+) .* (\d+)x(\d+)\+(-?\d+)\+(-?\d+)/)
    if (!match) return undefined
    const [, id, width, height, x, y] = match
    return { id, width: Number(width), height: Number(height), x: Number(x), y: Number(y) }
  }, `the window "${title}"`)
}

/** Presses the primary button at one screen point, drags to another and releases. */
export async function dragPointer(from: [number, number], to: [number, number]): Promise<void> {
  const step = (x: number, y: number) => ['mousemove', String(x), String(y), 'sleep', '0.2']
  const middle: [number, number] = [Math.round((from[0] + to[0]) / 2), Math.round((from[1] + to[1]) / 2)]
  await run('xdotool', [...step(...from), 'mousedown', '1', 'sleep', '0.3', ...step(...middle), ...step(...to), 'mouseup', '1', 'sleep', '0.3'])
}

/** A mono 16-bit WAV of a 440 Hz tone at 8 kHz: `seconds` long, peaking at `amplitude` (of 32767). */
export function toneWav(seconds: number, amplitude: number): Buffer {
  const rate = 8000
  const samples = Math.round(seconds * rate)
  const wav = Buffer.alloc(44 + samples * 2)
  wav.write('RIFF', 0)
  wav.writeUInt32LE(36 + samples * 2, 4)
  wav.write('WAVEfmt ', 8)
  wav.writeUInt32LE(16, 16)
  wav.writeUInt16LE(1, 20)
  wav.writeUInt16LE(1, 22)
  wav.writeUInt32LE(rate, 24)
  wav.writeUInt32LE(rate * 2, 28)
  wav.writeUInt16LE(2, 32)
  wav.writeUInt16LE(16, 34)
  wav.write('data', 36)
  wav.writeUInt32LE(samples * 2, 40)
  for (let i = 0; i < samples; i++) wav.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * amplitude), 44 + i * 2)
  return wav
}

/**
 * Keeps a hard link of every frame the app writes into an export's scratch
 * folder under `tmp` (folders made since `since`), so that the frames outlive
 * the export; answers the function that stops watching.
 */
export function keepFrames(tmp: string, keep: string, since: number): () => void {
  mkdirSync(keep, { recursive: true })
  const kept = new Set<string>()
  const timer = setInterval(() => {
    for (const dir of scratchFolders(tmp)) {
      try {
        if (statSync(join(tmp, dir)).birthtimeMs < since - 1000) continue
      } catch {
        continue
      }
      let files: string[]
      try {
        files = readdirSync(join(tmp, dir))
      } catch {
        continue
      }
      for (const file of files) {
        if (!file.startsWith('frame_') || kept.has(file)) continue
        try {
          linkSync(join(tmp, dir, file), join(keep, file))
          kept.add(file)
        } catch {
          // removed meanwhile
        }
      }
    }
  }, 5)
  return () => clearInterval(timer)
}

/** The export scratch folders (".tmp" and six letters or digits) in `tmp`. */
export function scratchFolders(tmp: string): string[] {
  return readdirSync(tmp).filter((name) => /^\.tmp[A-Za-z0-9]{6}$/.test(name))
}

export function binaryExists(): boolean {
  return existsSync(binary)
}

/** Answers the GTK file dialog titled `title` with a path typed into it, as a user would. */
export async function answerFileDialog(title: string, path: string, typeDelayMs = 20): Promise<void> {
  const dialog = await findWindow(title)
  await run('xdotool', ['windowfocus', '--sync', String(Number(dialog.id)), 'key', 'ctrl+a', 'type', '--delay', String(typeDelayMs), path])
  await run('xdotool', ['key', 'Return'])
}

// ---- A test file's apps -------------------------------------------------------------

export const BRIDGE_URL = 'ws://127.0.0.1:9847'

export interface AppFixture {
  /** Starts the app; it is closed after the test unless the test closed it. */
  launch(profile: Profile, options?: LaunchOptions): Promise<AppSession>
  /** Opens a client on the agent bridge once it accepts connections; it is closed after the test. */
  connectBridge(timeoutMs?: number, stepMs?: number): Promise<WebSocket>
}

/**
 * Registers a test file's set-up and teardown around the real app: the binary
 * must exist (and `outDir`, for pictures, is made) before the first test; bridge
 * clients and then apps started in a test are closed after it; every profile's
 * folders go at the end.
 */
export function useAppFixture(setup: { outDir?: string } = {}): AppFixture {
  const sessions: AppSession[] = []
  const sockets: WebSocket[] = []

  beforeAll(() => {
    if (!binaryExists()) throw new Error(`no binary at ${binary}; build it first or set VORLANE_BINARY`)
    if (setup.outDir) mkdirSync(setup.outDir, { recursive: true })
  })

  afterEach(async () => {
    for (const socket of sockets.splice(0)) socket.close()
    for (const session of sessions.splice(0)) await session.close()
  })

  afterAll(removeProfiles)

  return {
    async launch(profile, options) {
      const session = await AppSession.launch(profile, options)
      sessions.push(session)
      return session
    },
    async connectBridge(timeoutMs = 30_000, stepMs = 50) {
      const socket = await waitUntil(
        () =>
          new Promise<WebSocket | undefined>((done) => {
            const candidate = new WebSocket(BRIDGE_URL)
            candidate.once('open', () => done(candidate))
            candidate.once('error', () => done(undefined))
          }),
        'the bridge to accept a connection',
        timeoutMs,
        stepMs,
      )
      sockets.push(socket)
      return socket
    },
  }
}

// ---- The editor's flows ---------------------------------------------------------------

/** Clicks the page element that a script expression finds. */
export const clickIn = (app: AppSession, script: string) => app.execute(`${script}.click(); return null`)

/** The document the page last pushed to the agent bridge. */
export async function documentOf(agent: WebSocket): Promise<any> {
  return new Promise((done) => {
    const onMessage = (data: unknown) => {
      const message = JSON.parse(String(data))
      if (message.type !== 'document') return
      agent.off('message', onMessage)
      done(message.document)
    }
    agent.on('message', onMessage)
    agent.send(JSON.stringify({ type: 'get_document' }))
  })
}

/** Starts the app with a project named on the command line and waits until it is open. */
export async function openProject(apps: AppFixture, profile: Profile, project: string, options: Omit<LaunchOptions, 'args'> = {}): Promise<AppSession> {
  const app = await apps.launch(profile, { ...options, args: [project] })
  await app.waitForShell()
  await app.waitForText('[data-testid=status-line]', `Opened ${project.split('/').pop()!.replace(/\.vln$/, '')}`)
  return app
}

/** Exports the open project through the export dialog at a resolution (its label) and the real save dialog. */
export async function startExport(app: AppSession, resolutionLabel: string, target: string, codecLabel?: 'H.264' | 'VP9'): Promise<void> {
  // The title bar's Export (its glyph and its word).
  await clickIn(app, `[...document.querySelectorAll('button')].find((el) => el.textContent.trim().endsWith('Export'))`)
  await waitUntil(() => app.execute<boolean>('return document.querySelector(".export-dialog") !== null').then((open) => open || undefined), 'the export dialog')
  for (const label of codecLabel ? [resolutionLabel, codecLabel] : [resolutionLabel]) {
    await clickIn(app, `[...document.querySelectorAll('.export-dialog .radio-label')].find((el) => el.textContent.startsWith(${JSON.stringify(label)}))`)
  }
  await clickIn(app, `document.querySelector('.export-dialog .dialog-button-primary')`)
  await answerFileDialog('Export Video', target, 15)
}
