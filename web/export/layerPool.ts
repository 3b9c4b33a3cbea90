// Transparent canvases that the frame renderer draws an element into when the
// element must be composited as one picture (a faded group, a shadow, a blur, a
// blend mode). A layer covers a region of output pixels that may reach beyond
// the frame: an element outside the picture still casts its shadow into it, and
// a blur across the frame's edge blurs what lies beyond it. Kept between frames:
// a frame with many such elements would otherwise make and drop a canvas for each.

type Context = OffscreenCanvasRenderingContext2D

/** A rectangle of output pixels, whole numbers; x and y may be negative. */
export interface LayerRegion {
  x: number
  y: number
  width: number
  height: number
}

export interface Layer {
  canvas: OffscreenCanvas
  ctx: Context
  /** The output pixels the layer holds; its canvas pixel (0, 0) is the region's top-left corner. */
  region: LayerRegion
}

export class LayerPool {
  private free: Layer[] = []

  constructor(
    private readonly width: number,
    private readonly height: number,
  ) {}

  /**
   * A cleared layer for the region (the whole frame by default) in its initial
   * drawing state, or null when the web view gives no context.
   */
  acquire(region: LayerRegion = { x: 0, y: 0, width: this.width, height: this.height }): Layer | null {
    const index = this.free.findIndex((layer) => layer.canvas.width >= region.width && layer.canvas.height >= region.height)
    const layer = index >= 0 ? this.free.splice(index, 1)[0] : this.create(region)
    if (!layer) return null
    layer.region = { ...region }
    layer.ctx.save()
    return layer
  }

  /** Puts the layer's drawing state back and clears it for its next use. */
  release(layer: Layer): void {
    layer.ctx.restore()
    layer.ctx.clearRect(0, 0, layer.canvas.width, layer.canvas.height)
    this.free.push(layer)
  }

  private create(region: LayerRegion): Layer | null {
    if (typeof OffscreenCanvas === 'undefined') return null
    // At least the frame's size, so that most layers serve any later element.
    const canvas = new OffscreenCanvas(Math.max(1, this.width, region.width), Math.max(1, this.height, region.height))
    const ctx = canvas.getContext('2d', { willReadFrequently: false }) as Context | null
    return ctx ? { canvas, ctx, region: { ...region } } : null
  }
}
