// Exports 1080p30 H.264 projects from the real app under Xvfb and prints the
// wall time from "Export" to the finished file against two measures of FFmpeg
// alone, and the page process's peak memory and the scratch folder's peak size,
// for a 10 s and a 30 s video of three projects: the launch-demo fixture
// (mostly still frames, which are reused), a fully animated one (six elements
// moving for the whole video, so no frame equals the one before), and flat
// shapes only, every one moving for the whole video (what FFmpeg encodes
// fastest, so what the way from the page to FFmpeg shows most on).
// FFmpeg alone: the frames reach FFmpeg as raw pixels and are not kept (a 30 s
// video is 2.8 GB of them), so FFmpeg encodes the same pictures again from the
// exported video, with the same settings ("from the video": it decodes as it
// goes), and, untimed, the exported video is decoded once to a file of raw
// YUV 4:2:0 frames, whose encoding alone is then timed ("raw frames"): the
// export's own floor. Run under the isolated Xvfb runner:
//   bash scripts/isolated.sh xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
//     npx vitest run --config vitest.bench.config.ts bench/export.bench.ts
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, it } from 'vitest'
import { AppSession, childrenOf, findWindow, newProfile, removeProfiles, repoRoot, run, waitUntil } from '../tests/app/harness'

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
// one scene, each moving, turning, fading and changing colour for the whole
// video; or the flat shapes above in its first scene.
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

function peakKiB(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  return Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] ?? 0)
}

/** Bytes on disk in the export scratch folders (".tmp" and six letters or digits) under `dir` now (files may go while they are counted). */
function scratchBytes(dir: string): number {
  let total = 0
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile() || !/\/\.tmp[A-Za-z0-9]{6}$/.test(entry.parentPath)) continue
    try {
      total += statSync(join(entry.parentPath, entry.name)).blocks * 512
    } catch {
      // removed meanwhile
    }
  }
  return total
}

/** FFmpeg's time to encode `input` as the export does, with `inputWords` saying how to read it. */
function encodeAlone(inputWords: string[], output: string): number {
  const start = Date.now()
  execFileSync('ffmpeg', ['-y', '-v', 'error', ...inputWords, '-c:v', 'libx264', '-preset', 'medium', '-crf', '23', '-pix_fmt', 'yuv420p', output])
  return Date.now() - start
}

async function exportOnce(seconds: number, kind: Kind) {
  const profile = await newProfile()
  // The export's scratch folders go in here, where they are measured; the app's
  // file scope grants its temporary folder, so the project and video go there too.
  const scratch = join(profile.root, 'tmp')
  mkdirSync(scratch)
  profile.env.TMPDIR = scratch
  const file = join(scratch, 'bench.vln')
  project(file, seconds, kind)
  const app = await AppSession.launch(profile, { args: [file] })
  let scratchPeak = 0
  const watch = setInterval(() => (scratchPeak = Math.max(scratchPeak, scratchBytes(scratch))), 100)
  try {
    await app.waitForShell()
    const pagePid = childrenOf(app.appPid).find((child) => child.name.startsWith('WebKitWebProces'))?.pid ?? 0
    await app.waitForText('[data-testid=status-line]', 'Opened bench')
    const target = join(scratch, 'bench.mp4')
    const started = Date.now()
    await app.execute(`[...document.querySelectorAll('button')].find((el) => el.textContent.trim().endsWith('Export')).click(); return null`)
    await waitUntil(() => app.execute<boolean>('return document.querySelector(".export-dialog") !== null').then((open) => open || undefined), 'the dialog')
    await app.execute(`document.querySelector('.export-dialog .dialog-button-primary').click(); return null`)
    const dialog = await findWindow('Export Video')
    const asked = Date.now()
    await run('xdotool', ['windowfocus', '--sync', String(Number(dialog.id)), 'key', 'ctrl+a', 'type', '--delay', '5', target])
    await run('xdotool', ['key', 'Return'])
    const answered = Date.now()
    await app.waitForText('[data-testid=status-line]', `Export completed: ${target}`, 600_000)
    // The save dialog's typing is the bench's own, not the export's.
    const wallMs = Date.now() - started - (answered - asked)
    clearInterval(watch)
    const peak = peakKiB(pagePid)
    const ffmpegMs = encodeAlone(['-i', target], join(profile.root, 'alone.mp4'))
    // Untimed: the exported pictures as raw frames in a file (outside the measured scratch folder).
    const raw = join(tmpdir(), `vorlane-bench-${process.pid}.yuv`)
    let rawMs: number
    try {
      execFileSync('ffmpeg', ['-y', '-v', 'error', '-i', target, '-f', 'rawvideo', '-pix_fmt', 'yuv420p', raw])
      // Read once first, so that both timings find it in the page cache.
      execFileSync('cat', [raw], { stdio: ['ignore', 'ignore', 'inherit'] })
      rawMs = encodeAlone(['-f', 'rawvideo', '-pix_fmt', 'yuv420p', '-video_size', '1920x1080', '-framerate', '30', '-i', raw], join(profile.root, 'raw.mp4'))
    } finally {
      rmSync(raw, { force: true })
    }
    const frames = Number(
      execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', target], {
        encoding: 'utf8',
      }).trim(),
    )
    return { wallMs, ffmpegMs, rawMs, peakMiB: peak / 1024, scratchMiB: scratchPeak / 2 ** 20, frames }
  } finally {
    clearInterval(watch)
    await app.close()
  }
}

it('prints export time against FFmpeg alone, the page process’s peak memory and the scratch folder’s peak', async () => {
  const rows: string[] = [`load average at the start: ${loadavg().map((n) => n.toFixed(1)).join(' ')}`]
  const only = process.env.EXPORT_BENCH_KINDS?.split(',')
  const cases = (['animated', 'flat-shapes', 'launch-demo'] as const).flatMap((kind) => [10, 30].map((seconds) => [kind, seconds] as const))
  for (const [kind, seconds] of cases.filter(([kind]) => !only || only.includes(kind))) {
    const result = await exportOnce(seconds, kind)
    const s = (ms: number) => `${(ms / 1000).toFixed(1)} s`
    rows.push(
      `${kind}, ${seconds} s 1080p30 H.264 (${result.frames} frames): export ${s(result.wallMs)}; ` +
        `FFmpeg alone from the video ${s(result.ffmpegMs)}, ratio ${(result.wallMs / result.ffmpegMs).toFixed(2)}; ` +
        `from raw frames ${s(result.rawMs)}, ratio ${(result.wallMs / result.rawMs).toFixed(2)}; ` +
        `page peak memory ${result.peakMiB.toFixed(0)} MiB, scratch peak ${result.scratchMiB.toFixed(0)} MiB`,
    )
  }
  rows.push(`load average at the end: ${loadavg().map((n) => n.toFixed(1)).join(' ')}`)
  console.log(['', 'Export benchmark', ...rows].join('\n'))
}, 3_000_000)
