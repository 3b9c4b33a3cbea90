// Export in the real app: a short project with an audio track exported through
// the dialog and the real save dialog, checked with ffprobe and, frame by
// frame, against the pictures the frame renderer wrote; the canvas facilities
// of WebKitGTK that the renderer relies on (and its blur fallback in the
// picture); and Cancel mid-way, which must end FFmpeg and leave nothing behind.
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import {
  childrenOf,
  clickIn,
  isAlive,
  keepFrames,
  newProfile,
  openProject,
  repoRoot,
  scratchFolders,
  sleep,
  startExport,
  toneWav,
  useAppFixture,
  waitUntil,
  type Profile,
} from './harness'

const outDir = join(repoRoot, 'tests/out')
const fixture = join(repoRoot, 'tests/fixtures/launch-demo.vln')
const apps = useAppFixture({ outDir })

const TONE_HASH = 'a0b1c2d3'

/** One second of a 440 Hz tone as a WAV data URL. */
const toneDataUrl = () => `data:audio/wav;base64,${toneWav(1, 8000).toString('base64')}`

/**
 * The fixture project shortened to `sceneMs` per scene, with a blurred square on
 * a flat background in the first scene and, when asked, an audio track.
 */
function writeProject(path: string, sceneMs: number, withAudio: boolean) {
  const project = JSON.parse(readFileSync(fixture, 'utf8'))
  const document = project.document
  document.name = 'Export Check'
  for (const scene of document.scenes) {
    scene.durationMs = sceneMs
    for (const element of scene.elements) element.timing = { startMs: 0, durationMs: sceneMs }
  }
  document.scenes[0].background = { color: '#000000' }
  document.scenes[0].elements = [
    {
      id: 'el_blurred',
      name: 'Blurred',
      type: 'shape',
      shape: 'rect',
      fill: '#ffffff',
      stroke: null,
      strokeWidth: 0,
      cornerRadius: 0,
      transform: { x: 440, y: 160, width: 400, height: 400, rotation: 0 },
      timing: { startMs: 0, durationMs: sceneMs },
      animations: [],
      effects: [{ id: 'effect_blur', type: 'blur', enabled: true, amount: 12 }],
      visible: true,
    },
  ]
  if (withAudio) {
    document.assets = [
      { id: 'asset_tone', name: 'tone.wav', kind: 'audio', source: `asset://${TONE_HASH}`, hash: TONE_HASH, mimeType: 'audio/wav', size: 16044 },
    ]
    document.globalTimeline.audioTracks = [
      { id: 'audio_tone', name: 'Tone', assetId: 'asset_tone', startTimeMs: 250, trimStartMs: 0, trimEndMs: 0, volume: 1, muted: false, fadeInMs: 0, fadeOutMs: 0 },
    ]
  }
  writeFileSync(path, JSON.stringify(project, null, 2))
}

function probe(path: string) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-show_format', '-of', 'json', path], { encoding: 'utf8' })
  return JSON.parse(out) as { streams: Record<string, string | number>[]; format: { duration: string } }
}

/**
 * A profile whose app makes its scratch folders in a temporary directory of its
 * own (which is then the one the app's file scope grants: projects go there too).
 */
async function profileWithTmp(): Promise<{ profile: Profile; tmp: string }> {
  const profile = await newProfile()
  const tmp = join(profile.root, 'tmp')
  mkdirSync(tmp)
  profile.env.TMPDIR = tmp
  return { profile, tmp }
}

/** One frame as raw RGB bytes: frame `index` of a video, or a picture file (raw YUV 4:2:0 frames given their size). */
function rgb(path: string, index?: number, rawSize?: string): Buffer {
  const select = index === undefined ? [] : ['-vf', `select=eq(n\\,${index})`, '-vsync', '0']
  const raw = rawSize ? ['-f', 'rawvideo', '-pix_fmt', 'yuv420p', '-video_size', rawSize] : []
  return execFileSync('ffmpeg', ['-v', 'error', ...raw, '-i', path, ...select, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'])
}

function meanDifference(a: Buffer, b: Buffer): number {
  expect(a.length).toBe(b.length)
  let total = 0
  for (let i = 0; i < a.length; i++) total += Math.abs(a[i] - b[i])
  return total / a.length
}

// The page's packed frames, unpacked here as the native feeder unpacks them.
const lz4 = createRequire(import.meta.url)('lz4js') as { decompress(bytes: Uint8Array): Uint8Array }

describe('export in the desktop app', () => {
  it('exports the open project with its audio through the dialogs, and ffprobe reads it back', async () => {
    const { profile, tmp } = await profileWithTmp()
    const project = join(tmp, 'export-check.vln')
    writeProject(project, 1000, true)

    // The audio's content lives in the page's asset store, as after an import.
    const first = await apps.launch(profile)
    await first.waitForShell()
    await first.execute(
      `const [key, payload] = arguments;
       return new Promise((done, fail) => {
         const open = indexedDB.open('vorlane-assets', 1);
         open.onupgradeneeded = () => open.result.createObjectStore('assets');
         open.onerror = () => fail(open.error);
         open.onsuccess = () => {
           const tx = open.result.transaction('assets', 'readwrite');
           tx.objectStore('assets').put(payload, key);
           tx.oncomplete = () => { open.result.close(); done(null) };
           tx.onerror = () => fail(tx.error);
         };
       });`,
      `asset:${TONE_HASH}`,
      toneDataUrl(),
    )
    // What the renderer relies on in this web view: OffscreenCanvas with PNG
    // encoding, also in workers; the 2D context has no filter, so blur takes the fallback.
    const facilities = await first.execute<Record<string, boolean>>(`
      const canvas = new OffscreenCanvas(4, 4);
      const ctx = canvas.getContext('2d', { alpha: false });
      const worker = new Worker(URL.createObjectURL(new Blob([
        "onmessage = async () => { const c = new OffscreenCanvas(2, 2); c.getContext('2d').fillRect(0, 0, 1, 1);" +
        " const b = await c.convertToBlob({ type: 'image/png' }); postMessage(b.size > 0) }"], { type: 'text/javascript' })));
      const inWorker = await new Promise((done) => { worker.onmessage = (e) => done(e.data); worker.onerror = () => done(false); worker.postMessage(0) });
      worker.terminate();
      return {
        convertToBlob: (await canvas.convertToBlob({ type: 'image/png' })).type === 'image/png',
        transferToImageBitmap: typeof canvas.transferToImageBitmap === 'function',
        filter: 'filter' in ctx,
        workerEncoding: inWorker === true,
        multiply: (ctx.globalCompositeOperation = 'multiply', ctx.globalCompositeOperation === 'multiply'),
      };`)
    console.log('WebKitGTK canvas facilities:', facilities)
    expect(facilities).toMatchObject({ convertToBlob: true, transferToImageBitmap: true, workerEncoding: true, multiply: true })
    await first.close()

    const app = await openProject(apps, profile, project)
    const target = join(profile.root, 'Export Check.mp4')
    const frames = join(profile.root, 'frames')
    const stop = keepFrames(tmp, frames, Date.now())
    await startExport(app, 'Preview', target)
    await app.waitForText('[data-testid=status-line]', `Export completed: ${target}`, 90_000)
    stop()
    expect(await app.execute('return document.querySelector(".render-job.completed .render-job-output").textContent')).toBe(target)
    expect(scratchFolders(tmp)).toEqual([])

    const info = probe(target)
    const video = info.streams.find((stream) => stream.codec_type === 'video')!
    expect(video).toMatchObject({ codec_name: 'h264', width: 640, height: 360, nb_read_frames: '60' })
    expect(Number(info.format.duration)).toBeCloseTo(2, 1)
    expect(info.streams.find((stream) => stream.codec_type === 'audio')?.codec_name).toBe('aac')

    // Each frame of the video is the picture the frame renderer made of it: the
    // still first scene (its pictures reused), the second scene's animation, its still end.
    expect(readdirSync(frames)).toHaveLength(60)
    // The frames reach FFmpeg as raw pixels in the video's own YUV 4:2:0, packed
    // with LZ4 where that made them smaller (all of this flat picture's).
    expect(readdirSync(frames).filter((name) => name.endsWith('.yuv.lz4'))).toHaveLength(60)
    const picture = (index: number) => {
      const name = `frame_${String(index + 1).padStart(4, '0')}.yuv`
      const unpacked = join(profile.root, name)
      writeFileSync(unpacked, lz4.decompress(readFileSync(join(frames, `${name}.lz4`))))
      return rgb(unpacked, undefined, '640x360')
    }
    for (const index of [5, 29, 33, 38, 45, 59]) {
      expect(meanDifference(rgb(target, index), picture(index)), `frame ${index}`).toBeLessThan(2)
    }
    // A frame in the wrong place would differ by far more.
    expect(meanDifference(rgb(target, 33), picture(38))).toBeGreaterThan(4)

    // The blur is in the picture: across the square's left edge the row climbs over many pixels.
    const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', target, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-'])
    const row = 180 * 640
    const edge = Array.from({ length: 40 }, (_, i) => raw[row + 200 + i])
    const between = edge.filter((value) => value > 40 && value < 215).length
    expect(between, `row near the edge: ${edge.join(' ')}`).toBeGreaterThan(4)
    copyFileSync(target, join(outDir, 'export-check.mp4'))
  })

  it('exports H.264 and VP9 tagged BT.709, and decoding by the tags gives the stage’s colours', async () => {
    const { profile, tmp } = await profileWithTmp()
    const project = join(tmp, 'colours.vln')
    // A flat background with a saturated red, green and blue square and a dark one.
    const file = JSON.parse(readFileSync(fixture, 'utf8'))
    const colours = { background: '#336699', red: '#ff0000', green: '#00ff00', blue: '#0000ff', dark: '#140c1c' }
    const [first] = file.document.scenes
    const square = (name: string, fill: string, i: number) => ({
      id: `el_${name}`, name, type: 'shape', shape: 'rect', fill, stroke: null, strokeWidth: 0, cornerRadius: 0,
      transform: { x: 100 + 300 * i, y: 260, width: 200, height: 200, rotation: 0 },
      timing: { startMs: 0, durationMs: 500 }, animations: [], effects: [], visible: true,
    })
    file.document.name = 'Colours'
    file.document.scenes = [{
      ...first,
      durationMs: 500,
      background: { color: colours.background },
      elements: (['red', 'green', 'blue', 'dark'] as const).map((name, i) => square(name, colours[name], i)),
    }]
    writeFileSync(project, JSON.stringify(file, null, 2))
    let output = ''
    const app = await openProject(apps, profile, project, { onOutput: (text) => (output += text) })
    // Where each colour is in the 640 × 360 video: the squares' middles, and the background above them.
    const places = { background: [320, 40], red: [100, 180], green: [250, 180], blue: [400, 180], dark: [550, 180] } as const
    for (const [codec, name] of [['H.264', 'colours.mp4'], ['VP9', 'colours.webm']] as const) {
      const target = join(profile.root, name)
      await startExport(app, 'Preview', target, codec)
      await app.waitForText('[data-testid=status-line]', `Export completed: ${target}`, 90_000)
      const video = probe(target).streams.find((stream) => stream.codec_type === 'video')!
      expect(video).toMatchObject({ codec_name: codec === 'VP9' ? 'vp9' : 'h264', color_space: 'bt709', color_primaries: 'bt709', color_transfer: 'bt709', color_range: 'tv' })
      const rgbFrame = execFileSync('ffmpeg', [
        '-v', 'error', '-i', target, '-vf', `scale=in_color_matrix=${video.color_space}:in_range=${video.color_range}`,
        '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-',
      ])
      for (const [colour, [x, y]] of Object.entries(places)) {
        const hex = colours[colour as keyof typeof colours]
        const expected = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16))
        const shown = Array.from(rgbFrame.subarray((y * 640 + x) * 3, (y * 640 + x) * 3 + 3))
        for (let c = 0; c < 3; c++) expect(Math.abs(shown[c] - expected[c]), `${codec} ${colour}: ${shown} for ${expected}`).toBeLessThanOrEqual(3)
      }
    }
    // The colours came the way the export reads them here, from video frames in the pixel workers: no probe fell back.
    expect(output).not.toContain('Frame workers unavailable')
  }, 300_000)

  /** A 40-second 1080p export of a fresh project into "long export.mp4", started. */
  async function startLongExport() {
    const { profile, tmp } = await profileWithTmp()
    const project = join(tmp, 'long-export.vln')
    writeProject(project, 20_000, false)
    const app = await openProject(apps, profile, project)
    const target = join(profile.root, 'long export.mp4')
    await startExport(app, '1080p Full HD', target)
    return { profile, tmp, app, target }
  }

  it('cancels mid-way: FFmpeg ends, the job reads cancelled, and nothing is left behind', async () => {
    const { profile, tmp, app } = await startLongExport()
    // FFmpeg encodes while frames are still drawn: cancel once it has some of them.
    const ffmpeg = await waitUntil(() => childrenOf(app.appPid).find((child) => child.name === 'ffmpeg'), 'FFmpeg to run', 60_000, 20)
    await waitUntil(
      () => scratchFolders(tmp).some((dir) => readdirSync(join(tmp, dir)).filter((name) => name.startsWith('frame_')).length >= 30) || undefined,
      'frames to be written',
      60_000,
      20,
    )
    await clickIn(app, `document.querySelector('.render-job .render-job-cancel')`)
    await app.waitForText('[data-testid=status-line]', 'Export cancelled')
    await waitUntil(() => !childrenOf(app.appPid).some((child) => child.pid === ffmpeg.pid) || undefined, 'FFmpeg to end', 10_000)
    await waitUntil(() => scratchFolders(tmp).length === 0 || undefined, 'the frame folder to go', 10_000)
    await sleep(1000)
    expect(await app.text('[data-testid=status-line]')).toBe('Export cancelled')
    expect(await app.execute('return document.querySelector(".render-job .render-job-status").textContent')).toBe('Cancelled')
    expect(childrenOf(app.appPid).filter((child) => child.name === 'ffmpeg')).toEqual([])
    // No frame folder, nothing half-written beside the target, and no target.
    expect(scratchFolders(tmp)).toEqual([])
    expect(readdirSync(profile.root).filter((name) => name.includes('long export'))).toEqual([])
  }, 300_000)

  it('quitting during encoding ends FFmpeg and leaves no half-written video', async () => {
    const { profile, app, target } = await startLongExport()
    // A file already at the target, written once the dialog has gone (so it asks nothing).
    await waitUntil(() => app.execute<boolean>('return document.querySelector(".render-job") !== null').then((shown) => shown || undefined), 'the job')
    writeFileSync(target, 'an earlier video')
    const ffmpeg = await waitUntil(() => childrenOf(app.appPid).find((child) => child.name === 'ffmpeg'), 'FFmpeg to run', 200_000, 50)
    await app.close()
    await waitUntil(() => !isAlive(ffmpeg.pid) || undefined, 'FFmpeg to end with the editor', 10_000)
    expect(readdirSync(profile.root).filter((name) => name.includes('long export'))).toEqual(['long export.mp4'])
    expect(readFileSync(target, 'utf8')).toBe('an earlier video')
  }, 300_000)
})
