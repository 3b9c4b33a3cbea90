// Transparent canvases of the output size that the frame renderer draws an
// element into when the element must be composited as one picture (a faded
// group, a shadow, a blur, a blend mode). Kept between frames: a frame with
// many such elements would otherwise make and drop a canvas for each.

type Context = OffscreenCanvasRenderingContext2D

export interface Layer {
  canvas: OffscreenCanvas
  ctx: Context
}

export class LayerPool {
  private free: Layer[] = []

  constructor(
    private readonly width: number,
    private readonly height: number,
  ) {}

  /** A cleared layer in its initial drawing state, or null when the web view gives no context. */
  acquire(): Layer | null {
    const layer = this.free.pop() ?? this.create()
    if (!layer) return null
    layer.ctx.save()
    return layer
  }

  /** Puts the layer's drawing state back and clears it for its next use. */
  release(layer: Layer): void {
    layer.ctx.restore()
    layer.ctx.clearRect(0, 0, this.width, this.height)
    this.free.push(layer)
  }

  private create(): Layer | null {
    if (typeof OffscreenCanvas === 'undefined') return null
    const canvas = new OffscreenCanvas(Math.max(1, this.width), Math.max(1, this.height))
    const ctx = canvas.getContext('2d', { willReadFrequently: false }) as Context | null
    return ctx ? { canvas, ctx } : null
  }
}
