// Shared by the browser tests: build a page entry with the project's Vite config,
// serve a folder on a loopback port, and drive Debian's Chromium with playwright-core.
import { createServer, type Server } from 'node:http'
import { mkdtempSync, rmSync } from 'node:fs'
import { readFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { extname, join, normalize, resolve } from 'node:path'
import type { AddressInfo } from 'node:net'
import { chromium, type Browser, type Page } from 'playwright-core'
import { build } from 'vite'
import { afterAll, afterEach, beforeAll, expect } from 'vitest'

export const repoRoot = resolve(import.meta.dirname, '../..')

const mimeTypes: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
}

/**
 * Builds an HTML entry (a path relative to web/, e.g. "index.html" or a test-only
 * entry under web/testing) into outDir with the shipped build settings.
 */
export async function buildPage(entry: string, outDir: string): Promise<string> {
  // Vitest sets NODE_ENV=test, which would make the JSX transform and React pick
  // their development builds; build what ships instead.
  const nodeEnv = process.env.NODE_ENV
  process.env.NODE_ENV = 'production'
  try {
    await buildShipped(entry, outDir)
  } finally {
    process.env.NODE_ENV = nodeEnv
  }
  return outDir
}

async function buildShipped(entry: string, outDir: string): Promise<void> {
  await build({
    configFile: join(repoRoot, 'vite.config.ts'),
    mode: 'production',
    logLevel: 'warn',
    root: join(repoRoot, 'web'),
    build: {
      outDir,
      emptyOutDir: true,
      rolldownOptions: { input: resolve(repoRoot, 'web', entry) },
    },
  })
}

export interface StaticServer {
  url: string
  close(): Promise<void>
}

/** Serves a folder on 127.0.0.1 at a free port. */
export async function serveFolder(folder: string): Promise<StaticServer> {
  const root = resolve(folder)
  const server: Server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname)
    const file = normalize(join(root, path === '/' ? 'index.html' : path))
    if (!file.startsWith(root)) {
      response.writeHead(403).end()
      return
    }
    try {
      const body = await readFile(file)
      response.writeHead(200, { 'Content-Type': mimeTypes[extname(file)] ?? 'application/octet-stream' })
      response.end(body)
    } catch {
      response.writeHead(404).end()
    }
  })
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
  const { port } = server.address() as AddressInfo
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  }
}

/** Launches Debian's Chromium headless with the flags this machine needs. */
export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  })
}

export interface PageFixture {
  readonly browser: Browser
  /** The origin serving the built page. */
  readonly url: string
  /** The folder the page was built into. */
  readonly outDir: string
}

/**
 * For one test file: builds the entry into a temporary folder, serves it and
 * launches Chromium before the tests, and takes all of it down afterwards.
 */
export function usePageFixture(entry: string): PageFixture {
  const state: { browser?: Browser; server?: StaticServer; outDir?: string } = {}
  beforeAll(async () => {
    state.outDir = await buildPage(entry, mkdtempSync(join(tmpdir(), 'vorlane-page-')))
    state.server = await serveFolder(state.outDir)
    state.browser = await launchChromium()
  })
  afterAll(async () => {
    await state.browser?.close()
    await state.server?.close()
    if (state.outDir) rmSync(state.outDir, { recursive: true, force: true })
  })
  return {
    get browser() {
      return state.browser!
    },
    get url() {
      return state.server!.url
    },
    get outDir() {
      return state.outDir!
    },
  }
}

/**
 * One page at a time for the tests of a file: opens it at a path of the
 * fixture with a 1400 x 900 window (running `init` before the page's own
 * scripts), closes it after each test, and fails the test when the page threw.
 */
export function useCheckedPage(fixture: PageFixture): (path: string, init?: (page: Page) => Promise<unknown>) => Promise<Page> {
  let page: Page | undefined
  const pageErrors: string[] = []
  afterEach(async () => {
    await page?.close()
    page = undefined
    expect(pageErrors.splice(0)).toEqual([])
  })
  return async (path, init) => {
    page = await fixture.browser.newPage({ viewport: { width: 1400, height: 900 } })
    page.on('pageerror', (error) => pageErrors.push(error.message))
    await init?.(page)
    await page.goto(`${fixture.url}/${path}`)
    return page
  }
}
