import { expect, it } from 'vitest'
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { usePageFixture } from './harness'

const fixture = usePageFixture('index.html')

it('builds exactly one page, one script module and one style sheet', () => {
  // Style sheet first, script second, whatever their content hashes are.
  const assets = readdirSync(join(fixture.outDir, 'assets')).sort((a, b) => Number(b.endsWith('.css')) - Number(a.endsWith('.css')))
  expect(assets).toHaveLength(2)
  expect(assets[0]).toMatch(/^index-[\w-]+\.css$/)
  expect(assets[1]).toMatch(/^index-[\w-]+\.js$/)
  const html = readFileSync(join(fixture.outDir, 'index.html'), 'utf8')
  expect(html).toContain('<title>Vorlane Editor</title>')
  expect(html).toContain(`<script type="module" crossorigin src="./assets/${assets[1]}"></script>`)
  expect(html).toContain(`<link rel="stylesheet" crossorigin href="./assets/${assets[0]}">`)
  expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/)
})

it('mounts the editor shell on the root element', async () => {
  const page = await fixture.browser.newPage()
  const errors: string[] = []
  page.on('pageerror', (error) => errors.push(error.message))
  await page.goto(`${fixture.url}/index.html`)
  await page.locator('#root [data-testid=editor-shell][data-shell-ready=true]').waitFor()
  expect(await page.getByTestId('project-name').innerText()).toBe('Untitled Project')
  expect(await page.getByTestId('status-line').innerText()).toBe('Ready')
  expect(errors).toEqual([])
  await page.close()
})
