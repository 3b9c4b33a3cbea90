// Test-only page for the frame renderer: renders fixture scenes and transitions
// to PNG data URLs, compares pictures, and shows a fixture scene on the stage at
// one pixel per preview unit for comparison with the export.
import { createRoot } from 'react-dom/client'
import '../styles.css'
import { CanvasStage } from '../editor/stage/CanvasStage'
import { CanvasFrameRenderer } from '../export/frameRenderer'
import { mainThreadEncoder, type PngEncoder } from '../export/pngEncoder'
import { createKeyframeAnimation } from '../model/factories'
import { FIXTURE_ASSETS, FIXTURE_SCENES, fixtureDocument, transitionPair } from './exportFixtures'

export interface Difference {
  /** Share of pixels whose largest channel difference exceeds the threshold. */
  differing: number
  /** Mean absolute channel difference, 0 to 255. */
  mean: number
  width: number
  height: number
}

export interface ExportProbe {
  renderScene(name: string, size: { width: number; height: number }, options?: { blurFallback?: boolean; workers?: boolean }): Promise<string>
  renderTransition(type: string, progress: number, direction?: string): Promise<string>
  /**
   * The fixture scene with every element moving over its first second, drawn at
   * each time by one renderer (which reuses a still frame's PNG) and by a fresh
   * renderer per frame; `encodings` counts the first renderer's PNG encodings.
   */
  renderMoving(name: string, timesMs: number[]): Promise<{ reused: string[]; fresh: string[]; encodings: number }>
  compare(a: string, b: string, threshold: number): Promise<Difference>
  facilities(): Record<string, boolean>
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

async function pixels(url: string): Promise<ImageData> {
  const image = new Image()
  image.src = url
  await image.decode()
  const canvas = new OffscreenCanvas(image.naturalWidth, image.naturalHeight)
  const ctx = canvas.getContext('2d')!
  ctx.drawImage(image, 0, 0)
  return ctx.getImageData(0, 0, canvas.width, canvas.height)
}

window.__export = {
  async renderScene(name, size, options = {}) {
    const document = fixtureDocument(name)
    const made = await renderer(size, document, options)
    try {
      return await toDataUrl(await made.renderFrameToBlob({ scene: document.scenes[0], timeMs: 500, frameIndex: 0 }))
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

const params = new URLSearchParams(location.search)
function App() {
  if (params.get('view') !== 'stage') return <p data-testid="ready">ready</p>
  const name = params.get('scene') ?? 'comparison'
  const document = fixtureDocument(name)
  return (
    <div style={{ position: 'fixed', left: 0, top: 0, width: 1280, height: 720 }} data-testid="stage-host">
      <CanvasStage
        scene={document.scenes[0]}
        assets={[]}
        selectedElementIds={[]}
        currentTimeMs={500}
        canvas={document.canvas}
        scenes={document.scenes}
        activeSceneId={document.scenes[0].id}
        onSelectElement={() => {}}
        onUpdateElement={() => {}}
      />
    </div>
  )
}

void FIXTURE_SCENES
createRoot(document.getElementById('root')!).render(<App />)
