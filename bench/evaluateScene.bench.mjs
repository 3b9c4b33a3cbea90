// Benchmark of evaluateScene: 500 animated elements (with nested groups and
// frames) at 600 successive times, in Node and in Chromium. Prints figures only.
// Run with `npm run bench:eval`.
import { mkdtemp, rm, writeFile, readFile } from 'node:fs/promises'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { pathToFileURL } from 'node:url'
import { build } from 'vite'
import { chromium } from 'playwright-core'

const repoRoot = resolve(import.meta.dirname, '..')

function print(where, figures) {
  console.log(
    `${where.padEnd(9)} ${figures.microsecondsPerEvaluation.toFixed(1).padStart(8)} µs per evaluation (best ${figures.bestMicrosecondsPerEvaluation.toFixed(1)}), ` +
      `${figures.microsecondsPerElement.toFixed(3)} µs per element; ${figures.elements} elements, ` +
      `${figures.nodesPerEvaluation.toFixed(0)} active nodes on average, ${figures.evaluations} times`,
  )
}

async function bundleWorkload(outDir) {
  // No project config: the page's plugins (React, Tailwind) have no part in this.
  await build({
    configFile: false,
    logLevel: 'warn',
    root: repoRoot,
    build: {
      outDir,
      emptyOutDir: true,
      minify: true,
      lib: { entry: join(repoRoot, 'bench/evaluateScene.workload.ts'), formats: ['es'], fileName: () => 'workload.js' },
    },
  })
  return join(outDir, 'workload.js')
}

async function runInChromium(dir) {
  await writeFile(
    join(dir, 'index.html'),
    `<!doctype html><meta charset="utf-8"><script type="module">
import { runEvaluateSceneBenchmark } from './workload.js'
window.benchFigures = runEvaluateSceneBenchmark()
</script>`,
  )
  const server = createServer(async (request, response) => {
    const name = request.url === '/' ? 'index.html' : request.url.slice(1)
    if (!['index.html', 'workload.js'].includes(name)) return void response.writeHead(404).end()
    response.writeHead(200, { 'Content-Type': name.endsWith('.js') ? 'text/javascript' : 'text/html' })
    response.end(await readFile(join(dir, name)))
  })
  await new Promise((done) => server.listen(0, '127.0.0.1', done))
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  })
  try {
    const page = await browser.newPage()
    const errors = []
    page.on('pageerror', (error) => errors.push(error))
    await page.goto(`http://127.0.0.1:${server.address().port}/`)
    await page.waitForFunction(() => window.benchFigures !== undefined || null, undefined, { timeout: 120_000 }).catch((error) => {
      throw errors[0] ?? error
    })
    return await page.evaluate(() => window.benchFigures)
  } finally {
    await browser.close()
    server.close()
  }
}

const dir = await mkdtemp(join(tmpdir(), 'vorlane-bench-'))
try {
  const workload = await bundleWorkload(dir)
  const { runEvaluateSceneBenchmark } = await import(pathToFileURL(workload).href)
  print('Node', runEvaluateSceneBenchmark())
  print('Chromium', await runInChromium(dir))
} finally {
  await rm(dir, { recursive: true, force: true })
}
