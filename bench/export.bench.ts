// Exports 1080p30 projects from the real app under Xvfb and prints the wall
// time from the path chosen in the save dialog (the job queued) to the finished
// file, and from the "Export" button with the dialogs (opening and closing them
// takes about a second), FFmpeg's own time for the same pictures, their ratio, the page process's peak memory and the export's peak
// scratch use (the frame files in its temporary folder), for a 10 s and a 30 s
// H.264 video of three projects: the launch-demo fixture (mostly still frames,
// which are reused), a fully animated one (six elements moving for the whole
// video, so no frame equals the one before) and flat shapes only, every one
// moving for the whole video (what FFmpeg encodes fastest, so what the way from
// the page to FFmpeg shows most on); and a 20 s VP9 video of the animated one,
// whose encoding is far slower than the drawing. Beside FFmpeg alone on the
// exported video, each row gives FFmpeg encoding the same pictures from a file
// of raw YUV 4:2:0 frames (decoded from the exported video once, untimed): the
// export's floor. FFmpeg's figures are the middle of three runs, taken once the
// editor has closed; the editor runs as scripts/run.sh starts it on a virtual display.
// FFmpeg's own time: the frames reach FFmpeg as raw pixels and are not kept (a
// 30 s video is 7 GB of them), so FFmpeg alone encodes the same pictures from
// the exported video, with the same settings; decoding that costs it about what
// decoding PNG frames did. Run under the isolated Xvfb runner:
//   bash scripts/isolated.sh xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
//     npx vitest run --config vitest.bench.config.ts bench/export.bench.ts
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { loadavg } from 'node:os'
import { join } from 'node:path'
import { afterAll, it } from 'vitest'
import { ThreadCpu } from './processCpu'
import { AppSession, VIRTUAL_DISPLAY_ENV, childrenOf, findWindow, newProfile, removeProfiles, repoRoot, run, scratchFolders, waitUntil } from '../tests/app/harness'

afterAll(removeProfiles)

type Kind = 'launch-demo' | 'animated' | 'flat-shapes'

const linear = { type: 'preset', preset: 'linear' }

/** An animation of `property` from `from` to `to` over the whole video. */
function wholeVideoTrack(id: string, property: string, from: unknown, to: unknown, durationMs: number, extra: Record<string, unknown> = {}) {
  const key = (keyId: string, timeMs: number, value: unknown) => ({ id: keyId, timeMs, value })
  return { id, property, easing: linear, keyframes: [key('k1', 0, from), key('k2', durationMs, to)], ...extra }
}

// Twelve flat shapes (rectangles, ellipses, polygons) in a 4 × 3 grid, each
// moving and turning for the whole video: no text, no effects, no gradients.
function flatShapes(durationMs: number) {
  const colours = ['#38BDF8', '#F472B6', '#FACC15', '#34D399', '#A78BFA', '#FB923C']
  return Array.from({ length: 12 }, (_, i) => {
    const kind = i % 3
    const base = { id: `el_flat_${i}`, name: `Shape ${i + 1}`, visible: true, locked: false, effects: [], timing: { startMs: 0, durationMs } }
    const transform = { x: 60 + (i % 4) * 300, y: 60 + Math.floor(i / 4) * 220, width: 160, height: 120, rotation: 0, scale: 1, opacity: 1 }
    const look =
      kind === 0
        ? { type: 'shape', shape: 'rect', fill: colours[i % 6], stroke: null, strokeWidth: 0, cornerRadius: 12 }
        : kind === 1
          ? { type: 'ellipse', fill: colours[i % 6], stroke: null, strokeWidth: 0 }
          : { type: 'polygon', sides: 3 + (i % 4), fill: colours[i % 6], stroke: null, strokeWidth: 0 }
    return {
      ...base,
      ...look,
      transform,
      animations: [
        wholeVideoTrack(`a_${i}_position`, 'position', { x: 0, y: 0 }, { x: 120 - 20 * (i % 5), y: 80 - 15 * (i % 4) }, durationMs),
        wholeVideoTrack(`a_${i}_rotation`, 'rotation', 0, 60 + 30 * (i % 3), durationMs),
      ],
    }
  })
}

// The launch-demo fixture (two scenes of shapes and text, 1920 x 1080), its
// scenes stretched to the video's length; or its five elements and a sixth in
// one scene, each moving, turning, fading and changing colour for the whole video.
function project(path: string, seconds: number, kind: Kind) {
  const file = JSON.parse(readFileSync(join(repoRoot, 'tests/fixtures/launch-demo.vln'), 'utf8'))
  const durationMs = seconds * 1000
  if (kind === 'flat-shapes') {
    file.document.scenes = [{ ...file.document.scenes[0], durationMs, elements: flatShapes(durationMs) }]
  } else if (kind === 'launch-demo') {
    const each = durationMs / file.document.scenes.length
    for (const scene of file.document.scenes) scene.durationMs = each
  } else {
    const [first, second] = file.document.scenes
    const elements = [...first.elements, ...second.elements]
    elements.push({ ...first.elements[2], id: 'el_bench_extra', name: 'Extra Dot', transform: { ...first.elements[2].transform, x: 900, y: 400 } })
    elements.forEach((element: Record<string, unknown>, i: number) => {
      element.timing = { startMs: 0, durationMs }
      const track = (property: string, from: unknown, to: unknown, extra: Record<string, unknown> = {}) =>
        wholeVideoTrack(`a_${i}_${property}`, property, from, to, durationMs, extra)
      element.animations = [
        track('position', { x: 0, y: 0 }, { x: 240 + 40 * i, y: 120 - 30 * i }),
        track('rotation', 0, 90 + 45 * i),
        track('opacity', 0.35, 1),
        ...(element.type === 'text' ? [] : [track('color', 'current', '#EC4899', { colorTarget: 'fill' })]),
      ]
    })
    file.document.scenes = [{ ...first, durationMs, elements }]
  }
  writeFileSync(path, JSON.stringify(file, null, 2))
}

/** When a file or folder was made (0 where the file system does not say). */
function birthMs(path: string): number {
  try {
    return statSync(path).birthtimeMs
  } catch {
    return 0
  }
}

function peakKiB(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  return Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] ?? 0)
}

/** The bytes the files of the export's scratch folders in `tmp` take on disk (a file with two names counted once). */
function scratchBytes(tmp: string): number {
  const seen = new Set<number>()
  let total = 0
  for (const dir of scratchFolders(tmp)) {
    let names: string[]
    try {
      names = readdirSync(join(tmp, dir))
    } catch {
      continue
    }
    for (const name of names) {
      try {
        const info = statSync(join(tmp, dir, name))
        if (seen.has(info.ino)) continue
        seen.add(info.ino)
        total += info.blocks * 512
      } catch {
        // Removed while being counted: fed to FFmpeg.
      }
    }
  }
  return total
}

type Codec = 'h264' | 'vp9'

/** The middle of three timings of `time`: one run of FFmpeg varies by a fifth on a shared machine. */
function median3(time: () => number): number {
  return [time(), time(), time()].sort((a, b) => a - b)[1]
}

/** Exports in the real app; the figures FFmpeg gives alone are taken once the editor has closed. */
async function exportOnce(seconds: number, kind: Kind, codec: Codec) {
  const profile = await newProfile()
  // As the editor runs on a virtual display (scripts/run.sh): with no GPU there, the
  // other renderer composites the window in software GL, several seconds of CPU
  // taken from FFmpeg in every export that no user's editor spends.
  Object.assign(profile.env, VIRTUAL_DISPLAY_ENV)
  // Its own temporary folder, so that the scratch use measured is this export's alone (the
  // project goes there too: it is the folder the app's file scope then grants).
  const tmp = join(profile.root, 'tmp')
  mkdirSync(tmp)
  profile.env.TMPDIR = tmp
  const file = join(tmp, 'bench.vln')
  project(file, seconds, kind)
  const target = join(profile.root, codec === 'vp9' ? 'bench.webm' : 'bench.mp4')
  const app = await AppSession.launch(profile, { args: [file] })
  let exported: { wallMs: number; shownMs: number; fromButtonMs: number; peakMiB: number; peakScratchMB: number; pageCpu: ReturnType<ThreadCpu['seconds']>; pageFaults: number }
  try {
    await app.waitForShell()
    const pagePid = childrenOf(app.appPid).find((child) => child.name.startsWith('WebKitWebProces'))?.pid ?? 0
    await app.waitForText('[data-testid=status-line]', 'Opened bench')
    let peakScratch = 0
    // When each scratch folder was made: the export's is made as its job is queued.
    const born = new Set<number>()
    const sampler = setInterval(() => {
      peakScratch = Math.max(peakScratch, scratchBytes(tmp))
      for (const dir of scratchFolders(tmp)) born.add(birthMs(join(tmp, dir)))
    }, 50)
    const started = Date.now()
    await app.execute(`[...document.querySelectorAll('button')].find((el) => el.textContent.trim().endsWith('Export')).click(); return null`)
    await waitUntil(() => app.execute<boolean>('return document.querySelector(".export-dialog") !== null').then((open) => open || undefined), 'the dialog')
    if (codec === 'vp9') {
      await app.execute(`[...document.querySelectorAll('.export-dialog .radio-label')].find((el) => el.textContent.startsWith('VP9')).click(); return null`)
    }
    await app.execute(`document.querySelector('.export-dialog .dialog-button-primary').click(); return null`)
    const dialog = await findWindow('Export Video')
    const asked = Date.now()
    await run('xdotool', ['windowfocus', '--sync', String(Number(dialog.id)), 'key', 'ctrl+a', 'type', '--delay', '5', target])
    await run('xdotool', ['key', 'Return'])
    const answered = Date.now()
    const pageCpu = new ThreadCpu(pagePid)
    pageCpu.start()
    // When the page says the export started: what this benchmark timed from until December 2026.
    const shown = await waitUntil(() => app.text('[data-testid=status-line]').then((text) => text?.startsWith('Starting export') || undefined), 'the export to start', 30_000, 10)
      .then(() => Date.now())
    await app.waitForText('[data-testid=status-line]', `Export completed: ${target}`, 600_000).finally(() => {
      clearInterval(sampler)
      pageCpu.stop()
    })
    const finished = Date.now()
    // The export runs from its job being queued (its scratch folder made) to the
    // finished file. Not from the "Starting export" status, which the page shows
    // only once it has drawn the first frames; nor from the save dialog's answer,
    // which takes GTK's file chooser about half a second to give the page here.
    const queued = Math.min(...[...born].filter((ms) => ms >= answered - 100))
    exported = {
      wallMs: finished - (Number.isFinite(queued) ? queued : answered),
      shownMs: finished - shown,
      // From the Export button, with the dialogs: the save dialog's typing is the bench's own, not the export's.
      fromButtonMs: finished - started - (answered - asked),
      peakMiB: peakKiB(pagePid) / 1024,
      peakScratchMB: peakScratch / 1e6,
      pageCpu: pageCpu.seconds(),
      pageFaults: pageCpu.minorFaults(),
    }
  } finally {
    await app.close()
  }
  const settings = codec === 'vp9' ? ['-c:v', 'libvpx-vp9', '-crf', '30', '-b:v', '0'] : ['-c:v', 'libx264', '-preset', 'medium', '-crf', '23']
  const encodeAlone = (input: string[]) => () => {
    const start = Date.now()
    execFileSync('ffmpeg', ['-y', '-v', 'error', ...input, ...settings, '-pix_fmt', 'yuv420p', join(profile.root, codec === 'vp9' ? 'alone.webm' : 'alone.mp4')])
    return Date.now() - start
  }
  const ffmpegMs = median3(encodeAlone(['-i', target]))
  // Untimed: the exported pictures as a file of raw frames, read once so that the timed encoding finds them cached.
  const raw = join(profile.root, 'frames.yuv')
  let rawMs: number
  try {
    execFileSync('ffmpeg', ['-y', '-v', 'error', '-i', target, '-f', 'rawvideo', '-pix_fmt', 'yuv420p', raw])
    execFileSync('cat', [raw], { stdio: ['ignore', 'ignore', 'inherit'] })
    rawMs = median3(encodeAlone(['-f', 'rawvideo', '-pix_fmt', 'yuv420p', '-video_size', '1920x1080', '-framerate', '30', '-i', raw]))
  } finally {
    rmSync(raw, { force: true })
  }
  const frames = Number(
    execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', target], {
      encoding: 'utf8',
    }).trim(),
  )
  return { ...exported, ffmpegMs, rawMs, frames }
}

const ROWS: readonly (readonly [Kind, number, Codec])[] = [
  ['animated', 10, 'h264'],
  ['animated', 30, 'h264'],
  ['flat-shapes', 10, 'h264'],
  ['flat-shapes', 30, 'h264'],
  ['launch-demo', 10, 'h264'],
  ['launch-demo', 30, 'h264'],
  ['animated', 20, 'vp9'],
]

it('prints export time against FFmpeg alone, the page process’s peak memory and the peak scratch use', async () => {
  const load = () => loadavg().map((n) => n.toFixed(1)).join(' ')
  const rows: string[] = [`load average at the start: ${load()}`]
  // EXPORT_ROWS=0,6 runs only those rows.
  const only = process.env.EXPORT_ROWS?.split(',').map(Number)
  for (const [kind, seconds, codec] of ROWS.filter((_, i) => !only || only.includes(i))) {
    const result = await exportOnce(seconds, kind, codec)
    rows.push(
      `${kind}, ${seconds} s 1080p30 ${codec === 'vp9' ? 'VP9' : 'H.264'} (${result.frames} frames): export ${(result.wallMs / 1000).toFixed(1)} s ` +
        `(${(result.shownMs / 1000).toFixed(1)} s from the "Starting export" status, ${(result.fromButtonMs / 1000).toFixed(1)} s from the Export button with the dialogs), ` +
        `FFmpeg alone ${(result.ffmpegMs / 1000).toFixed(1)} s, ratio ${(result.wallMs / result.ffmpegMs).toFixed(2)}, ` +
        `from raw frames ${(result.rawMs / 1000).toFixed(1)} s, ratio ${(result.wallMs / result.rawMs).toFixed(2)}, ` +
        `page peak memory ${result.peakMiB.toFixed(0)} MiB, peak scratch ${result.peakScratchMB.toFixed(0)} MB`,
      `  page process during the export: CPU ${result.pageCpu.total.toFixed(1)} s (` +
        result.pageCpu.byName
          .slice(0, 8)
          .map(([name, seconds]) => `${name} ${seconds.toFixed(1)}`)
          .join(', ') +
        `), ${Math.round(result.pageFaults / result.frames)} minor page faults a frame`,
    )
  }
  rows.push(`load average at the end: ${load()}`)
  console.log(['', 'Export benchmark', ...rows].join('\n'))
}, 3_000_000)
