// Draws export frames: a scene at a scene time, or two scenes blended by a
// transition, on an offscreen canvas of the output size, taken off by its
// encoder (PNG pictures, or raw pixels for the video). What is
// drawn comes from evaluateScene; this file only paints the nodes, the way the
// stage shows them: hidden elements are left out, and an element that the stage
// composites as one picture (faded, shadowed, blurred or blended, a group with
// its children) is drawn on a layer of its own. The geometry and colours both
// views must agree on come from model/drawing.
import {
  arrowHead,
  elementEffects,
  filterReach,
  FRAME_CORNER_RADIUS,
  paintColor,
  POLYGON_SPACE,
  polygonInSpace,
  shapeCornerRadius,
  strokeBand,
  strokeEdges,
  transitionLayers,
  type ElementEffects,
  type ElementFilter,
  type StrokeBand,
  type TransitionLayer,
} from '../model/drawing'
import { evaluateScene, getPreviewSize, DEFAULT_PREVIEW_SIZE, type RenderNode } from '../model/sceneEvaluation'
import type {
  ArrowElement,
  DropShadowEffect,
  Element,
  EllipseElement,
  FontStyle,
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
import { BLEND_MODE_VALUES } from '../model/types'
import { lineCrosses, runCrosses, textFontCss, visibleLines, visibleRuns } from '../model/textLayout'
import { EVERYWHERE, growRegion, type Region } from '../model/shownRegion'
import { loadTextFonts, textLayouts } from '../editor/stage/textMeasure'
import type { AssetPayloadMap } from './exportTypes'
import { sameFrameContent, type FrameContent } from './frameReuse'
import { blurContext } from './gaussianBlur'
import { LayerPool, type Layer, type LayerRegion } from './layerPool'
import type { RawFrameSize } from './nativeCommands'
import { createPngEncoder, type FrameEncoder } from './pngEncoder'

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

const BLEND_COMPOSITES = new Set<string>(BLEND_MODE_VALUES.filter((mode) => mode !== 'normal'))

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

export interface CanvasFrameRendererOptions<F = Blob> {
  /** What takes each finished picture off the canvas; by default PNG by a worker pool where the web view has one. */
  encoder?: FrameEncoder<F>
  /** Makes the encoder at set-up (and disposes of it with the renderer). */
  createEncoder?: () => Promise<FrameEncoder<F>>
  /** Draw blurs by the pixel fallback even where the context has `filter`. */
  forceBlurFallback?: boolean
}

export class CanvasFrameRenderer<F = Blob> extends FrameRenderer {
  canvas: OffscreenCanvas | null = null
  ctx: Context | null = null
  assetImages = new Map<string, ImageSource>()
  resolution = { width: 1280, height: 720 }
  scale = 1
  private encoder: FrameEncoder<F> | null = null
  private ownsEncoder = false
  /** The last plain frame drawn: what it showed and its encoding. */
  private lastFrame: { content: FrameContent; png: Promise<F> } | null = null
  private filterSupported = true
  private layers: LayerPool | null = null

  constructor(private readonly options: CanvasFrameRendererOptions<F> = {}) {
    super()
  }

  /** How many frames may usefully be encoding at the same time. */
  get parallelism(): number {
    return this.encoder?.parallelism ?? 1
  }

  /** Once set up, the raw frames it will make, where its encoder makes raw frames. */
  get rawFrameFormat(): RawFrameSize | null {
    return this.encoder?.rawFormat?.(this.resolution.width, this.resolution.height) ?? null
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
    this.layers = new LayerPool(this.resolution.width, this.resolution.height)
    if (this.options.encoder) {
      this.encoder = this.options.encoder
    } else {
      // Without a maker of its own, F is Blob: the renderer's frames are PNG pictures.
      this.encoder = await (this.options.createEncoder ?? (createPngEncoder as unknown as () => Promise<FrameEncoder<F>>))()
      this.ownsEncoder = true
    }
    await Promise.all([this.loadAssetImages(), loadTextFonts(documentTextFonts(config.document))])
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
    this.layers = null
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
   * Draws the frame now and answers its encoding; the picture is taken before this
   * returns, so the next frame may be drawn while this one encodes. A frame that
   * shows what the previous plain frame showed answers that same frame.
   */
  renderFrameToBlob(request: FrameRequest): Promise<F> {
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

  renderTransitionFrameToBlob(request: TransitionFrameRequest): Promise<F> {
    try {
      this.ensureReady()
      // Only the very frame before may be reused: its encoding may be gone once the next is stored.
      this.lastFrame = null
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
    this.blendTransition(ctx, outgoing, incoming, 'fade', undefined, p)
  }

  blendSlide(ctx: Context, outgoing: OffscreenCanvas, incoming: OffscreenCanvas, p: number, direction: string) {
    this.blendTransition(ctx, outgoing, incoming, 'slide', direction, p)
  }

  blendDiffuse(ctx: Context, outgoing: OffscreenCanvas, incoming: OffscreenCanvas, p: number) {
    this.blendTransition(ctx, outgoing, incoming, 'diffuse', undefined, p)
  }

  /**
   * The outgoing scene, then the incoming one over it, each with the opacity,
   * blur and offset the preview gives its layer. The preview's blur is in preview
   * units, so it grows with the output size.
   */
  private blendTransition(ctx: Context, outgoing: OffscreenCanvas, incoming: OffscreenCanvas, type: string, direction: string | undefined, p: number) {
    const { width: W, height: H } = this.resolution
    const layers = transitionLayers(type, direction, p)!
    const draw = (scene: OffscreenCanvas, layer: TransitionLayer) => {
      ctx.globalAlpha = layer.opacity
      const x = layer.x * W
      const y = layer.y * H
      const sigma = layer.blur * this.scale
      if (sigma > 0) this.drawBlurred(ctx, scene, sigma, x, y)
      else ctx.drawImage(scene, x, y)
    }
    draw(outgoing, layers.from)
    draw(incoming, layers.to)
    ctx.globalAlpha = 1
  }

  /** Draws a picture blurred by `sigma` output pixels; beyond its edges counts as transparent. */
  private drawBlurred(ctx: Context, picture: OffscreenCanvas, sigma: number, x: number, y: number) {
    if (this.filterSupported) {
      ctx.filter = `blur(${sigma}px)`
      ctx.drawImage(picture, x, y)
      ctx.filter = 'none'
      return
    }
    const layer = this.layers?.acquire()
    if (!layer) return
    layer.ctx.drawImage(picture, 0, 0)
    blurContext(layer.ctx, picture.width, picture.height, sigma)
    ctx.drawImage(layer.canvas, x, y)
    this.layers!.release(layer)
  }

  renderNode(ctx: Context, node: RenderNode): void {
    // What the stage hides is not in the video either.
    if (!node.element.visible) return
    const T = node.transform
    const w = Math.max(T.width * this.scale, 0)
    const h = Math.max(T.height * this.scale, 0)
    const look = elementEffects(node.effects)
    ctx.save()
    ctx.setTransform(this.nodeMatrix(ctx.getTransform(), node))
    // A colour the canvas cannot read leaves the style as it was: start every
    // node from no paint, so such a colour paints nothing, as on the stage.
    ctx.fillStyle = NO_PAINT
    ctx.strokeStyle = NO_PAINT
    if (this.drawsAsOnePicture(node, look)) {
      this.renderNodeAsLayer(ctx, node, look, w, h)
    } else {
      ctx.globalAlpha *= T.opacity
      this.drawBoxShadow(ctx, node, look.boxShadow, w, h)
      this.renderElementContent(ctx, node, w, h)
    }
    ctx.restore()
  }

  /**
   * The transform a node's content is drawn under, its box's top-left corner at
   * the origin: the parent's, moved to the box's centre, turned and scaled about
   * it. Child boxes are relative to the parent's, so its moves carry over.
   */
  private nodeMatrix(parent: DOMMatrix, node: RenderNode): DOMMatrix {
    const s = this.scale
    const T = node.transform
    const w = Math.max(T.width * s, 0)
    const h = Math.max(T.height * s, 0)
    return parent
      .translate(T.x * s + w / 2, T.y * s + h / 2)
      .rotate(T.rotation)
      .scale(T.scale)
      .translate(-w / 2, -h / 2)
  }

  /**
   * Output pixels a node may paint when drawn under `m` (its nodeMatrix): its
   * content's bounds grown by what its filters spread; null where that cannot be
   * told (a path may draw anywhere).
   */
  private paintBounds(node: RenderNode, m: DOMMatrix): Bounds | null {
    const bounds = this.contentBounds(node, m)
    if (!bounds) return null
    const grow = filterReach(elementEffects(node.effects).filters)
    return grow > 0 ? growBounds(bounds, grow * this.scale * uniformScale(m)) : bounds
  }

  /**
   * Output pixels a node's content may cover before its filters: its box grown by
   * what spills over it (outside strokes, line caps, arrow heads, a box shadow),
   * with its children's as they paint.
   */
  private contentBounds(node: RenderNode, m: DOMMatrix): Bounds | null {
    const s = this.scale
    const w = Math.max(node.transform.width * s, 0)
    const h = Math.max(node.transform.height * s, 0)
    const spill = this.spill(node)
    if (spill === null) return null
    let bounds = transformedRect(m, -spill, -spill, w + 2 * spill, h + 2 * spill)
    const element = node.element
    if (!(element.type === 'frame' && element.layout?.clip)) {
      for (const child of node.children) {
        const inner = this.paintBounds(child, this.nodeMatrix(m, child))
        if (!inner) return null
        bounds = unite(bounds, inner)
      }
    }
    const boxShadow = elementEffects(node.effects).boxShadow
    const grow = boxShadow ? Math.hypot(boxShadow.offsetX, boxShadow.offsetY) + Math.abs(boxShadow.spread) + boxShadow.blur : 0
    return growBounds(bounds, grow * s * uniformScale(m) + 2)
  }

  /**
   * The pixels of a node's content that can reach the target (the frame, or the
   * layer of an element around it) through its filters (applied in list order
   * under `m`): the target itself, widened for each filter from the last back to
   * the first by what that filter brings in (a blur's reach, a shadow's offset
   * and reach).
   */
  private filterSources(filters: readonly ElementFilter[], m: DOMMatrix, target: Bounds): Bounds {
    let bounds = target
    const k = this.scale * uniformScale(m)
    for (const filter of [...filters].reverse()) {
      if (filter.type === 'blur') {
        bounds = growBounds(bounds, 3 * filter.amount * k + 2)
        continue
      }
      const { x, y } = this.shadowOffset(filter, m)
      bounds = growBounds(unite(bounds, { x0: bounds.x0 - x, y0: bounds.y0 - y, x1: bounds.x1 - x, y1: bounds.y1 - y }), 3 * filter.blur * k + 2)
    }
    return bounds
  }

  /** How far, in the node's own output pixels, its content may reach beyond its box. */
  private spill(node: RenderNode): number | null {
    const s = this.scale
    const element = node.element
    switch (element.type) {
      case 'shape':
      case 'ellipse':
        return element.strokeAlignment === 'outside' ? Math.max(element.strokeWidth, 0) * s : 0
      case 'line':
        return element.strokeWidth * s
      case 'arrow':
        return (element.headSize + 1) * element.strokeWidth * s
      case 'polygon':
        // Clipped at its box, as the stage's drawing is.
        return 0
      case 'text':
        return (element.font?.size ?? 0) * s
      case 'path':
        return null
      default:
        return 0
    }
  }

  /**
   * Whether the node must be drawn on a layer of its own and composited as one
   * picture, as the stage composites its box: filters (drop shadows, blurs) act
   * on the whole element, a group with its children; opacity fades the element
   * as a whole, so overlapping parts do not show through each other; a blend
   * mode blends the whole element; and a box isolates its children's blend modes.
   */
  private drawsAsOnePicture(node: RenderNode, look: ElementEffects): boolean {
    if (look.filters.length > 0 || (look.blendMode !== null && look.blendMode !== 'normal')) return true
    if (node.transform.opacity < 1 && !this.paintsOnce(node, look)) return true
    return node.children.some((child) => child.effects.some((effect) => effect.enabled && effect.type === 'blendMode'))
  }

  /** Whether the node's content covers each pixel at most once, so a plain global alpha fades it as a whole. */
  private paintsOnce(node: RenderNode, look: ElementEffects): boolean {
    if (look.boxShadow || node.children.length > 0) return false
    const element = node.element
    switch (element.type) {
      case 'shape':
      case 'ellipse':
      case 'polygon':
      case 'path':
        return !(paintColor(node, 'fill', element.fill) && paintColor(node, 'stroke', element.stroke) && element.strokeWidth > 0)
      case 'arrow':
        return arrowHead(element.headSize, element.headStyle) === null
      case 'image':
        return this.assetImages.has(element.assetId)
      case 'frame':
      case 'group':
        return false
      default:
        return true
    }
  }

  /**
   * Draws the node on a transparent layer under the same transform, applies its
   * filters to the layer in list order, each in the element's own space (a
   * shadow's offset turns and scales with the element), and composites the layer
   * with the node's opacity and blend mode.
   */
  private renderNodeAsLayer(ctx: Context, node: RenderNode, look: ElementEffects, w: number, h: number) {
    const m = ctx.getTransform()
    // The layer holds what the element paints and what its filters spread it to,
    // also beyond the frame, as far as its filters can bring it into the frame.
    const target = { x0: 0, y0: 0, x1: ctx.canvas.width, y1: ctx.canvas.height }
    const sources = this.filterSources(look.filters, m, target)
    const painted = this.paintBounds(node, m)
    const region = this.layerRegion(painted ? intersect(painted, sources) : sources, target)
    if (region.width <= 0 || region.height <= 0) return
    const first = this.layers?.acquire(region)
    if (!first) return
    // The node's transform, moved so that the region's corner is the layer's origin.
    first.ctx.setTransform(m.a, m.b, m.c, m.d, m.e - region.x, m.f - region.y)
    this.drawBoxShadow(first.ctx, node, look.boxShadow, w, h)
    this.renderElementContent(first.ctx, node, w, h)
    const opacity = node.transform.opacity
    const composite = blendModeToComposite(look.blendMode ?? 'normal')
    // Drawing a shadow straight onto the target is the same as compositing the
    // shadowed picture when nothing fades or blends it afterwards.
    const last = look.filters[look.filters.length - 1]
    const shadowOnTarget = last?.type === 'dropShadow' && opacity >= 1 && composite === 'source-over' ? last : null
    let picture = first
    for (const filter of look.filters) {
      if (filter === shadowOnTarget) break
      picture = this.applyFilter(picture, filter, m)
    }
    ctx.save()
    ctx.setTransform(1, 0, 0, 1, 0, 0)
    ctx.globalAlpha *= opacity
    ctx.globalCompositeOperation = composite
    if (shadowOnTarget) this.setShadow(ctx, shadowOnTarget, m, 2)
    ctx.drawImage(picture.canvas, region.x, region.y)
    ctx.restore()
    this.layers!.release(picture)
  }

  /**
   * The whole pixels of a layer over the bounds; at most four times the frame's
   * area (a huge element with a far shadow), kept then to the target and half the
   * frame's size around it, so that the web view can still give the layer a canvas.
   */
  private layerRegion(bounds: Bounds, target: Bounds): LayerRegion {
    const { width, height } = this.resolution
    const region = wholePixels(bounds)
    if (region.width * region.height <= 4 * width * height) return region
    return wholePixels(intersect(bounds, growBounds(target, Math.max(width, height) / 2)))
  }

  /** One filter on a layer's picture; answers the layer that holds the result, over the same region. */
  private applyFilter(picture: Layer, filter: ElementFilter, m: DOMMatrix): Layer {
    const { region } = picture
    if (filter.type === 'blur') {
      const sigma = filter.amount * this.scale * uniformScale(m)
      if (!(sigma > 0)) return picture
      if (!this.filterSupported) {
        picture.ctx.save()
        picture.ctx.setTransform(1, 0, 0, 1, 0, 0)
        blurContext(picture.ctx, region.width, region.height, sigma)
        picture.ctx.restore()
        return picture
      }
    }
    const out = this.layers!.acquire(region)
    if (!out) return picture
    if (filter.type === 'blur') out.ctx.filter = `blur(${filter.amount * this.scale * uniformScale(m)}px)`
    else this.setShadow(out.ctx, filter, m, 2)
    out.ctx.drawImage(picture.canvas, 0, 0)
    this.layers!.release(picture)
    return out
  }

  /**
   * Canvas shadows are in output pixels: the element's offset and blur are
   * carried through its transform. A canvas shadow's blur is twice the Gaussian's
   * deviation, as a box shadow's is; a drop-shadow filter's blur is the deviation
   * itself, so `blurPerDeviation` is 2 for filters and 1 for box shadows.
   */
  private setShadow(ctx: Context, shadow: { offsetX: number; offsetY: number; blur: number; color: string }, m: DOMMatrix, blurPerDeviation: number) {
    const offset = this.shadowOffset(shadow, m)
    ctx.shadowOffsetX = offset.x
    ctx.shadowOffsetY = offset.y
    ctx.shadowBlur = blurPerDeviation * shadow.blur * this.scale * uniformScale(m)
    ctx.shadowColor = shadow.color
  }

  /** A shadow's offset in output pixels, turned and scaled with the element. */
  private shadowOffset(shadow: { offsetX: number; offsetY: number }, m: DOMMatrix): { x: number; y: number } {
    const s = this.scale
    return { x: (m.a * shadow.offsetX + m.c * shadow.offsetY) * s, y: (m.b * shadow.offsetX + m.d * shadow.offsetY) * s }
  }

  /**
   * A drop shadow with a spread: the shadow of the element's box (grown by the
   * spread, with the box's own corner radius), drawn outside the box only and
   * under the content, like a box shadow. The shape itself is drawn far off the
   * canvas and only its shadow is brought into place.
   */
  private drawBoxShadow(ctx: Context, node: RenderNode, shadow: DropShadowEffect | null, w: number, h: number) {
    if (!shadow) return
    const s = this.scale
    const radius = this.boxCornerRadius(node) * s
    const spread = shadow.spread * s
    ctx.save()
    ctx.beginPath()
    ctx.rect(-1e6, -1e6, 2e6, 2e6)
    roundRectPath(ctx, 0, 0, w, h, radius)
    ctx.clip('evenodd')
    const m = ctx.getTransform()
    const away = 4 * (this.resolution.width + this.resolution.height) + (w + h) * uniformScale(m)
    this.setShadow(ctx, shadow, m, 1)
    ctx.shadowOffsetX += away
    ctx.setTransform(m.a, m.b, m.c, m.d, m.e - away, m.f)
    ctx.fillStyle = '#000'
    ctx.beginPath()
    roundRectPath(ctx, -spread, -spread, w + 2 * spread, h + 2 * spread, radius > 0 ? Math.max(radius + spread, 0) : 0)
    ctx.fill()
    ctx.restore()
  }

  /** The corner radius of the element's own box on the stage (not of a shape drawn inside it). */
  private boxCornerRadius(node: RenderNode): number {
    const element = node.element
    if (element.type === 'frame') return FRAME_CORNER_RADIUS
    if (element.type === 'image') return element.borderRadius ?? 0
    return 0
  }

  renderElementContent(ctx: Context, node: RenderNode, w: number, h: number) {
    const element = node.element
    switch (element.type) {
      case 'text':
        return this.renderTextElement(ctx, node, w, h)
      case 'shape':
        return this.renderShapeElement(ctx, node, element, w, h)
      case 'ellipse':
        return this.renderEllipseElement(ctx, node, element, w, h)
      case 'line':
        return this.renderLineElement(ctx, element, w, h, paintColor(node, 'stroke', element.stroke))
      case 'arrow':
        return this.renderArrowElement(ctx, element, w, h, paintColor(node, 'stroke', element.stroke))
      case 'polygon':
        return this.renderPolygonElement(ctx, node, element, w, h)
      case 'path':
        return this.renderPathElement(ctx, node, element)
      case 'image':
        return this.renderImageElement(ctx, element, w, h)
      case 'group':
        for (const child of node.children) this.renderNode(ctx, child)
        return
      case 'frame':
        return this.renderFrameElement(ctx, element, node.children, w, h, paintColor(node, 'fill', element.background?.color))
      default:
        return
    }
  }

  /**
   * Draws the lines of the text layout the stage shows, scaled to the output: the
   * same breaks, padding, line height and alignment, clipped to the box (and to
   * the revealed share of it) as the stage's text box clips.
   */
  renderTextElement(ctx: Context, node: RenderNode, w: number, h: number) {
    const element = node.element as TextElement
    const font = element.font
    if (!font) return
    const s = this.scale
    const T = node.transform
    const width = Math.max(T.width, 0)
    const height = Math.max(T.height, 0)
    // Laid out once while what the layout reads stays the same, frame after
    // frame, and shared with the stage, which has mostly laid it out already.
    const layout = textLayouts.layout(element.text, font, width, height)
    ctx.save()
    ctx.beginPath()
    ctx.rect(0, 0, w * Math.min(Math.max(T.reveal, 0), 1), h)
    ctx.clip()
    // The glyphs are drawn at the size the page lays them out at and scaled with
    // the context, as the stage's zoom scales them: a font drawn at the output
    // size would have its advances fitted to that size's pixels and run wider.
    ctx.scale(s, s)
    ctx.font = textFontCss(font, font.size)
    ctx.fillStyle = paintColor(node, 'textColor', font.color) ?? font.color
    ctx.textAlign = 'left'
    ctx.textBaseline = 'alphabetic'
    // Each run alone at the layout's place, in its own direction, as the stage
    // draws it: the canvas shapes the same pieces the page does. Only what falls
    // inside the picture is drawn: a line of a 100,000-wide box mostly does not.
    // A glyph may reach past its advance, up to about an em.
    const shown = growRegion(localBounds(ctx), font.size)
    for (const line of visibleLines(layout, height)) {
      if (!lineCrosses(layout, line, shown)) continue
      const y = line.y + layout.baseline
      for (const run of visibleRuns(line, width)) {
        if (!runCrosses(run, shown)) continue
        ctx.direction = run.direction
        ctx.fillText(run.text, run.x, y)
      }
    }
    ctx.restore()
  }

  /**
   * Fills the box's outline, then the stroke's band between two outlines moved
   * in (or out) from the box's edge: the area the stage's border or outline covers.
   */
  private fillAndStrokeBox(ctx: Context, fill: string | null, band: StrokeBand | null, outline: (inset: number) => void) {
    ctx.beginPath()
    outline(0)
    if (fill) {
      ctx.fillStyle = fill
      ctx.fill()
    }
    if (!band) return
    const [outer, inner] = strokeEdges(band)
    ctx.beginPath()
    outline(outer * this.scale)
    outline(inner * this.scale)
    ctx.fillStyle = NO_PAINT
    ctx.fillStyle = band.color
    ctx.fill('evenodd')
  }

  renderShapeElement(ctx: Context, node: RenderNode, element: ShapeElement, w: number, h: number) {
    const corner = shapeCornerRadius(element)
    if (corner === 'ellipse') {
      this.renderEllipseElement(ctx, node, element, w, h)
      return
    }
    const r = corner * this.scale
    const band = strokeBand(paintColor(node, 'stroke', element.stroke), element.strokeWidth, element.strokeAlignment)
    this.fillAndStrokeBox(ctx, paintColor(node, 'fill', element.fill), band, (d) => {
      roundRectPath(ctx, d, d, Math.max(w - 2 * d, 0), Math.max(h - 2 * d, 0), r > 0 ? Math.max(r - d, 0) : 0)
    })
  }

  renderEllipseElement(ctx: Context, node: RenderNode, element: ShapeElement | EllipseElement, w: number, h: number) {
    const band = strokeBand(paintColor(node, 'stroke', element.stroke), element.strokeWidth, element.strokeAlignment)
    this.fillAndStrokeBox(ctx, paintColor(node, 'fill', element.fill), band, (d) => {
      ctx.moveTo(w - d, h / 2)
      ctx.ellipse(w / 2, h / 2, Math.max(w / 2 - d, 0), Math.max(h / 2 - d, 0), 0, 0, Math.PI * 2)
    })
  }

  renderLineElement(ctx: Context, element: LineElement, w: number, h: number, color: string | null) {
    if (!color) return
    ctx.beginPath()
    ctx.moveTo(0, h / 2)
    ctx.lineTo(w, h / 2)
    ctx.strokeStyle = color
    ctx.lineWidth = element.strokeWidth * this.scale
    ctx.lineCap = (element.strokeCap as CanvasLineCap) ?? 'butt'
    ctx.stroke()
  }

  /**
   * The line across the box's middle and, at its end, the head: measured in
   * stroke widths, its reference point on the line's end, drawn only within its
   * own square. No tail: the stage draws none.
   */
  renderArrowElement(ctx: Context, element: ArrowElement, w: number, h: number, color: string | null) {
    const unit = element.strokeWidth * this.scale
    if (!color || !(unit > 0)) return
    ctx.beginPath()
    ctx.moveTo(0, h / 2)
    ctx.lineTo(w, h / 2)
    ctx.strokeStyle = color
    ctx.lineWidth = unit
    ctx.lineCap = 'butt'
    ctx.stroke()
    const head = arrowHead(element.headSize, element.headStyle)
    if (!head || !(head.size > 0)) return
    ctx.save()
    ctx.translate(w, h / 2)
    ctx.scale(unit, unit)
    ctx.translate(-head.refX, -head.refY)
    ctx.beginPath()
    ctx.rect(0, 0, head.size, head.size)
    ctx.clip()
    ctx.beginPath()
    head.points.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)))
    ctx.closePath()
    if (head.filled) {
      ctx.fillStyle = color
      ctx.fill()
    }
    if (head.outlined) {
      ctx.strokeStyle = color
      ctx.lineWidth = head.outlineWidth
      ctx.lineJoin = 'miter'
      ctx.miterLimit = SVG_MITER_LIMIT
      ctx.stroke()
    }
    ctx.restore()
  }

  /**
   * The figure in its square space stretched to the box, its stroke stretched
   * with it and cut off at the box's edge, as the stage's drawing shows it.
   */
  renderPolygonElement(ctx: Context, node: RenderNode, element: PolygonElement, w: number, h: number) {
    const points = polygonInSpace(element.sides, element.innerRadius)
    ctx.save()
    ctx.beginPath()
    ctx.rect(0, 0, w, h)
    ctx.clip()
    ctx.scale(w / POLYGON_SPACE, h / POLYGON_SPACE)
    ctx.beginPath()
    points.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)))
    ctx.closePath()
    this.paintSvgShape(ctx, paintColor(node, 'fill', element.fill), paintColor(node, 'stroke', element.stroke), element.strokeWidth)
    ctx.restore()
  }

  renderPathElement(ctx: Context, node: RenderNode, element: PathElement) {
    let path: Path2D
    try {
      path = new Path2D(element.d)
    } catch {
      return
    }
    ctx.save()
    ctx.scale(this.scale, this.scale)
    const fill = paintColor(node, 'fill', element.fill)
    const stroke = paintColor(node, 'stroke', element.stroke)
    this.paintSvgShape(ctx, fill, stroke, element.strokeWidth, path, element.fillRule ?? 'nonzero')
    ctx.restore()
  }

  /** Fill and stroke as SVG paints them (miter limit 4); the stroke width is in the current space. */
  private paintSvgShape(ctx: Context, fill: string | null, stroke: string | null, strokeWidth: number, path?: Path2D, fillRule?: CanvasFillRule) {
    if (fill) {
      ctx.fillStyle = fill
      if (path) ctx.fill(path, fillRule)
      else ctx.fill()
    }
    if (stroke && strokeWidth > 0) {
      ctx.strokeStyle = stroke
      ctx.lineWidth = strokeWidth
      ctx.lineJoin = 'miter'
      ctx.miterLimit = SVG_MITER_LIMIT
      if (path) ctx.stroke(path)
      else ctx.stroke()
    }
  }

  renderImageElement(ctx: Context, element: ImageElement, w: number, h: number) {
    const radius = (element.borderRadius ?? 0) * this.scale
    ctx.save()
    if (radius > 0) {
      ctx.beginPath()
      roundRectPath(ctx, 0, 0, w, h, radius)
      ctx.clip()
    }
    const image = this.assetImages.get(element.assetId)
    if (image) this.drawImageFitted(ctx, image, element.fit, w, h)
    else this.renderImagePlaceholder(ctx, w, h)
    ctx.restore()
  }

  private drawImageFitted(ctx: Context, image: ImageSource, fit: ImageElement['fit'], w: number, h: number) {
    const sw = 'naturalWidth' in image ? image.naturalWidth : image.width
    const sh = 'naturalHeight' in image ? image.naturalHeight : image.height
    if (!(sw > 0) || !(sh > 0) || !(w > 0) || !(h > 0)) return
    if (fit === 'cover') {
      const box = w / h
      let cw = sw
      let ch = sh
      if (sw / sh > box) cw = sh * box
      else ch = sw / box
      ctx.drawImage(image, (sw - cw) / 2, (sh - ch) / 2, cw, ch, 0, 0, w, h)
    } else {
      const fitScale = Math.min(w / sw, h / sh)
      const dw = sw * fitScale
      const dh = sh * fitScale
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

  /** The frame's box has rounded corners on the stage; its background and its clip follow them. */
  renderFrameElement(ctx: Context, element: FrameElement, children: RenderNode[], w: number, h: number, background: string | null) {
    const radius = FRAME_CORNER_RADIUS * this.scale
    if (background) {
      ctx.beginPath()
      roundRectPath(ctx, 0, 0, w, h, radius)
      ctx.fillStyle = background
      ctx.fill()
    }
    ctx.save()
    if (element.layout?.clip) {
      ctx.beginPath()
      roundRectPath(ctx, 0, 0, w, h, radius)
      ctx.clip()
    }
    for (const child of children) this.renderNode(ctx, child)
    ctx.restore()
  }
}

/** SVG's default stroke miter limit; the canvas's own is 10. */
const SVG_MITER_LIMIT = 4

/** The style a node starts from: fully transparent. */
const NO_PAINT = 'rgba(0, 0, 0, 0)'

interface Bounds {
  x0: number
  y0: number
  x1: number
  y1: number
}

/** The bounds of a rectangle of the transform's space, in the space it maps to. */
function transformedRect(m: DOMMatrix, x: number, y: number, w: number, h: number): Bounds {
  const xs: number[] = []
  const ys: number[] = []
  for (const [px, py] of [
    [x, y],
    [x + w, y],
    [x, y + h],
    [x + w, y + h],
  ]) {
    xs.push(m.a * px + m.c * py + m.e)
    ys.push(m.b * px + m.d * py + m.f)
  }
  return { x0: Math.min(...xs), y0: Math.min(...ys), x1: Math.max(...xs), y1: Math.max(...ys) }
}

function unite(a: Bounds, b: Bounds): Bounds {
  return { x0: Math.min(a.x0, b.x0), y0: Math.min(a.y0, b.y0), x1: Math.max(a.x1, b.x1), y1: Math.max(a.y1, b.y1) }
}

function intersect(a: Bounds, b: Bounds): Bounds {
  return { x0: Math.max(a.x0, b.x0), y0: Math.max(a.y0, b.y0), x1: Math.min(a.x1, b.x1), y1: Math.min(a.y1, b.y1) }
}

function growBounds(bounds: Bounds, by: number): Bounds {
  return { x0: bounds.x0 - by, y0: bounds.y0 - by, x1: bounds.x1 + by, y1: bounds.y1 + by }
}

/** The whole pixels that cover the bounds. */
function wholePixels(bounds: Bounds): LayerRegion {
  const x = Math.floor(bounds.x0)
  const y = Math.floor(bounds.y0)
  return { x, y, width: Math.ceil(bounds.x1) - x, height: Math.ceil(bounds.y1) - y }
}

/** The scale factor of a transform made of rotations and uniform scales. */
function uniformScale(m: DOMMatrix): number {
  return Math.hypot(m.a, m.b)
}

/**
 * Adds a rectangle with circular corners to the path, as CSS rounds a box: the
 * radius is limited to half the smaller side.
 */
export function roundRectPath(ctx: Context, x: number, y: number, w: number, h: number, radius: number) {
  const r = Math.max(0, Math.min(radius, w / 2, h / 2))
  ctx.moveTo(x + r, y)
  ctx.arcTo(x + w, y, x + w, y + h, r)
  ctx.arcTo(x + w, y + h, x, y + h, r)
  ctx.arcTo(x, y + h, x, y, r)
  ctx.arcTo(x, y, x + w, y, r)
  ctx.closePath()
}

/** The part of the picture that the context's current space covers, in that space's units. */
function localBounds(ctx: Context): Region {
  const transform = typeof ctx.getTransform === 'function' ? ctx.getTransform() : null
  // A context that cannot tell its transform (a stand-in in tests) has everything in the picture.
  if (!transform || typeof transform.inverse !== 'function') return EVERYWHERE
  const inverse = transform.inverse()
  const { width, height } = ctx.canvas
  const corners = [new DOMPoint(0, 0), new DOMPoint(width, 0), new DOMPoint(0, height), new DOMPoint(width, height)].map((corner) => inverse.transformPoint(corner))
  const xs = corners.map((corner) => corner.x)
  const ys = corners.map((corner) => corner.y)
  return { left: Math.min(...xs), top: Math.min(...ys), right: Math.max(...xs), bottom: Math.max(...ys) }
}

/** The fonts of every text element of the document, at any depth. */
function documentTextFonts(document: VideoDocument): FontStyle[] {
  const fonts: FontStyle[] = []
  const visit = (elements: readonly Element[]) => {
    for (const element of elements) {
      if (element.type === 'text' && element.font) fonts.push(element.font)
      if (element.type === 'group' || element.type === 'frame') visit(element.children ?? [])
    }
  }
  for (const scene of document.scenes) visit(scene.elements)
  return fonts
}

async function decodeImage(dataUrl: string): Promise<ImageSource> {
  if (typeof Image !== 'undefined') {
    // An <img> decodes SVG as well, which createImageBitmap of a blob does not.
    const image = new Image()
    image.src = dataUrl
    await image.decode()
    // A vector picture stays one, so that it is drawn sharp at whatever size it is shown.
    if (dataUrl.startsWith('data:image/svg+xml')) return image
    try {
      return await createImageBitmap(image)
    } catch {
      return image
    }
  }
  const blob = await (await fetch(dataUrl)).blob()
  return createImageBitmap(blob)
}
