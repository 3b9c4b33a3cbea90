import { it } from 'vitest'
import { beforeAll } from 'vitest'
import { build } from 'vite'
import { join, resolve } from 'node:path'
import { repoRoot, serveFolder, launchChromium } from './harness'
const fixture: any = {}
beforeAll(async () => {
  const outDir = '/tmp/lists-scratch/out'
  process.env.NODE_ENV = 'production'
  await build({ configFile: join(repoRoot, 'vite.config.ts'), mode: 'production', logLevel: 'warn', root: join(repoRoot, 'web'),
    build: { outDir, emptyOutDir: true, minify: false, rolldownOptions: { input: resolve(repoRoot, 'web', 'testing/extremes.html') } } })
  fixture.url = (await serveFolder(outDir)).url
  fixture.browser = await launchChromium()
}, 200_000)
it('profiles', async () => {
  const page = await fixture.browser.newPage({ viewport: { width: 1600, height: 1000 } })
  await page.addInitScript(() => { console.log = () => {} })
  await page.goto(`${fixture.url}/testing/extremes.html?omit=${process.env.OMIT ?? ''}`)
  await page.waitForFunction(() => (window as any).__extremes?.ready, undefined, { timeout: 120_000 })
  await page.evaluate(() => (window as any).__extremes.load('el-keyframes'))
  for (let i = 0; i < 4; i++) await page.evaluate(() => (window as any).__extremes.click('[data-testid=timeline] [aria-label="Zoom in"]'))
  const bar = page.locator('[data-testid=animation-bar]').first()
  const b = (await bar.boundingBox())!
  await page.mouse.click(b.x + 30, b.y + b.height / 2)
  await page.waitForTimeout(500)
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Profiler.enable')
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 })
  await cdp.send('Profiler.start')
  await cdp.send('Performance.enable')
  const m0 = (await cdp.send('Performance.getMetrics')).metrics
  const from = { x: b.x + 30, y: b.y + b.height / 2 }
  if (process.env.MODE === 'click') { await page.getByRole('button', { name: 'Deselect animation' }).click(); await page.waitForTimeout(300); await cdp.send('Profiler.start') }
  await page.mouse.move(from.x, from.y); await page.mouse.down()
  const t: number[] = []
  for (let s = 1; s <= (process.env.MODE === 'click' ? 0 : 6); s++) { const t0 = performance.now(); await page.mouse.move(from.x + s * 50, from.y); await page.evaluate(() => new Promise((d) => requestAnimationFrame(() => setTimeout(d, 0)))); t.push(performance.now() - t0) }
  await page.mouse.up()
  const m1 = (await cdp.send('Performance.getMetrics')).metrics
  for (const k of ['TaskDuration','ScriptDuration','LayoutDuration','RecalcStyleDuration','LayoutCount','RecalcStyleCount','Nodes']) { const a = m0.find((m: any) => m.name === k)!.value, b = m1.find((m: any) => m.name === k)!.value; console.log('metric', k, k.endsWith('Duration') ? ((b - a) * 1000).toFixed(0) + ' ms' : `${a} -> ${b}`) }
  const { profile } = await cdp.send('Profiler.stop')
  const self = new Map<string, number>()
  const byId = new Map(profile.nodes.map((n: any) => [n.id, n]))
  const dt = profile.timeDeltas
  const counts = new Map<number, number>()
  profile.samples.forEach((id: number, i: number) => counts.set(id, (counts.get(id) ?? 0) + (dt[i] ?? 0)))
  for (const [id, us] of counts) { const n: any = byId.get(id); const k = `${n.callFrame.functionName || '(anon)'} ${''}:${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`; self.set(k, (self.get(k) ?? 0) + us) }
  console.log('moves', t.map((x) => x.toFixed(0)).join(' '))
  console.log([...self].sort((a, b) => b[1] - a[1]).slice(0, 30).map(([k, us]) => `${(us / 1000).toFixed(1)} ms  ${k}`).join('\n'))
}, 300_000)
