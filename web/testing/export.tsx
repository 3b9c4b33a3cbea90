// Test-only page for the frame renderer: renders fixture scenes and transitions
// to PNG data URLs and compares pictures. With view=likeness it shows the
// likeness table's cases on the stage, one at a time, at one pixel per preview
// unit, and the export draws the same cases.
import { useEffect, useState } from 'react'
import { flushSync } from 'react-dom'
import { createRoot } from 'react-dom/client'
import '../styles.css'
import { CanvasStage } from '../editor/stage/CanvasStage'
import { TransitionRenderer } from '../editor/transitions/TransitionRenderer'
import { CanvasFrameRenderer } from '../export/frameRenderer'
import { mainThreadEncoder, type PngEncoder } from '../export/pngEncoder'
import { createPixelEncoder, rawFrameBytes, rgbaToYuv420, type PixelPath } from '../export/pixelEncoder'
import { applyEasing } from '../export/renderPlan'
import { createDefaultDocument, createKeyframeAnimation } from '../model/factories'
import type { Asset, Scene, VideoDocument } from '../model/types'
import { FIXTURE_ASSETS, fixtureDocument, transitionPair } from './exportFixtures'
import { LIKENESS_CASES, type LikenessCase } from './likenessCases'
import { layoutText, TEXT_LINE_HEIGHT, TEXT_PADDING, textFontCss } from '../model/textLayout'
import { loadTextFonts, pageTextMeasurer, textLayouts } from '../editor/stage/textMeasure'
import { extremeTextElement } from './extremesText'

export interface Difference {
  /** Share of pixels whose largest channel difference exceeds the threshold. */
  differing: number
  /** Mean absolute channel difference, 0 to 255. */
  mean: number
  width: number
  height: number
}

/** How far the stage's picture of a case lies from the export's. */
export interface Likeness {
  /** Mean absolute channel difference over the whole picture, 0 to 255. */
  mean: number
  /**
   * Share of the element pixels (those that differ from the background in
   * either picture) whose largest channel difference exceeds the threshold.
   */
  share: number
  elementPixels: number
}

export interface ExportProbe {
  /** Shows a likeness case on the stage; resolves once it is painted. */
  showCase(name: string): Promise<void>
  /** The export's frame of a likeness case at the stage's size (one pixel per preview unit). */
  renderCase(name: string, options?: { blurFallback?: boolean; width?: number }): Promise<string>
  /**
   * Compares two pictures of a case; `background` null counts every pixel as an
   * element pixel. The first picture is scaled to the second's size.
   */
  likeness(a: string, b: string, background: string | null, threshold: number): Promise<Likeness>

  /** A fixture scene's frame at 500 ms, or at `timeMs`. */
  renderScene(name: string, size: { width: number; height: number }, options?: { blurFallback?: boolean; workers?: boolean; timeMs?: number }): Promise<string>
  renderTransition(type: string, progress: number, direction?: string): Promise<string>
  /**
   * The fixture scene with every element moving over its first second, drawn at
   * each time by one renderer (which reuses a still frame's PNG) and by a fresh
   * renderer per frame; `encodings` counts the first renderer's PNG encodings.
   */
  renderMoving(name: string, timesMs: number[]): Promise<{ reused: string[]; fresh: string[]; encodings: number }>
  compare(a: string, b: string, threshold: number): Promise<Difference>
  /**
   * One frame of the export's pixel workers, of a flat picture (a rectangle on
   * a background) or of noise: its format, pixels and packed bytes (base64,
   * null when sent as they are), where its pixels were read, and the same
   * picture's pixels as the page reads them off the canvas, converted as the
   * workers convert them (base64).
   */
  pixelFrame(
    picture: 'flat' | 'noise',
    size: { width: number; height: number },
  ): Promise<{ format: string; pixels: string; packed: string | null; path: PixelPath; fromCanvas: string }>
  /**
   * Lays out a text in a box of the given width with the page's measuring, at a
   * font size of its own so that no width is cached; answers the time and lines.
   */
  layoutTime(text: string, width: number, size: number): { ms: number; lines: number }
  /**
   * A text's lines in a box of the given width: as the text layout breaks them,
   * and as the page itself breaks the same text in a paragraph of the stage's
   * text styles (read character by character from its line boxes).
   */
  lineBreaks(text: string, width: number): { layout: string[]; page: string[] }
  facilities(): Record<string, boolean>
  /**
   * Whether an export set up for a text whose font the page has loaded already
   * draws the layout the stage made of it, rather than laying the text out again.
   */
  keepsStageLayout(): Promise<boolean>
  /** Of a rectangle of the picture: how many pixels are near white, and the mean colour. */
  region(url: string, box: { x: number; y: number; width: number; height: number }): Promise<{ bright: number; mean: number[] }>
}

declare global {
  interface Window {
    __export: ExportProbe
  }
}

async function toDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve) => {
    const reader = new FileReader()
    reader.onload = () => resolve(String(reader.result))
    reader.readAsDataURL(blob)
  })
}

async function renderer(size: { width: number; height: number }, document = fixtureDocument('kinds'), options: { blurFallback?: boolean; workers?: boolean } = {}) {
  const made = new CanvasFrameRenderer({ encoder: options.workers ? undefined : mainThreadEncoder, forceBlurFallback: options.blurFallback })
  await made.initialize({ document, assets: FIXTURE_ASSETS, resolution: size })
  return made
}

/** A picture's pixels, scaled down to `width` x `height` when given (smoothly, as a photograph would be). */
async function pixels(url: string, width?: number, height?: number): Promise<ImageData> {
  const image = new Image()
  image.src = url
  await image.decode()
  const canvas = new OffscreenCanvas(width ?? image.naturalWidth, height ?? image.naturalHeight)
  const ctx = canvas.getContext('2d')!
  ctx.imageSmoothingQuality = 'high'
  ctx.drawImage(image, 0, 0, canvas.width, canvas.height)
  return ctx.getImageData(0, 0, canvas.width, canvas.height)
}

/** The size the stage shows a case at: the preview size, so one pixel per preview unit. */
const CASE_SIZE = { width: 1280, height: 720 }

function caseDocument(row: LikenessCase): VideoDocument {
  const scenes = [row.scene()]
  if (row.transition) scenes.push(row.transition.to())
  return { ...createDefaultDocument('Likeness'), canvas: { width: 1920, height: 1080 }, scenes }
}

function caseAssets(row: LikenessCase): Asset[] {
  return Object.entries(row.images?.() ?? {}).map(([id, source]) => ({ id, name: id, kind: 'image', source, hash: id, mimeType: source.slice(5, source.indexOf(';')), size: source.length }))
}

function hexToRgb(color: string): [number, number, number] {
  const hex = color.replace('#', '')
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number]
}

let showCaseOnStage: (name: string) => void = () => {}
let shownCase: string | null = null

const toBase64 = (bytes: Uint8Array) => {
  let text = ''
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(text)
}

window.__export = {
  async pixelFrame(picture, { width, height }) {
    const encoder = await createPixelEncoder(2)
    try {
      const canvas = new OffscreenCanvas(width, height)
      const context = canvas.getContext('2d', { alpha: false })!
      if (picture === 'flat') {
        context.fillStyle = '#0f172a'
        context.fillRect(0, 0, width, height)
        context.fillStyle = '#38bdf8'
        context.fillRect(width / 4, height / 4, width / 2, height / 3)
      } else {
        const noise = context.createImageData(width, height)
        crypto.getRandomValues(noise.data.subarray(0, 65536))
        for (let i = 65536; i < noise.data.length; i += 65536) crypto.getRandomValues(noise.data.subarray(i, i + 65536))
        // Opaque, as everything drawn on the export's opaque canvas is.
        for (let i = 3; i < noise.data.length; i += 4) noise.data[i] = 255
        context.putImageData(noise, 0, 0)
      }
      const fromCanvas = new Uint8Array(rawFrameBytes(width, height, 'yuv420p'))
      rgbaToYuv420(context.getImageData(0, 0, width, height).data, width, height, fromCanvas)
      const frame = await encoder.encode(canvas)
      return { format: frame.format, pixels: toBase64(frame.pixels), packed: frame.packed ? toBase64(frame.packed) : null, path: encoder.path, fromCanvas: toBase64(fromCanvas) }
    } finally {
      encoder.dispose()
    }
  },
  async keepsStageLayout() {
    const document = createDefaultDocument('Shared layout')
    const element = { ...extremeTextElement('words', 1000), id: 'el-shared-layout' }
    const scene: Scene = { ...document.scenes[0], elements: [element] }
    const layoutOf = () => textLayouts.layout(element.text, element.font, element.transform.width, element.transform.height)
    await loadTextFonts([element.font])
    const onStage = layoutOf()
    const renderer = new CanvasFrameRenderer({ encoder: mainThreadEncoder })
    await renderer.initialize({ document: { ...document, scenes: [scene] }, assets: new Map(), resolution: { width: 640, height: 360 } })
    try {
      return layoutOf() === onStage
    } finally {
      await renderer.dispose()
    }
  },
  layoutTime(text, width, size) {
    const font = { family: 'Inter', weight: 400, size, color: '#fff', align: 'left' as const }
    const start = performance.now()
    const layout = layoutText({ text, font, width, height: 1e9 }, pageTextMeasurer(font))
    return { ms: performance.now() - start, lines: layout.lines.length }
  },
  lineBreaks(text, width) {
    const font = { family: 'Inter', weight: 400, size: 40, color: '#fff', align: 'left' as const }
    const layout = layoutText({ text, font, width, height: 1e9 }, pageTextMeasurer(font)).lines.map((line) => line.text)
    const paragraph = document.createElement('div')
    paragraph.className = 'element-text'
    Object.assign(paragraph.style, {
      position: 'absolute',
      left: '0',
      top: '0',
      width: `${width}px`,
      height: 'auto',
      padding: `${TEXT_PADDING}px`,
      boxSizing: 'border-box',
      font: textFontCss(font, font.size),
      lineHeight: String(TEXT_LINE_HEIGHT),
      whiteSpace: 'pre-wrap',
      unicodeBidi: 'plaintext',
      visibility: 'hidden',
    })
    paragraph.textContent = text
    document.body.append(paragraph)
    const node = paragraph.firstChild!
    const range = document.createRange()
    const page: string[] = []
    let lineTop = -Infinity
    for (let i = 0; i < text.length; i++) {
      range.setStart(node, i)
      range.setEnd(node, i + 1)
      const top = range.getClientRects()[0]?.top
      if (text[i] === '\n') {
        lineTop = Infinity
        continue
      }
      if (page.length === 0 || (top !== undefined && top > lineTop + 1) || lineTop === Infinity) {
        page.push('')
        if (top !== undefined) lineTop = top
      }
      page[page.length - 1] += text[i]
    }
    paragraph.remove()
    return { layout, page }
  },
  async showCase(name) {
    // Shown already: the stage has nothing to paint anew.
    if (name === shownCase) return
    shownCase = name
    const painted = new Promise<void>((resolve) => {
      caseReady = resolve
    })
    flushSync(() => showCaseOnStage(name))
    await painted
  },
  async renderCase(name, options = {}) {
    const row = LIKENESS_CASES[name]
    const document = caseDocument(row)
    const assets = new Map(caseAssets(row).map((asset) => [asset.id, asset.source]))
    const made = new CanvasFrameRenderer({ encoder: mainThreadEncoder, forceBlurFallback: options.blurFallback })
    // Another width draws the case scaled, as an export of another size does.
    const width = options.width ?? CASE_SIZE.width
    await made.initialize({ document, assets, resolution: { width, height: Math.round((width * CASE_SIZE.height) / CASE_SIZE.width) } })
    try {
      const [from, to] = document.scenes
      const timeMs = row.timeMs ?? 500
      if (!row.transition) return await toDataUrl(await made.renderFrameToBlob({ scene: from, timeMs, frameIndex: 0 }))
      const blob = await made.renderTransitionFrameToBlob({
        fromScene: from,
        toScene: to,
        fromTimeMs: timeMs,
        toTimeMs: 0,
        // Eased as the render queue eases it.
        progress: applyEasing(row.transition.progress, row.transition.easing),
        transitionType: row.transition.type,
        slideDirection: row.transition.direction,
        frameIndex: 0,
      })
      return await toDataUrl(blob)
    } finally {
      await made.dispose()
    }
  },
  async likeness(a, b, background, threshold) {
    const y = await pixels(b)
    const x = await pixels(a, y.width, y.height)
    const base = background ? hexToRgb(background) : null
    let total = 0
    let elementPixels = 0
    let differing = 0
    for (let i = 0; i < x.data.length; i += 4) {
      let largest = 0
      let element = base === null
      for (let c = 0; c < 3; c++) {
        const d = Math.abs(x.data[i + c] - y.data[i + c])
        total += d
        if (d > largest) largest = d
        if (base && (Math.abs(x.data[i + c] - base[c]) > 8 || Math.abs(y.data[i + c] - base[c]) > 8)) element = true
      }
      if (element) elementPixels += 1
      if (largest > threshold) differing += 1
    }
    return { mean: total / (x.width * x.height * 3), share: elementPixels ? differing / elementPixels : 0, elementPixels }
  },
  async renderScene(name, size, options = {}) {
    const document = fixtureDocument(name)
    const made = await renderer(size, document, options)
    try {
      return await toDataUrl(await made.renderFrameToBlob({ scene: document.scenes[0], timeMs: options.timeMs ?? 500, frameIndex: 0 }))
    } finally {
      await made.dispose()
    }
  },
  async renderTransition(type, progress, direction) {
    const { from, to } = transitionPair()
    const made = await renderer({ width: 640, height: 360 })
    try {
      const blob = await made.renderTransitionFrameToBlob({
        fromScene: from,
        toScene: to,
        fromTimeMs: 500,
        toTimeMs: 0,
        progress,
        transitionType: type,
        slideDirection: direction,
        frameIndex: 0,
      })
      return await toDataUrl(blob)
    } finally {
      await made.dispose()
    }
  },
  async renderMoving(name, timesMs) {
    const document = fixtureDocument(name)
    const moving = createKeyframeAnimation('slide', 'position', [0, { x: 0, y: 0 }], [1000, { x: 120, y: 40 }], 'linear')
    const scene = { ...document.scenes[0], elements: document.scenes[0].elements.map((element) => ({ ...element, animations: [...element.animations, moving] })) }
    const size = { width: 640, height: 360 }
    let encodings = 0
    const counting: PngEncoder = { ...mainThreadEncoder, encode: (canvas) => (encodings++, mainThreadEncoder.encode(canvas)) }
    const draw = async (made: CanvasFrameRenderer, timeMs: number) => {
      if (!made.isReady()) await made.initialize({ document, assets: FIXTURE_ASSETS, resolution: size })
      return toDataUrl(await made.renderFrameToBlob({ scene, timeMs, frameIndex: 0 }))
    }
    const one = new CanvasFrameRenderer({ encoder: counting })
    const reused: string[] = []
    const fresh: string[] = []
    for (const timeMs of timesMs) {
      reused.push(await draw(one, timeMs))
      const made = new CanvasFrameRenderer({ encoder: mainThreadEncoder })
      fresh.push(await draw(made, timeMs))
      await made.dispose()
    }
    await one.dispose()
    return { reused, fresh, encodings }
  },
  async compare(a, b, threshold) {
    const [x, y] = await Promise.all([pixels(a), pixels(b)])
    if (x.width !== y.width || x.height !== y.height) return { differing: 1, mean: 255, width: x.width, height: x.height }
    let differing = 0
    let total = 0
    for (let i = 0; i < x.data.length; i += 4) {
      let largest = 0
      for (let c = 0; c < 3; c++) {
        const d = Math.abs(x.data[i + c] - y.data[i + c])
        total += d
        if (d > largest) largest = d
      }
      if (largest > threshold) differing += 1
    }
    const count = x.width * x.height
    return { differing: differing / count, mean: total / (count * 3), width: x.width, height: x.height }
  },
  async region(url, box) {
    const { data, width } = await pixels(url)
    let bright = 0
    const sum = [0, 0, 0]
    for (let y = box.y; y < box.y + box.height; y++) {
      for (let x = box.x; x < box.x + box.width; x++) {
        const i = (y * width + x) * 4
        if (data[i] > 200 && data[i + 1] > 200 && data[i + 2] > 200) bright += 1
        for (let c = 0; c < 3; c++) sum[c] += data[i + c]
      }
    }
    return { bright, mean: sum.map((total) => total / (box.width * box.height)) }
  },
  facilities() {
    const canvas = typeof OffscreenCanvas === 'undefined' ? null : new OffscreenCanvas(1, 1)
    const ctx = canvas?.getContext('2d')
    return {
      offscreenCanvas: canvas !== null,
      convertToBlob: typeof canvas?.convertToBlob === 'function',
      transferToImageBitmap: typeof canvas?.transferToImageBitmap === 'function',
      filter: ctx ? 'filter' in ctx : false,
      workers: typeof Worker !== 'undefined',
    }
  },
}

let caseReady: (() => void) | null = null

/** Resolves the pending showCase once the case's images are decoded and two frames have passed. */
function useCasePainted(name: string | null) {
  useEffect(() => {
    if (name === null) return
    let cancelled = false
    const images = Array.from(document.querySelectorAll('img'))
    void Promise.all(images.map((image) => image.decode().catch(() => {}))).then(() =>
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          if (cancelled) return
          caseReady?.()
          caseReady = null
        }),
      ),
    )
    return () => {
      cancelled = true
    }
  }, [name])
}

/** One likeness case on a read-only stage (or the transition preview) filling the 1280 x 720 window. */
function LikenessStage() {
  const [name, setName] = useState<string | null>(null)
  showCaseOnStage = setName
  useCasePainted(name)
  if (name === null) return <p data-testid="ready">ready</p>
  const row = LIKENESS_CASES[name]
  const document = caseDocument(row)
  const assets = caseAssets(row)
  const [from, to] = document.scenes
  const timeMs = row.timeMs ?? 500
  let content
  if (row.transition) {
    const { type, direction, progress, easing } = row.transition
    const transition = { type, direction, durationMs: 1000, easing: easing ?? { type: 'preset' as const, preset: 'linear' as const } }
    content = (
      <TransitionRenderer
        key={name}
        transitionState={{ fromScene: from, toScene: to as Scene, progress, transition }}
        assets={assets}
        fromSceneTimeMs={timeMs}
        toSceneTimeMs={0}
        canvas={document.canvas}
      />
    )
  } else {
    content = (
      <CanvasStage
        key={name}
        scene={from}
        assets={assets}
        selectedElementIds={[]}
        currentTimeMs={timeMs}
        canvas={document.canvas}
        onSelectElement={() => {}}
        onUpdateElement={() => {}}
      />
    )
  }
  return (
    <div className="likeness-stage" data-case={name} style={{ position: 'fixed', left: 0, top: 0, ...CASE_SIZE, background: '#000' }}>
      {/* The picture only: no rounded scene corners, no edge line, no zoom pill. */}
      <style>{'.likeness-stage .canvas-scene { border-radius: 0; box-shadow: none } .likeness-stage [data-testid="zoom-control"] { display: none }'}</style>
      {content}
    </div>
  )
}

const params = new URLSearchParams(location.search)
function App() {
  if (params.get('view') === 'likeness') return <LikenessStage />
  return <p data-testid="ready">ready</p>
}

createRoot(document.getElementById('root')!).render(<App />)
