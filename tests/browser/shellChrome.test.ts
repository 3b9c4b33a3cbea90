// The editor's chrome in Chromium over the fake desktop host: which of the open
// menus, popovers and dialogs one Escape closes, what a dialog covers, how the
// menus write their colours and key hints, the title's edited mark and the
// scene strip's active scene.
import { describe, expect, it } from 'vitest'
import type { Locator, Page } from 'playwright-core'
import { useCheckedPage, usePageFixture } from './harness'
import type { FakeHost } from '../../web/host/fakeHost'

const openPage = useCheckedPage(usePageFixture('testing/shell.html'))
const DAY_MS = 86_400_000

async function openShell(): Promise<Page> {
  // One recent entry from yesterday, so the Open menu shows its heading, a date and "Clear History".
  const page = await openPage('testing/shell.html', (p) =>
    p.addInitScript((lastOpenedAt) => {
      localStorage.setItem('vorlane.recentProjects', JSON.stringify([{ path: '/home/u/Demo.vln', name: 'Demo', lastOpenedAt }]))
    }, new Date(Date.now() - DAY_MS - 3_600_000).toISOString()),
  )
  await page.locator('[data-shell-ready=true]').waitFor()
  return page
}

const selectedRows = (p: Page) => p.locator('[data-testid=layer-tree] [aria-selected=true]').count()
const addMenu = (p: Page) => p.locator('[role=menu]').filter({ hasText: 'Import Asset' })
const newProjectDialog = (p: Page) => p.getByRole('dialog').filter({ hasText: 'Canvas Size' })

/** Selects the scene's first layer row and returns the page. */
async function selectFirstRow(p: Page): Promise<void> {
  await p.locator('[data-testid=layer-tree] [role=treeitem]').first().click()
  expect(await selectedRows(p)).toBe(1)
}

describe('Escape', () => {
  it.each([
    ['the layers panel add menu', (p: Page) => p.getByRole('button', { name: 'Add element' }).click(), addMenu],
    ['the colour picker', (p: Page) => p.locator('[data-section="Fill"]').getByLabel('Open color picker').click(), (p: Page) => p.getByTestId('color-picker')],
    ['the Open menu', (p: Page) => p.getByRole('button', { name: 'Open', exact: true }).click(), (p: Page) => p.getByTestId('recent-projects-menu')],
    ['the New Project dialog', (p: Page) => p.getByRole('button', { name: 'New Project', exact: true }).click(), newProjectDialog],
    ['the presentation', (p: Page) => p.getByRole('button', { name: 'Present', exact: true }).click(), (p: Page) => p.locator('.presentation-mode')],
    ['the layers context menu', (p: Page) => p.locator('[data-testid=layer-tree] [role=treeitem]').first().click({ button: 'right' }), (p: Page) => p.getByTestId('layer-menu')],
    ['the Add Effect menu', (p: Page) => p.getByRole('button', { name: 'Add Effect' }).click(), (p: Page) => p.locator('[role=menu]').filter({ hasText: 'Drop Shadow' })],
    ['the add-animation menu', (p: Page) => p.getByRole('button', { name: 'Add animation' }).click(), (p: Page) => p.getByTestId('add-animation-menu')],
    [
      'the font picker',
      async (p: Page) => {
        await p.locator('[data-testid=layer-tree] [role=treeitem]', { hasText: 'Headline' }).click()
        await p.getByLabel('Font family').click()
      },
      (p: Page) => p.getByTestId('font-picker'),
    ],
    [
      'the marker form, with the focus out of its field',
      async (p: Page) => {
        await p.getByRole('button', { name: 'Global', exact: true }).click()
        await p.getByRole('button', { name: '+ Marker' }).click()
        await p.getByTestId('marker-form').getByText('Time:').click()
      },
      (p: Page) => p.getByTestId('marker-form'),
    ],
  ] as const)('closes %s and leaves the selection, which the next Escape clears', async (_name, open, shown) => {
    const p = await openShell()
    await selectFirstRow(p)
    await open(p)
    await shown(p).waitFor()
    await p.keyboard.press('Escape')
    await expect.poll(() => shown(p).count()).toBe(0)
    expect(await selectedRows(p)).toBe(1)
    await p.keyboard.press('Escape')
    await expect.poll(() => selectedRows(p)).toBe(0)
  })

  it('closes the newest of several open things first', async () => {
    const p = await openShell()
    await selectFirstRow(p)
    await p.getByRole('button', { name: 'Add element' }).click()
    await addMenu(p).waitFor()
    // The keyboard opens the dialog while the menu stays open underneath.
    await p.keyboard.press('Control+n')
    await newProjectDialog(p).waitFor()
    await p.keyboard.press('Escape')
    await expect.poll(() => newProjectDialog(p).count()).toBe(0)
    expect(await addMenu(p).count()).toBe(1)
    await p.keyboard.press('Escape')
    await expect.poll(() => addMenu(p).count()).toBe(0)
    expect(await selectedRows(p)).toBe(1)
  })
})

describe('dialogs', () => {
  it('cover the status line and the title bar', async () => {
    const p = await openShell()
    await p.getByRole('button', { name: 'New Project', exact: true }).click()
    await newProjectDialog(p).waitFor()
    // The status pill lets pointers through; make it hit-testable to see what is on top.
    const covered = await p.evaluate(() => {
      const status = document.querySelector<HTMLElement>('[data-testid=status-line]')!
      status.style.pointerEvents = 'auto'
      const onTop = (element: Element) => {
        const box = element.getBoundingClientRect()
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)
        return !!hit?.closest('[data-testid=modal-overlay]')
      }
      return { status: onTop(status), save: onTop(document.querySelector('button[title="Save"]')!) }
    })
    expect(covered).toEqual({ status: true, save: true })
  })
})

describe('status line', () => {
  type Box = { x: number; y: number; width: number; height: number }
  const overlaps = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height

  it.each([
    ['the inspector open', []],
    ['the inspector closed', ['inspector']],
    ['the timeline collapsed', ['timeline']],
    ['every panel closed', ['inspector', 'layers', 'timeline']],
  ] as const)('keeps a long message clear of the zoom control and the panels with %s, cut, in full on hover', async (_name, closed) => {
    const p = await openShell()
    if (closed.includes('inspector' as never)) await p.getByTestId('inspector-panel').getByRole('button', { name: 'Close' }).click()
    if (closed.includes('layers' as never)) await p.getByTestId('layers-panel').getByRole('button', { name: 'Close' }).click()
    if (closed.includes('timeline' as never)) await p.getByRole('button', { name: 'Collapse timeline' }).click()
    const type = 'a-command-name-that-goes-on-'.repeat(8)
    await p.evaluate((name) => window.fakeHost.emit('mcp:command', { type: name }), type)
    const status = p.getByTestId('status-line')
    await expect.poll(() => status.getAttribute('title')).toMatch(/^MCP command rejected: /)
    expect(await status.innerText()).toBe(await status.getAttribute('title'))
    expect(await status.evaluate((node) => node.scrollWidth > node.clientWidth && getComputedStyle(node).textOverflow === 'ellipsis')).toBe(true)
    // Once the panels have finished sliding.
    await p.waitForTimeout(300)
    const line = (await status.boundingBox())!
    expect(line.x >= 0 && line.x + line.width <= 1400).toBe(true)
    for (const neighbour of ['zoom-control', 'timeline-pill', 'layers-panel', 'inspector-panel']) {
      const other = p.getByTestId(neighbour)
      if ((await other.count()) === 0) continue
      expect([neighbour, overlaps(line, (await other.boundingBox())!)]).toEqual([neighbour, false])
    }
  })
})

describe('menus', () => {
  it('draw the Open menu in one text colour and name the keys of this platform', async () => {
    const p = await openShell()
    await p.getByRole('button', { name: 'Open', exact: true }).click()
    const menu = p.getByTestId('recent-projects-menu')
    const colourOf = (node: Locator) => node.evaluate((element) => getComputedStyle(element).color)
    const byText = (text: string) => menu.getByText(text, { exact: true })
    const hint = menu.getByRole('menuitem').first().locator('span').last()
    expect(await hint.innerText()).toBe('Ctrl+O')
    const text = await colourOf(byText('Open Project...'))
    expect({
      hint: await colourOf(hint),
      heading: await colourOf(byText('Recent')),
      date: await colourOf(byText('Yesterday')),
      clear: await colourOf(byText('Clear History')),
    }).toEqual({ hint: text, heading: text, date: text, clear: text })
  })
})

describe('title bar and scene strip', () => {
  it('marks the title as edited after a change and highlights the active scene in the strip', async () => {
    const p = await openShell()
    const title = p.locator('[data-testid=project-name]').locator('..')
    expect(await title.textContent()).toBe('Untitled Project')
    await p.getByRole('button', { name: 'Add Scene' }).click()
    await expect.poll(() => title.textContent()).toBe('Untitled Project — Edited')

    const strip = p.locator('[data-testid=scene-strip] [data-scene-id]')
    const backgrounds = () => strip.evaluateAll((buttons) => buttons.map((button) => getComputedStyle(button).backgroundColor))
    const accent = await p.evaluate(() => {
      const probe = document.createElement('div')
      probe.className = 'bg-accent'
      document.body.append(probe)
      const colour = getComputedStyle(probe).backgroundColor
      probe.remove()
      return colour
    })
    const clear = 'rgba(0, 0, 0, 0)'
    expect(await backgrounds()).toEqual([clear, accent])
    await strip.first().click()
    await expect.poll(backgrounds).toEqual([accent, clear])
  })

  it('cuts a long project name with an ellipsis before it reaches a button, centred, whole on hover', async () => {
    const p = await openShell()
    const name = Array.from({ length: 12 }, (_, i) => `Chapter ${i + 1}`).join(' and ')
    await p.getByRole('button', { name: 'New Project', exact: true }).click()
    await p.getByTestId('project-name-field').fill(name)
    await p.getByRole('button', { name: 'Create Project' }).click()
    const shown = p.getByTestId('project-name')
    await expect.poll(() => shown.textContent()).toBe(name)
    await p.getByRole('button', { name: 'Add Scene' }).click()
    await expect.poll(() => p.getByTestId('edited-mark').count()).toBe(1)
    expect(await shown.evaluate((node) => node.scrollWidth > node.clientWidth && getComputedStyle(node).textOverflow === 'ellipsis')).toBe(true)
    const title = p.getByTestId('project-title')
    expect(await title.getAttribute('title')).toBe(name)
    const titleBox = (await title.boundingBox())!
    expect(Math.abs(titleBox.x + titleBox.width / 2 - p.viewportSize()!.width / 2)).toBeLessThan(1)
    for (const label of ['Save', 'New Project', 'Export', 'Present', 'Settings']) {
      const button = p.getByTestId('title-bar').getByRole('button', { name: label })
      const buttonBox = (await button.boundingBox())!
      expect(buttonBox.x + buttonBox.width <= titleBox.x || buttonBox.x >= titleBox.x + titleBox.width, label).toBe(true)
      // A press on the button reaches it, not the title's window-drag region.
      expect(
        await button.evaluate((node) => {
          const { left, top, width, height } = node.getBoundingClientRect()
          return node.contains(document.elementFromPoint(left + width / 2, top + height / 2))
        }),
        label,
      ).toBe(true)
    }
  })
})

describe('render queue panel', () => {
  /** The shell with FFmpeg found and a scratch folder that cannot be made: an export's job runs, then fails. */
  async function openShellWithExport(): Promise<Page> {
    const p = await openPage('testing/shell.html', (page) =>
      page.addInitScript(() => {
        let host: FakeHost | undefined
        Object.defineProperty(window, 'fakeHost', {
          configurable: true,
          get: () => host,
          set: (value: FakeHost) => {
            host = value
            value.handle('check_ffmpeg', () => ({ available: true, version: '5.1', path: '/usr/bin/ffmpeg' }))
            value.handle('create_temp_dir', () => Promise.reject('no room left'))
          },
        })
      }),
    )
    await p.locator('[data-shell-ready=true]').waitFor()
    return p
  }

  const covered = (target: Locator) =>
    target.evaluate((node) => {
      const { left, top, width, height } = node.getBoundingClientRect()
      return !node.contains(document.elementFromPoint(left + width / 2, top + height / 2))
    })

  it('covers no control while a job runs, and folds to its header a few seconds after the last job ends', async () => {
    const p = await openShellWithExport()
    await p.getByRole('button', { name: 'Global', exact: true }).click()
    await p.evaluate(() => window.fakeDesktop.dialogAnswers.push('/home/u/demo.mp4'))
    await p.getByTestId('title-bar').getByRole('button', { name: 'Export' }).click()
    await p.getByRole('dialog').getByRole('button', { name: 'Export', exact: true }).click()
    const panel = p.locator('.render-panel')
    await panel.waitFor()
    for (const control of [
      p.getByRole('button', { name: '+ Marker' }),
      p.getByTestId('global-track'),
      p.getByTestId('status-line'),
      p.getByTestId('inspector-panel'),
      p.getByTestId('stage-area').getByRole('button', { name: 'Zoom in' }),
    ]) {
      expect(await covered(control)).toBe(false)
    }
    const panelBox = (await panel.boundingBox())!
    const timelineTop = (await p.getByTestId('timeline').boundingBox())!.y
    expect(panelBox.y + panelBox.height).toBeLessThanOrEqual(timelineTop)
    await expect.poll(() => p.locator('.render-job.failed').count(), { timeout: 30_000 }).toBe(1)
    await expect.poll(() => p.locator('.render-job').count(), { timeout: 15_000 }).toBe(0)
    await p.getByRole('button', { name: 'Show render queue' }).click()
    expect(await p.locator('.render-job-error').textContent()).toContain('no room left')
  })
})
