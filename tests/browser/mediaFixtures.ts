// Tiny media files made with the real FFmpeg for the import tests.
import { execFile } from 'node:child_process'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'

const run = promisify(execFile)

export interface MediaFixture {
  path: string
  name: string
  mimeType: string
  buffer: Buffer
}

const recipes: Record<string, { mimeType: string; args: string[] }> = {
  'red.png': { mimeType: 'image/png', args: ['-f', 'lavfi', '-i', 'color=c=red:s=40x30', '-frames:v', '1'] },
  'card.png': { mimeType: 'image/png', args: ['-f', 'lavfi', '-i', 'color=c=orange:s=200x120', '-frames:v', '1'] },
  'blue.png': { mimeType: 'image/png', args: ['-f', 'lavfi', '-i', 'color=c=blue:s=24x16', '-frames:v', '1'] },
  'clip.webm': { mimeType: 'video/webm', args: ['-f', 'lavfi', '-i', 'testsrc=s=64x48:r=10:d=0.5', '-c:v', 'libvpx', '-b:v', '50k'] },
  'clip.mp4': {
    mimeType: 'video/mp4',
    args: ['-f', 'lavfi', '-i', 'testsrc=s=64x48:r=10:d=0.5', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-movflags', '+faststart'],
  },
  'tone.wav': { mimeType: 'audio/wav', args: ['-f', 'lavfi', '-i', 'sine=f=440:d=0.3', '-ac', '1', '-ar', '8000'] },
  'tone4.wav': { mimeType: 'audio/wav', args: ['-f', 'lavfi', '-i', 'sine=f=440:d=4', '-ac', '1', '-ar', '8000'] },
}

export type MediaName = keyof typeof recipes

/** Makes the named files in a new temporary folder; `remove` deletes it. */
export async function makeMedia(names: string[]): Promise<{ files: Record<string, MediaFixture>; dir: string; remove(): Promise<void> }> {
  const dir = await mkdtemp(join(tmpdir(), 'vorlane-media-'))
  const files: Record<string, MediaFixture> = {}
  for (const name of names) {
    const recipe = recipes[name]
    const path = join(dir, name)
    await run('ffmpeg', ['-loglevel', 'error', '-y', ...recipe.args, path])
    files[name] = { path, name, mimeType: recipe.mimeType, buffer: await readFile(path) }
  }
  return { files, dir, remove: () => rm(dir, { recursive: true, force: true }) }
}

/** The data URL a browser's file reader gives for a file. */
export function dataUrlOf(file: MediaFixture): string {
  return `data:${file.mimeType};base64,${file.buffer.toString('base64')}`
}
