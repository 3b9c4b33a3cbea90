// Exports 1080p30 projects from the real app under Xvfb and prints the wall
// time from "Export" to the finished file, FFmpeg's own time for the same
// pictures, their ratio, the page process's peak memory and the export's peak
// scratch use (the frame files in its temporary folder), for a 10 s and a 30 s
// H.264 video of two projects: the launch-demo fixture (mostly still frames,
// which are reused) and a fully animated one (six elements moving for the whole
// video, so no frame equals the one before); and a 20 s VP9 video of the
// animated one, whose encoding is far slower than the drawing.
// FFmpeg's own time: the frames reach FFmpeg as raw pixels and are not kept (a
// 30 s video is 7 GB of them), so FFmpeg alone encodes the same pictures from
// the exported video, with the same settings; decoding that costs it about what
// decoding PNG frames did. Run under the isolated Xvfb runner:
//   bash scripts/isolated.sh xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
//     npx vitest run --config vitest.bench.config.ts bench/export.bench.ts
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll, it } from 'vitest'
import { AppSession, childrenOf, findWindow, newProfile, removeProfiles, repoRoot, run, scratchFolders, waitUntil } from '../tests/app/harness'

afterAll(removeProfiles)

type Kind = 'launch-demo' | 'animated'

// The launch-demo fixture (two scenes of shapes and text, 1920 x 1080), its
// scenes stretched to the video's length; or its five elements and a sixth in
// one scene, each moving, turning, fading and changing colour for the whole video.
function project(path: string, seconds: number, kind: Kind) {
  const file = JSON.parse(readFileSync(join(repoRoot, 'tests/fixtures/launch-demo.vln'), 'utf8'))
  const durationMs = seconds * 1000
  if (kind === 'launch-demo') {
    const each = durationMs / file.document.scenes.length
    for (const scene of file.document.scenes) scene.durationMs = each
  } else {
    const [first, second] = file.document.scenes
    const elements = [...first.elements, ...second.elements]
    elements.push({ ...first.elements[2], id: 'el_bench_extra', name: 'Extra Dot', transform: { ...first.elements[2].transform, x: 900, y: 400 } })
    const linear = { type: 'preset', preset: 'linear' }
    const key = (id: string, value: unknown) => ({ id, timeMs: 0, value })
    elements.forEach((element: Record<string, unknown>, i: number) => {
      element.timing = { startMs: 0, durationMs }
      const track = (property: string, from: unknown, to: unknown, extra: Record<string, unknown> = {}) => ({
        id: `a_${i}_${property}`,
        property,
        easing: linear,
        keyframes: [key('k1', from), { ...key('k2', to), timeMs: durationMs }],
        ...extra,
      })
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

async function exportOnce(seconds: number, kind: Kind, codec: Codec) {
  const profile = await newProfile()
  // Its own temporary folder, so that the scratch use measured is this export's alone (the
  // project goes there too: it is the folder the app's file scope then grants).
  const tmp = join(profile.root, 'tmp')
  mkdirSync(tmp)
  profile.env.TMPDIR = tmp
  const file = join(tmp, 'bench.vln')
  project(file, seconds, kind)
  const app = await AppSession.launch(profile, { args: [file] })
  try {
    await app.waitForShell()
    const pagePid = childrenOf(app.appPid).find((child) => child.name.startsWith('WebKitWebProces'))?.pid ?? 0
    await app.waitForText('[data-testid=status-line]', 'Opened bench')
    const target = join(profile.root, codec === 'vp9' ? 'bench.webm' : 'bench.mp4')
    let peakScratch = 0
    const sampler = setInterval(() => (peakScratch = Math.max(peakScratch, scratchBytes(tmp))), 100)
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
    await app.waitForText('[data-testid=status-line]', `Export completed: ${target}`, 600_000).finally(() => clearInterval(sampler))
    // The save dialog's typing is the bench's own, not the export's.
    const wallMs = Date.now() - started - (answered - asked)
    const peak = peakKiB(pagePid)
    const ffmpegStart = Date.now()
    const settings = codec === 'vp9' ? ['-c:v', 'libvpx-vp9', '-crf', '30', '-b:v', '0'] : ['-c:v', 'libx264', '-preset', 'medium', '-crf', '23']
    execFileSync('ffmpeg', ['-y', '-v', 'error', '-i', target, ...settings, '-pix_fmt', 'yuv420p', join(profile.root, codec === 'vp9' ? 'alone.webm' : 'alone.mp4')])
    const ffmpegMs = Date.now() - ffmpegStart
    const frames = Number(
      execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', target], {
        encoding: 'utf8',
      }).trim(),
    )
    return { wallMs, ffmpegMs, peakMiB: peak / 1024, frames, peakScratchMB: peakScratch / 1e6 }
  } finally {
    await app.close()
  }
}

const ROWS: readonly (readonly [Kind, number, Codec])[] = [
  ['animated', 10, 'h264'],
  ['animated', 30, 'h264'],
  ['launch-demo', 10, 'h264'],
  ['launch-demo', 30, 'h264'],
  ['animated', 20, 'vp9'],
]

it('prints export time against FFmpeg alone, the page process’s peak memory and the peak scratch use', async () => {
  const rows: string[] = []
  // EXPORT_ROWS=0,4 runs only those rows.
  const only = process.env.EXPORT_ROWS?.split(',').map(Number)
  for (const [kind, seconds, codec] of ROWS.filter((_, i) => !only || only.includes(i))) {
    const result = await exportOnce(seconds, kind, codec)
    rows.push(
      `${kind}, ${seconds} s 1080p30 ${codec === 'vp9' ? 'VP9' : 'H.264'} (${result.frames} frames): export ${(result.wallMs / 1000).toFixed(1)} s, ` +
        `FFmpeg alone ${(result.ffmpegMs / 1000).toFixed(1)} s, ratio ${(result.wallMs / result.ffmpegMs).toFixed(2)}, ` +
        `page peak memory ${result.peakMiB.toFixed(0)} MiB, peak scratch ${result.peakScratchMB.toFixed(0)} MB`,
    )
  }
  console.log(['', 'Export benchmark', ...rows].join('\n'))
}, 3_000_000)
