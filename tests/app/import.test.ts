// Media import in the real app: files chosen for the shell's file input reach
// the stage, the project is saved through the host's save dialog, and after a
// restart the contents come back from the web view's persistent asset store.
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { fnv1aHash } from '../../web/shell/import/contentHash'
import { svgToDataUrl } from '../../web/shell/import/svgMarkup'
import type { ImageElement, VideoDocument } from '../../web/model/types'
import { makeMedia } from '../browser/mediaFixtures'
import { AppSession, answerFileDialog, newProfile, repoRoot, run, sleep, useAppFixture, waitUntil } from './harness'

const outDir = join(repoRoot, 'tests/out')
const apps = useAppFixture({ outDir })
let media: Awaited<ReturnType<typeof makeMedia>>

beforeAll(async () => {
  media = await makeMedia(['card.png', 'clip.mp4'])
})

afterAll(async () => {
  await media?.remove()
})

/** What the stage shows of the imported picture and video: the start of each source. */
function stageMedia(app: AppSession) {
  return app.execute<{ image: string | null; imageWidth: number; video: string | null; videoWidth: number }>(`
    const image = document.querySelector('img.element-image-img');
    const video = document.querySelector('video.element-video');
    return { image: image && image.getAttribute('src').slice(0, 22), imageWidth: image ? image.naturalWidth : 0, video: video && video.getAttribute('src').slice(0, 22), videoWidth: video ? video.videoWidth : 0 };`)
}

async function waitForStageMedia(app: AppSession) {
  return waitUntil(async () => {
    const shown = await stageMedia(app)
    return shown.imageWidth > 0 && shown.videoWidth > 0 ? shown : undefined
  }, 'the picture and the video on the stage', 30_000, 200)
}

async function screenshot(app: AppSession, name: string) {
  await app.execute('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(null))))')
  await sleep(1000)
  await run('import', ['-window', 'root', join(outDir, name)])
}

describe('media import', () => {
  it('shows an imported PNG and video on the stage and again after a restart', async () => {
    const profile = await newProfile()
    const png = media.files['card.png']
    const mp4 = media.files['clip.mp4']
    const project = join(profile.root, 'Imported Media.vln')

    const first = await apps.launch(profile)
    await first.waitForShell()
    // A fresh profile has no media framework cache yet, and building it can take
    // the web view longer than the import waits for a video's size; a user meets
    // that once per installation, so start it before the import.
    await first.execute(`const [url] = arguments; return new Promise((done) => {
      const video = document.createElement('video');
      video.onloadedmetadata = video.onerror = () => done(null);
      video.preload = 'metadata';
      video.src = url;
    })`, `data:${mp4.mimeType};base64,${mp4.buffer.toString('base64')}`)
    await first.chooseFiles('[data-testid=media-file-input]', [png.path, mp4.path])
    expect(await waitForStageMedia(first)).toMatchObject({ image: 'data:image/png;base64,', video: 'data:video/mp4;base64,' })
    await screenshot(first, 'import-imported.png')

    // Save through the host's save dialog, as a user would.
    await first.execute('document.querySelector(\'[data-testid=title-bar] button[aria-label="Save"]\').click(); return null')
    await answerFileDialog('Save Project', project)
    await first.waitForText('[data-testid=status-line]', 'Saved to Imported Media')
    await first.close()

    // The file holds references only; the contents live in the asset store.
    const saved = JSON.parse(readFileSync(project, 'utf8')) as { document: VideoDocument }
    const hashes = [fnv1aHash(png.buffer), fnv1aHash(mp4.buffer)]
    expect(saved.document.assets.map((asset) => [asset.id, asset.kind, asset.source, asset.mimeType])).toEqual([
      [`asset_${hashes[0]}`, 'image', `asset://${hashes[0]}`, 'image/png'],
      [`asset_${hashes[1]}`, 'video', `asset://${hashes[1]}`, 'video/mp4'],
    ])
    const imported = saved.document.scenes[0].elements.filter((element) => element.type === 'image') as ImageElement[]
    // The natural sizes: the web view reported the video's metadata.
    expect(imported.map((element) => [element.name, element.transform.width, element.transform.height])).toEqual([
      ['card.png', 200, 120],
      ['clip.mp4', 64, 48],
    ])

    const second = await apps.launch(profile, { args: [project] })
    await second.waitForText('[data-testid=status-line]', 'Opened Imported Media')
    expect(await waitForStageMedia(second)).toMatchObject({ image: 'data:image/png;base64,', video: 'data:video/mp4;base64,' })
    await screenshot(second, 'import-after-restart.png')
    expect(existsSync(project)).toBe(true)
  })

  it('pastes SVG from the system clipboard with Ctrl+V as a picture and runs none of its script', async () => {
    const app = await apps.launch(await newProfile())
    await app.waitForShell()
    const markup =
      '<svg xmlns="http://www.w3.org/2000/svg" width="300" height="150" onload="window.__ran=1"><script>window.__ran=2</script>' +
      '<rect width="300" height="150" fill="#22aa44"/></svg>'
    expect(await app.invoke('plugin:clipboard-manager|write_text', { text: markup })).toEqual({ ok: true, value: null })
    await app.execute('document.activeElement && document.activeElement.blur(); return null')
    // The element clipboard is empty, so the key reaches the page's paste.
    await app.pressKey('v', ['\uE009'])
    const shown = await waitUntil(async () => {
      const state = await app.execute<{ src: string | null; width: number; ran: unknown }>(`
        const image = document.querySelector('img.element-image-img');
        return { src: image && image.getAttribute('src'), width: image ? image.naturalWidth : 0, ran: window.__ran ?? null };`)
      return state.width > 0 ? state : undefined
    }, 'the pasted picture', 30_000, 200)
    expect(shown).toEqual({ src: svgToDataUrl(markup), width: 300, ran: null })
    expect(await app.execute('return document.querySelectorAll("svg [onload], svg script").length')).toBe(0)
    await screenshot(app, 'import-pasted-svg.png')
  })
})
