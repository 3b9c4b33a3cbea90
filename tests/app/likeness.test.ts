// The exported video looks like the stage, in the real app: a one-scene project
// with a rounded rectangle and an inside stroke, centred text wrapping onto four
// lines in the middle of its box, a star stretched to a wide box, a half
// transparent group of two overlapping slabs, an arrow and a turned ellipse with
// a shadow; and one of right-to-left lines and an outside element's shadow. The
// stage is photographed, the project exported through the dialogs, the video's
// frame decoded with FFmpeg, and both compared at a quarter of the stage's
// preview size.
import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { VIRTUAL_DISPLAY_ENV, findWindow, newProfile, openProject, repoRoot, run, startExport, useAppFixture } from './harness'

const outDir = join(repoRoot, 'tests/out')
const apps = useAppFixture({ outDir })

/** A quarter of the 1280 x 720 preview size of a 1920 x 1080 project. */
const COMPARED = { width: 320, height: 180 }

const whole = { startMs: 0, durationMs: 1000 }
const element = (id: string, type: string, transform: object, fields: object) => ({
  id,
  name: id,
  type,
  transform: { rotation: 0, ...transform },
  timing: whole,
  animations: [],
  effects: [],
  visible: true,
  ...fields,
})
const slab = (id: string, x: number, y: number, fill: string) =>
  element(id, 'shape', { x, y, width: 240, height: 150 }, { shape: 'rect', fill, stroke: null, strokeWidth: 0, cornerRadius: 0 })

const ELEMENTS = [
  element('rounded', 'shape', { x: 60, y: 60, width: 360, height: 220 }, {
    shape: 'rect', fill: '#1D4ED8', stroke: '#F8FAFC', strokeWidth: 12, strokeAlignment: 'inside', cornerRadius: 40,
  }),
  element('title', 'text', { x: 470, y: 40, width: 360, height: 300 }, {
    text: 'The video you export looks just like the stage you design on',
    font: { family: 'Inter', size: 40, weight: 700, color: '#F8FAFC', align: 'center', verticalAlign: 'middle' },
  }),
  element('star', 'polygon', { x: 880, y: 70, width: 340, height: 170 }, {
    sides: 5, innerRadius: 0.5, fill: '#F59E0B', stroke: null, strokeWidth: 0,
  }),
  {
    ...element('slabs', 'group', { x: 70, y: 380, width: 360, height: 240 }, {
      children: [slab('back', 0, 0, '#EF4444'), slab('front', 120, 90, '#22C55E')],
    }),
    animations: [
      { id: 'half', property: 'opacity', easing: { type: 'preset', preset: 'linear' }, keyframes: [{ id: 'k', timeMs: 0, value: 0.5 }] },
    ],
  },
  element('arrow', 'arrow', { x: 490, y: 470, width: 320, height: 60 }, {
    stroke: '#F472B6', strokeWidth: 6, headSize: 5, headStyle: 'filled', tailStyle: 'none',
  }),
  element('ellipse', 'ellipse', { x: 900, y: 400, width: 280, height: 160, rotation: 30 }, {
    fill: '#10B981', stroke: null, strokeWidth: 0,
  }),
]
ELEMENTS[5].effects = [{ id: 'shadow', type: 'dropShadow', enabled: true, offsetX: 16, offsetY: 16, blur: 12, spread: 0, color: '#000000b3' }] as never

/**
 * Right-to-left paragraphs (a Latin word and punctuation inside, one line after
 * a tab) and an element wholly left of the frame whose shadow falls into it.
 */
const SCRIPTS = [
  element('rtl', 'text', { x: 120, y: 60, width: 1040, height: 420 }, {
    text: 'שלום עולם, זהו Vorlane על במה אחת!\nمرحبا بالعالم، هذا فيديو واحد.\n\tتبويب ثم كلمات',
    font: { family: 'Inter', size: 56, weight: 400, color: '#F8FAFC', align: 'right', verticalAlign: 'top' },
  }),
  {
    ...element('outside', 'shape', { x: -420, y: 520, width: 380, height: 120 }, { shape: 'rect', fill: '#F8FAFC', stroke: null, strokeWidth: 0, cornerRadius: 0 }),
    effects: [{ id: 'shadow', type: 'dropShadow', enabled: true, offsetX: 600, offsetY: 0, blur: 6, spread: 0, color: '#F59E0B' }],
  },
]

function writeProject(path: string, elements: object[]) {
  const scene = { id: 'scene_one', name: 'One', durationMs: 1000, background: { color: '#0B1220' }, elements, transition: { type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' } } }
  const document = {
    version: 0,
    id: 'doc_likeness',
    name: 'Likeness',
    createdAt: '2026-01-02T03:04:05.678Z',
    updatedAt: '2026-01-02T03:04:05.678Z',
    canvas: { width: 1920, height: 1080 },
    scenes: [scene],
    assets: [],
    tokens: { colors: [], fonts: [] },
    globalTimeline: { audioTracks: [], markers: [] },
  }
  writeFileSync(path, JSON.stringify({ version: 0, document, eventLog: [], savedAt: document.updatedAt }, null, 2))
}

/**
 * An image file or a video's first frame as RGB bytes at the compared size, scaled by
 * FFmpeg's area average. The video's colours are turned back into RGB by its tags with
 * exact rounding and full chroma, as players do: FFmpeg's fast path lands a level or
 * two low on BT.709, which would count against the export.
 */
function decodeAtComparedSize(path: string): Buffer {
  const { width, height } = COMPARED
  const scale = `scale=${width}:${height}:flags=area+accurate_rnd+full_chroma_int`
  return execFileSync('ffmpeg', ['-v', 'error', '-i', path, '-frames:v', '1', '-vf', scale, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], {
    maxBuffer: 64 * 1024 * 1024,
  })
}

/** Mean channel difference (0-255) and the share of pixels whose largest channel differs by more than 32. */
function difference(a: Buffer, b: Buffer) {
  let total = 0
  let differing = 0
  for (let i = 0; i < a.length; i += 3) {
    let largest = 0
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a[i + c] - b[i + c])
      total += d
      largest = Math.max(largest, d)
    }
    if (largest > 32) differing += 1
  }
  return { mean: total / a.length, differing: differing / (a.length / 3) }
}

/** Opens a one-scene project of the elements, photographs its stage, exports it and answers how far the two lie apart. */
async function exportAgainstStage(elements: object[], name: string) {
  const profile = await newProfile()
  // The window's pixels are photographed: the web view must paint them at once.
  Object.assign(profile.env, VIRTUAL_DISPLAY_ENV)
  const project = join(profile.root, 'likeness.vln')
  writeProject(project, elements)
  const app = await openProject(apps, profile, project)
  await app.setWindowRect({ width: 1600, height: 1000 })
  // Nothing selected, and the whole scene in view, clear of the stage's floating controls.
  await app.pressKey('\uE00C')
  await app.execute(`const control = document.querySelector('[data-testid=zoom-control]');
    for (let i = 0; i < 10 && parseInt(control.querySelector('[data-testid=zoom-percentage]').textContent) > 60; i++) control.querySelector('button').click();
    return null`)
  // The scene box's own rounded corners and rim are the stage's frame, not the scene.
  const box = await app.execute<{ x: number; y: number; width: number; height: number }>(`const style = document.createElement('style');
    style.textContent = '.canvas-scene { border-radius: 0 !important; box-shadow: none !important }';
    document.head.append(style);
    return new Promise((done) => setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => {
      const { x, y, width, height } = document.querySelector('.canvas-scene').getBoundingClientRect();
      done({ x, y, width, height });
    })), 500))`)
  // The web view fills the window, so page pixels are the window's pixels.
  const window = await findWindow('Vorlane')
  const screen = join(outDir, `${name}-screen.png`)
  await run('import', ['-window', 'root', screen])
  const stagePath = join(outDir, `${name}-stage.png`)
  const crop = `crop=${Math.round(box.width)}:${Math.round(box.height)}:${Math.round(window.x + box.x)}:${Math.round(window.y + box.y)}`
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', screen, '-vf', crop, stagePath])

  const target = join(profile.root, 'Likeness.mp4')
  await startExport(app, 'Preview', target)
  await app.waitForText('[data-testid=status-line]', `Export completed: ${target}`, 90_000)
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', target, '-frames:v', '1', join(outDir, `${name}-export.png`)])

  const stage = decodeAtComparedSize(stagePath)
  const exported = decodeAtComparedSize(target)
  const measured = difference(stage, exported)
  console.log(`${name}: stage against export at ${COMPARED.width} x ${COMPARED.height}: mean ${measured.mean.toFixed(2)} of 255, ${(measured.differing * 100).toFixed(1)} % of pixels by more than 32`)
  return measured
}

describe('the exported video against the stage', () => {
  it('exports the one-scene project as the stage shows it', async () => {
    expect((await exportAgainstStage(ELEMENTS, 'likeness')).mean).toBeLessThan(2.5)
  })

  it('exports right-to-left lines in their order and the shadow of an element outside the frame', async () => {
    // Mostly glyph edges, which the photograph of the zoomed stage softens: a mean
    // near 2.9 where the two agree; the words of a line drawn one by one from
    // the left (their order reversed) give 8, the shadow left out some 6 more.
    expect((await exportAgainstStage(SCRIPTS, 'likeness-scripts')).mean).toBeLessThan(4.5)
  })
})
