// Draws export frames: a scene at a scene time, or two scenes blended by a
// transition, on an offscreen canvas of the output size, encoded as PNG. What is
// drawn comes from evaluateScene; this file only paints the nodes, the way the
// stage shows them: hidden elements are left out and a group's or frame's
// opacity fades its children with it.
import { evaluateScene, getPreviewSize, DEFAULT_PREVIEW_SIZE, type RenderNode } from '../model/sceneEvaluation'
import type {
  ArrowElement,
  Effect,
  FrameElement,
  ImageElement,
  LineElement,
  PathElement,
  PolygonElement,
  Scene,
  ShapeElement,
  TextElement,
  VideoDocument,
} from '../model/types'
import type { AssetPayloadMap } from './exportTypes'
import { sameFrameContent, type FrameContent } from './frameReuse'
import { blurContext } from './gaussianBlur'
import { createPngEncoder, type PngEncoder } from './pngEncoder'

export interface FrameRendererConfig {
  document: VideoDocument
  assets: AssetPayloadMap
  resolution: { width: number; height: number }
}

export interface FrameRequest {
  scene: Scene
  timeMs: number
  frameIndex: number
}

export interface TransitionFrameRequest {
  fromScene: Scene
  toScene: Scene
  fromTimeMs: number
  toTimeMs: number
  /** Already eased, 0 to 1. */
  progress: number
  transitionType: string
  slideDirection?: string
  frameIndex: number
}

type Context = OffscreenCanvasRenderingContext2D
type ImageSource = ImageBitmap | HTMLImageElement

export abstract class FrameRenderer {
  config: FrameRendererConfig | null = null
  initialized = false

  async initialize(config: FrameRendererConfig): Promise<void> {
    this.config = config
    await this.setup()
    this.initialized = true
  }

  async dispose(): Promise<void> {
    await this.cleanup()
    this.config = null
    this.initialized = false
  }

  isReady(): boolean {
    return this.initialized && this.config !== null
  }

  ensureReady(): void {
    if (!this.isReady()) throw new Error('Renderer not initialized. Call initialize() first.')
  }

  protected abstract setup(): Promise<void>
  protected abstract cleanup(): Promise<void>
}

const BLEND_COMPOSITES = new Set([
  'multiply',
  'screen',
  'overlay',
  'darken',
  'lighten',
  'color-dodge',
  'color-burn',
  'hard-light',
  'soft-light',
  'difference',
  'exclusion',
])

export function blendModeToComposite(mode: string): GlobalCompositeOperation {
  return BLEND_COMPOSITES.has(mode) ? (mode as GlobalCompositeOperation) : 'source-over'
}

function createContext(width: number, height: number, opaque: boolean): { canvas: OffscreenCanvas; ctx: Context } | null {
  if (typeof OffscreenCanvas === 'undefined') return null
  const canvas = new OffscreenCanvas(Math.max(1, width), Math.max(1, height))
  const ctx = canvas.getContext('2d', opaque ? { alpha: false, willReadFrequently: true } : undefined)
  return ctx ? { canvas, ctx: ctx as Context } : null
}

/** Whether the web view's 2D context draws CSS filters (WebKitGTK's has no `filter`). */
export function contextSupportsFilter(ctx: Context): boolean {
  return 'filter' in ctx
}

function enabledEffect<T extends Effect['type']>(effects: readonly Effect[], type: T): Extract<Effect, { type: T }> | undefined {
  let found: Extract<Effect, { type: T }> | undefined
  for (const effect of effects) if (effect.enabled && effect.type === type) found = effect as Extract<Effect, { type: T }>
  return found
}

export interface CanvasFrameRendererOptions {
  /** PNG encoder to use; by default a worker pool where the web view has one. */
  encoder?: PngEncoder
  /** Draw blurs by the pixel fallback even where the context has `filter`. */
  forceBlurFallback?: boolean
}

export class CanvasFrameRenderer extends FrameRenderer {
  canvas: OffscreenCanvas | null = null
  ctx: Context | null = null
  assetImages = new Map<string, ImageSource>()
  resolution = { width: 1280, height: 720 }
  scale = 1
  private encoder: PngEncoder | null = null
  private ownsEncoder = false
  /** The last plain frame drawn: what it showed and its PNG. */
  private lastFrame: { content: FrameContent; png: Promise<Blob> } | null = null
  private filterSupported = true

  constructor(private readonly options: CanvasFrameRendererOptions = {}) {
    super()
  }

  /** How many frames may usefully be encoding at the same time. */
  get parallelism(): number {
    return this.encoder?.parallelism ?? 1
  }

  protected async setup(): Promise<void> {
    const config = this.config
    if (!config) throw new Error('Config not set')
    this.resolution = { ...config.resolution }
    const preview = config.document.canvas ? getPreviewSize(config.document.canvas) : DEFAULT_PREVIEW_SIZE
    this.scale = this.resolution.width / preview.width
    const made = createContext(this.resolution.width, this.resolution.height, true)
    if (!made) throw new Error('Failed to get 2D context from OffscreenCanvas')
    this.canvas = made.canvas
    this.ctx = made.ctx
    this.filterSupported = !this.options.forceBlurFallback && contextSupportsFilter(made.ctx)
    if (this.options.encoder) {
      this.encoder = this.options.encoder
    } else {
      this.encoder = await createPngEncoder()
      this.ownsEncoder = true
    }
    await this.loadAssetImages()
  }

  protected async cleanup(): Promise<void> {
    for (const image of this.assetImages.values()) if ('close' in image) image.close()
    this.assetImages.clear()
    if (this.ownsEncoder) this.encoder?.dispose()
    this.encoder = null
    this.ownsEncoder = false
    this.lastFrame = null
    this.canvas = null
    this.ctx = null
  }

  async loadAssetImages(): Promise<void> {
    const loads: Promise<void>[] = []
    for (const [assetId, payload] of this.config?.assets ?? []) {
      if (!payload || !payload.startsWith('data:image/')) continue
      loads.push(this.loadSingleAsset(assetId, payload))
    }
    await Promise.all(loads)
  }

  async loadSingleAsset(assetId: string, dataUrl: string): Promise<void> {
    try {
      this.assetImages.set(assetId, await decodeImage(dataUrl))
    } catch (error) {
      console.warn(`Failed to load asset ${assetId}:`, error)
    }
  }

  /**
   * Draws the frame now and answers its PNG; the picture is taken before this
   * returns, so the next frame may be drawn while this one encodes. A frame that
   * shows what the previous plain frame showed answers that frame's PNG.
   */
  renderFrameToBlob(request: FrameRequest): Promise<Blob> {
    try {
      this.ensureReady()
      const content = { background: request.scene.background, nodes: evaluateScene(request.scene, request.timeMs) }
      const last = this.lastFrame
      if (last && sameFrameContent(last.content, content)) return last.png
      this.renderSceneOnto(this.ctx!, request.scene, request.timeMs, content.nodes)
      const png = this.encoder!.encode(this.canvas!)
      this.lastFrame = { content, png }
      return png
    } catch (error) {
      return Promise.reject(error)
    }
  }

  renderTransitionFrameToBlob(request: TransitionFrameRequest): Promise<Blob> {
    try {
      this.ensureReady()
      const { width, height } = this.resolution
      const outgoing = this.renderSceneToCanvas(request.fromScene, request.fromTimeMs)
      const incoming = this.renderSceneToCanvas(request.toScene, request.toTimeMs)
      const ctx = this.ctx!
      ctx.fillStyle = '#000'
      ctx.fillRect(0, 0, width, height)
      const p = request.progress
      if (request.transitionType === 'slide') this.blendSlide(ctx, outgoing, incoming, p, request.slideDirection ?? 'left')
      else if (request.transitionType === 'diffuse') this.blendDiffuse(ctx, outgoing, incoming, p)
      else this.blendFade(ctx, outgoing, incoming, p)
      return this.encoder!.encode(this.canvas!)
    } catch (error) {
      return Promise.reject(error)
    }
  }

  /** A new canvas of the output size showing the scene; blank when no context is given. */
  renderSceneToCanvas(scene: Scene, timeMs: number): OffscreenCanvas {
    const { width, height } = this.resolution
    const made = createContext(width, height, true)
    if (!made) return new OffscreenCanvas(width, height)
    this.renderSceneOnto(made.ctx, scene, timeMs)
    return made.canvas
  }

  private renderSceneOnto(ctx: Context, scene: Scene, timeMs: number, nodes = evaluateScene(scene, timeMs)) {
    const { width, height } = this.resolution
    ctx.save()
    ctx.setTransform(1, 0, 0, 1, 0, 0)
    ctx.globalAlpha = 1
    ctx.globalCompositeOperation = 'source-over'
    ctx.fillStyle = scene.background?.color ?? '#000'
    ctx.fillRect(0, 0, width, height)
    for (const node of nodes) this.renderNode(ctx, node)
    ctx.restore()
  }

  blendFade(ctx: Context, outgoing: OffscreenCanvas, incoming: OffscreenCanvas, p: number) {
    ctx.globalAlpha = 1 - p
    ctx.drawImage(outgoing, 0, 0)
    ctx.globalAlpha = p
    ctx.drawImage(incoming, 0, 0)
    ctx.globalAlpha = 1
  }

  blendSlide(ctx: Context, outgoing: OffscreenCanvas, incoming: OffscreenCanvas, p: number, direction: string) {
    const { width: W, height: H } = this.resolution
    const positions: Record<string, [number, number, number, number]> = {
      left: [-p * W, 0, (1 - p) * W, 0],
      right: [p * W, 0, -(1 - p) * W, 0],
      up: [0, -p * H, 0, (1 - p) * H],
      down: [0, p * H, 0, -(1 - p) * H],
    }
    const [ox, oy, ix, iy] = positions[direction] ?? [0, 0, 0, 0]
    ctx.drawImage(outgoing, ox, oy)
    ctx.drawImage(incoming, ix, iy)
  }

  blendDiffuse(ctx: Context, outgoing: OffscreenCanvas, incoming: OffscreenCanvas, p: number) {
    const { width: W, height: H } = this.resolution
    const layers = (source: OffscreenCanvas, strength: number, copies: number) => {
      ctx.globalAlpha = strength / (copies + 1)
      for (let k = 0; k <= copies; k++) {
        const m = 2 * k * (source === outgoing ? p : 1 - p)
        ctx.drawImage(source, -m, -m, W + 2 * m, H + 2 * m)
      }
    }
    layers(outgoing, 1 - p, Math.ceil(3 * p))
    layers(incoming, p, Math.ceil(3 * (1 - p)))
    ctx.globalAlpha = 1
  }

  renderNode(ctx: Context, node: RenderNode): void {
    // What the stage hides is not in the video either.
    if (!node.element.visible) return
    const s = this.scale
    const T = node.transform
    const x = T.x * s
    const y = T.y * s
    const w = Math.max(T.width * s, 0)
    const h = Math.max(T.height * s, 0)
    const blend = node.effects.find((effect) => effect.enabled && effect.type === 'blendMode')
    const blur = this.filterSupported ? undefined : enabledEffect(node.effects, 'blur')
    if (blend || (blur && blur.amount > 0)) {
      this.renderNodeThroughLayer(ctx, node, x, y, w, h, blend && blend.type === 'blendMode' ? blend.mode : 'normal')
      return
    }
    ctx.save()
    ctx.translate(x + w / 2, y + h / 2)
    ctx.rotate((T.rotation * Math.PI) / 180)
    ctx.scale(T.scale, T.scale)
    ctx.translate(-w / 2, -h / 2)
    // Multiplied, so a group's or frame's opacity reaches its children as on the stage.
    ctx.globalAlpha *= T.opacity
    this.applyEffectsToContext(ctx, node.effects)
    this.renderElementContent(ctx, node, w, h)
    ctx.restore()
  }

  /**
   * Draws the node on a transparent layer and the layer onto the target: with
   * the blend mode's composite operation, and blurred by pixels where the
   * context cannot filter. The layer holds the node's turned and scaled box and
   * a margin for shadows and blur.
   */
  private renderNodeThroughLayer(ctx: Context, node: RenderNode, x: number, y: number, w: number, h: number, mode: string) {
    const s = this.scale
    const T = node.transform
    const blur = this.filterSupported ? undefined : enabledEffect(node.effects, 'blur')
    const sigma = blur ? blur.amount * s : 0
    const margin = Math.max(50 * s, Math.ceil(3 * sigma))
    const angle = (T.rotation * Math.PI) / 180
    const cos = Math.abs(Math.cos(angle))
    const sin = Math.abs(Math.sin(angle))
    const layerWidth = Math.ceil((w * cos + h * sin) * T.scale + 2 * margin)
    const layerHeight = Math.ceil((w * sin + h * cos) * T.scale + 2 * margin)
    if (!(layerWidth > 0) || !(layerHeight > 0)) return
    const made = createContext(layerWidth, layerHeight, false)
    if (!made) return
    const layer = made.ctx
    layer.translate(layerWidth / 2, layerHeight / 2)
    layer.rotate(angle)
    layer.scale(T.scale, T.scale)
    layer.translate(-w / 2, -h / 2)
    layer.globalAlpha = T.opacity
    this.applyEffectsToContext(layer, node.effects)
    this.renderElementContent(layer, node, w, h)
    if (sigma > 0) {
      layer.setTransform(1, 0, 0, 1, 0, 0)
      blurContext(layer, layerWidth, layerHeight, sigma)
    }
    const previous = ctx.globalCompositeOperation
    ctx.globalCompositeOperation = blendModeToComposite(mode)
    ctx.drawImage(made.canvas, x + w / 2 - layerWidth / 2, y + h / 2 - layerHeight / 2)
    ctx.globalCompositeOperation = previous
  }

  /** Sets shadows and blur; a later effect of a type overrides an earlier one. */
  applyEffectsToContext(ctx: Context, effects: readonly Effect[]) {
    const s = this.scale
    for (const effect of effects) {
      if (!effect.enabled) continue
      if (effect.type === 'dropShadow') {
        ctx.shadowOffsetX = effect.offsetX * s
        ctx.shadowOffsetY = effect.offsetY * s
        ctx.shadowBlur = effect.blur * s
        ctx.shadowColor = effect.color
      } else if (effect.type === 'blur' && this.filterSupported) {
        ctx.filter = `blur(${effect.amount * s}px)`
      }
    }
  }

  resetEffects(ctx: Context) {
    ctx.shadowOffsetX = 0
    ctx.shadowOffsetY = 0
    ctx.shadowBlur = 0
    ctx.shadowColor = 'transparent'
    if (this.filterSupported) ctx.filter = 'none'
  }

  renderElementContent(ctx: Context, node: RenderNode, w: number, h: number) {
    const element = node.element
    const color = node.transform.color
    switch (element.type) {
      case 'text':
        return this.renderTextElement(ctx, element, w, h, node.transform.reveal, color)
      case 'shape':
        return this.renderShapeElement(ctx, element, w, h, color)
      case 'ellipse':
        return this.renderEllipseElement(ctx, element.fill, element.stroke, element.strokeWidth, w, h, color)
      case 'line':
        return this.renderLineElement(ctx, element, w, h, color)
      case 'arrow':
        return this.renderArrowElement(ctx, element, w, h, color)
      case 'polygon':
        return this.renderPolygonElement(ctx, element, w, h, color)
      case 'path':
        return this.renderPathElement(ctx, element, color)
      case 'image':
        return this.renderImageElement(ctx, element, w, h)
      case 'group':
        for (const child of node.children) this.renderNode(ctx, child)
        return
      case 'frame':
        return this.renderFrameElement(ctx, element, node.children, w, h, color)
      default:
        return
    }
  }

  renderTextElement(ctx: Context, element: TextElement, w: number, h: number, reveal: number, color: string | null) {
    const s = this.scale
    const font = element.font
    const size = font.size * s
    ctx.font = `${font.weight} ${size}px "${String(font.family).replace(/"/g, '')}"`
    ctx.fillStyle = color ?? font.color
    ctx.textBaseline = 'top'
    let x = 0
    if (font.align === 'center') {
      ctx.textAlign = 'center'
      x = w / 2
    } else if (font.align === 'right') {
      ctx.textAlign = 'right'
      x = w
    } else {
      ctx.textAlign = 'left'
    }
    ctx.save()
    if (reveal < 1) {
      ctx.beginPath()
      ctx.rect(0, 0, w * Math.max(reveal, 0), h)
      ctx.clip()
    }
    const lineHeight = 1.2 * size
    let y = 0
    for (const line of String(element.text ?? '').split('\n')) {
      if (y + lineHeight > h) break
      ctx.fillText(line, x, y, w)
      y += lineHeight
    }
    ctx.restore()
  }

  private strokeOutline(ctx: Context, stroke: string | null | undefined, strokeWidth: number) {
    const width = strokeWidth * this.scale
    if (!stroke || !(width > 0)) return
    ctx.strokeStyle = stroke
    ctx.lineWidth = width
    ctx.stroke()
  }

  renderShapeElement(ctx: Context, element: ShapeElement, w: number, h: number, color: string | null) {
    if (element.shape === 'ellipse') {
      this.renderEllipseElement(ctx, element.fill, element.stroke, element.strokeWidth, w, h, color)
      return
    }
    this.roundRect(ctx, 0, 0, w, h, 12 * this.scale)
    const fill = color ?? element.fill
    if (fill) {
      ctx.fillStyle = fill
      ctx.fill()
    }
    this.strokeOutline(ctx, element.stroke, element.strokeWidth)
  }

  renderEllipseElement(
    ctx: Context,
    fillColor: string | null,
    stroke: string | null,
    strokeWidth: number,
    w: number,
    h: number,
    color: string | null,
  ) {
    ctx.beginPath()
    ctx.ellipse(w / 2, h / 2, w / 2, h / 2, 0, 0, Math.PI * 2)
    const fill = color ?? fillColor
    if (fill) {
      ctx.fillStyle = fill
      ctx.fill()
    }
    this.strokeOutline(ctx, stroke, strokeWidth)
  }

  renderLineElement(ctx: Context, element: LineElement, w: number, h: number, color: string | null) {
    ctx.beginPath()
    ctx.moveTo(0, h / 2)
    ctx.lineTo(w, h / 2)
    ctx.strokeStyle = color ?? element.stroke
    ctx.lineWidth = element.strokeWidth * this.scale
    ctx.lineCap = (element.strokeCap as CanvasLineCap) ?? 'butt'
    ctx.stroke()
  }

  renderArrowElement(ctx: Context, element: ArrowElement, w: number, h: number, color: string | null) {
    const a = element.headSize * this.scale
    const arrowColor = color ?? element.stroke
    const width = element.strokeWidth * this.scale
    ctx.strokeStyle = arrowColor
    ctx.fillStyle = arrowColor
    ctx.lineWidth = width
    ctx.beginPath()
    ctx.moveTo(a, h / 2)
    ctx.lineTo(w - a, h / 2)
    ctx.stroke()
    const end = (style: string, tip: number, base: number) => {
      if (style === 'none') return
      ctx.beginPath()
      ctx.moveTo(tip, h / 2)
      ctx.lineTo(base, h / 2 - a / 2)
      ctx.lineTo(base, h / 2 + a / 2)
      ctx.closePath()
      if (style === 'filled') ctx.fill()
      else ctx.stroke()
    }
    end(element.headStyle, w, w - a)
    end(element.tailStyle, 0, a)
  }

  renderPolygonElement(ctx: Context, element: PolygonElement, w: number, h: number, color: string | null) {
    const sides = Math.max(3, Math.floor(element.sides || 0))
    const radius = Math.min(w, h) / 2
    const inner = element.innerRadius
    ctx.beginPath()
    for (let i = 0; i < sides; i++) {
      const angle = (i * 2 * Math.PI) / sides - Math.PI / 2
      const point = [w / 2 + Math.cos(angle) * radius, h / 2 + Math.sin(angle) * radius] as const
      if (i === 0) ctx.moveTo(point[0], point[1])
      else ctx.lineTo(point[0], point[1])
      if (inner !== undefined && inner < 1) {
        const innerAngle = angle + Math.PI / sides
        ctx.lineTo(w / 2 + Math.cos(innerAngle) * radius * inner, h / 2 + Math.sin(innerAngle) * radius * inner)
      }
    }
    ctx.closePath()
    const fill = color ?? element.fill
    if (fill) {
      ctx.fillStyle = fill
      ctx.fill()
    }
    this.strokeOutline(ctx, element.stroke, element.strokeWidth)
  }

  renderPathElement(ctx: Context, element: PathElement, color: string | null) {
    let path: Path2D
    try {
      path = new Path2D(element.d)
    } catch {
      return
    }
    ctx.save()
    ctx.scale(this.scale, this.scale)
    if (element.fill) {
      ctx.fillStyle = color ?? element.fill
      ctx.fill(path, element.fillRule ?? 'nonzero')
    }
    if (element.stroke && element.strokeWidth * this.scale > 0) {
      ctx.strokeStyle = color ?? element.stroke
      ctx.lineWidth = element.strokeWidth
      ctx.stroke(path)
    }
    ctx.restore()
  }

  renderImageElement(ctx: Context, element: ImageElement, w: number, h: number) {
    const image = this.assetImages.get(element.assetId)
    if (!image) {
      this.renderImagePlaceholder(ctx, w, h)
      return
    }
    const sw = 'naturalWidth' in image ? image.naturalWidth : image.width
    const sh = 'naturalHeight' in image ? image.naturalHeight : image.height
    if (!(sw > 0) || !(sh > 0) || !(w > 0) || !(h > 0)) return
    if (element.fit === 'cover') {
      const box = w / h
      let cw = sw
      let ch = sh
      if (sw / sh > box) cw = sh * box
      else ch = sw / box
      ctx.drawImage(image, (sw - cw) / 2, (sh - ch) / 2, cw, ch, 0, 0, w, h)
    } else {
      const fit = Math.min(w / sw, h / sh)
      const dw = sw * fit
      const dh = sh * fit
      ctx.drawImage(image, (w - dw) / 2, (h - dh) / 2, dw, dh)
    }
  }

  renderImagePlaceholder(ctx: Context, w: number, h: number) {
    const gradient = ctx.createLinearGradient(0, 0, w, h)
    gradient.addColorStop(0, 'rgba(56, 189, 248, 0.4)')
    gradient.addColorStop(1, 'rgba(15, 23, 42, 0.8)')
    ctx.fillStyle = gradient
    ctx.fillRect(0, 0, w, h)
    ctx.strokeStyle = 'rgba(226, 232, 240, 0.2)'
    ctx.lineWidth = 1
    const step = 16 * this.scale
    if (!(step > 0)) return
    ctx.beginPath()
    for (let x = 0; x < w; x += step) {
      ctx.moveTo(x, 0)
      ctx.lineTo(x, h)
    }
    ctx.stroke()
  }

  renderFrameElement(ctx: Context, element: FrameElement, children: RenderNode[], w: number, h: number, color: string | null) {
    const background = color ?? element.background?.color
    if (background) {
      ctx.fillStyle = background
      ctx.fillRect(0, 0, w, h)
    }
    ctx.save()
    if (element.layout?.clip) {
      ctx.beginPath()
      ctx.rect(0, 0, w, h)
      ctx.clip()
    }
    for (const child of children) this.renderNode(ctx, child)
    ctx.restore()
  }

  roundRect(ctx: Context, x: number, y: number, w: number, h: number, radius: number) {
    const r = Math.max(0, Math.min(radius, w / 2, h / 2))
    ctx.beginPath()
    ctx.moveTo(x + r, y)
    ctx.lineTo(x + w - r, y)
    ctx.quadraticCurveTo(x + w, y, x + w, y + r)
    ctx.lineTo(x + w, y + h - r)
    ctx.quadraticCurveTo(x + w, y + h, x + w - r, y + h)
    ctx.lineTo(x + r, y + h)
    ctx.quadraticCurveTo(x, y + h, x, y + h - r)
    ctx.lineTo(x, y + r)
    ctx.quadraticCurveTo(x, y, x + r, y)
    ctx.closePath()
  }
}

async function decodeImage(dataUrl: string): Promise<ImageSource> {
  if (typeof Image !== 'undefined') {
    // An <img> decodes SVG as well, which createImageBitmap of a blob does not.
    const image = new Image()
    image.src = dataUrl
    await image.decode()
    try {
      return await createImageBitmap(image)
    } catch {
      return image
    }
  }
  const blob = await (await fetch(dataUrl)).blob()
  return createImageBitmap(blob)
}
