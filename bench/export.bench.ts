// Exports a 1080p30 H.264 project (the launch-demo fixture) from the real app under Xvfb and prints the wall
// time from "Export" to the finished file, FFmpeg's own time for the same PNG
// frames, their ratio, and the page process's peak memory for a 10 s and a 30 s
// video. Run under the isolated Xvfb runner:
//   bash scripts/isolated.sh xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
//     npx vitest run --config vitest.bench.config.ts bench/export.bench.ts
import { execFileSync } from 'node:child_process'
import { readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, it } from 'vitest'
import { AppSession, childrenOf, findWindow, keepFrames, newProfile, removeProfiles, repoRoot, run, waitUntil } from '../tests/app/harness'

afterAll(removeProfiles)

// The launch-demo fixture (two scenes of animated shapes and text, 1920 x 1080),
// its scenes stretched to the video's length.
function project(path: string, seconds: number) {
  const file = JSON.parse(readFileSync(join(repoRoot, 'tests/fixtures/launch-demo.vln'), 'utf8'))
  const each = (seconds * 1000) / file.document.scenes.length
  for (const scene of file.document.scenes) scene.durationMs = each
  writeFileSync(path, JSON.stringify(file, null, 2))
}

function peakKiB(pid: number): number {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  return Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] ?? 0)
}

async function exportOnce(seconds: number) {
  const profile = await newProfile()
  // The web view does not start with a TMPDIR of its own, so the scratch
  // directories are found in the system's one by their creation time.
  const tmp = tmpdir()
  const file = join(profile.root, 'bench.vln')
  project(file, seconds)
  const app = await AppSession.launch(profile, { args: [file] })
  try {
    await app.waitForShell()
    const pagePid = childrenOf(app.appPid).find((child) => child.name.startsWith('WebKitWebProces'))?.pid ?? 0
    await app.waitForText('[data-testid=status-line]', 'Opened bench')
    const frames = join(profile.root, 'frames')
    const stop = keepFrames(tmp, frames, Date.now())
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
    stop()
    const peak = peakKiB(pagePid)
    const ffmpegStart = Date.now()
    execFileSync('ffmpeg', ['-y', '-v', 'error', '-framerate', '30', '-i', join(frames, 'frame_%04d.png'), '-c:v', 'libx264', '-preset', 'medium', '-crf', '23', '-pix_fmt', 'yuv420p', join(profile.root, 'alone.mp4')])
    const ffmpegMs = Date.now() - ffmpegStart
    return { wallMs, ffmpegMs, peakMiB: peak / 1024, frames: readdirSync(frames).length }
  } finally {
    await app.close()
  }
}

it('prints export time against FFmpeg alone and the page process’s peak memory', async () => {
  const rows: string[] = []
  for (const seconds of [10, 30]) {
    const result = await exportOnce(seconds)
    rows.push(
      `${seconds} s 1080p30 H.264 (${result.frames} frames): export ${(result.wallMs / 1000).toFixed(1)} s, ` +
        `FFmpeg alone ${(result.ffmpegMs / 1000).toFixed(1)} s, ratio ${(result.wallMs / result.ffmpegMs).toFixed(2)}, ` +
        `page peak memory ${result.peakMiB.toFixed(0)} MiB`,
    )
  }
  console.log(['', 'Export benchmark', ...rows].join('\n'))
}, 1_500_000)
