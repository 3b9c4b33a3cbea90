// Exports 1080p30 H.264 projects from the real app under Xvfb and prints the
// wall time from "Export" to the finished file, FFmpeg's own time for the same
// pictures, their ratio, and the page process's peak memory, for a 10 s and a
// 30 s video of two projects: the launch-demo fixture (mostly still frames,
// which are reused) and a fully animated one (six elements moving for the whole
// video, so no frame equals the one before).
// FFmpeg's own time: the frames reach FFmpeg as raw pixels and are not kept (a
// 30 s video is 7 GB of them), so FFmpeg alone encodes the same pictures from
// the exported video, with the same settings; decoding that costs it about what
// decoding PNG frames did. Run under the isolated Xvfb runner:
//   bash scripts/isolated.sh xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
//     npx vitest run --config vitest.bench.config.ts bench/export.bench.ts
import { execFileSync } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll, it } from 'vitest'
import { AppSession, childrenOf, findWindow, newProfile, removeProfiles, repoRoot, run, waitUntil } from '../tests/app/harness'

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

async function exportOnce(seconds: number, kind: Kind) {
  const profile = await newProfile()
  const file = join(profile.root, 'bench.vln')
  project(file, seconds, kind)
  const app = await AppSession.launch(profile, { args: [file] })
  try {
    await app.waitForShell()
    const pagePid = childrenOf(app.appPid).find((child) => child.name.startsWith('WebKitWebProces'))?.pid ?? 0
    await app.waitForText('[data-testid=status-line]', 'Opened bench')
    const target = join(profile.root, 'bench.mp4')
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
    const peak = peakKiB(pagePid)
    const ffmpegStart = Date.now()
    execFileSync('ffmpeg', ['-y', '-v', 'error', '-i', target, '-c:v', 'libx264', '-preset', 'medium', '-crf', '23', '-pix_fmt', 'yuv420p', join(profile.root, 'alone.mp4')])
    const ffmpegMs = Date.now() - ffmpegStart
    const frames = Number(
      execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', target], {
        encoding: 'utf8',
      }).trim(),
    )
    return { wallMs, ffmpegMs, peakMiB: peak / 1024, frames }
  } finally {
    await app.close()
  }
}

it('prints export time against FFmpeg alone and the page process’s peak memory', async () => {
  const rows: string[] = []
  for (const [kind, seconds] of [['animated', 10], ['animated', 30], ['launch-demo', 10], ['launch-demo', 30]] as const) {
    const result = await exportOnce(seconds, kind)
    rows.push(
      `${kind}, ${seconds} s 1080p30 H.264 (${result.frames} frames): export ${(result.wallMs / 1000).toFixed(1)} s, ` +
        `FFmpeg alone ${(result.ffmpegMs / 1000).toFixed(1)} s, ratio ${(result.wallMs / result.ffmpegMs).toFixed(2)}, ` +
        `page peak memory ${result.peakMiB.toFixed(0)} MiB`,
    )
  }
  console.log(['', 'Export benchmark', ...rows].join('\n'))
}, 3_000_000)
