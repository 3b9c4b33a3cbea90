// A stand-in for the web view's OffscreenCanvas in the unit tests' document
// (jsdom has none): the export's frame renderer runs its drawing logic on it as
// in the web view, and every drawing call is taken and does nothing.
import type { PngEncoder } from '../pngEncoder'

const noop = () => {}

/** The 2D affine part of the web view's DOMMatrix, which jsdom lacks: what the renderer's transform math uses. */
class StubMatrix {
  constructor(
    public a = 1,
    public b = 0,
    public c = 0,
    public d = 1,
    public e = 0,
    public f = 0,
  ) {}
  private then(a: number, b: number, c: number, d: number, e: number, f: number) {
    return new StubMatrix(
      this.a * a + this.c * b,
      this.b * a + this.d * b,
      this.a * c + this.c * d,
      this.b * c + this.d * d,
      this.a * e + this.c * f + this.e,
      this.b * e + this.d * f + this.f,
    )
  }
  translate(x = 0, y = 0) {
    return this.then(1, 0, 0, 1, x, y)
  }
  scale(x = 1, y = x) {
    return this.then(x, 0, 0, y, 0, 0)
  }
  rotate(degrees = 0) {
    const r = (degrees * Math.PI) / 180
    return this.then(Math.cos(r), Math.sin(r), -Math.sin(r), Math.cos(r), 0, 0)
  }
}

/** A 2D context that takes every call, sized like a real canvas; the drawing logic above it runs as in the web view. */
class StubContext {
  globalAlpha = 1
  globalCompositeOperation = 'source-over'
  filter = 'none'
  private matrix = new StubMatrix()
  constructor(readonly canvas: { width: number; height: number }) {}
  getTransform() {
    return this.matrix
  }
  setTransform(m: StubMatrix | number, ...rest: number[]) {
    this.matrix = typeof m === 'number' ? new StubMatrix(m, ...rest) : new StubMatrix(m.a, m.b, m.c, m.d, m.e, m.f)
  }
  getImageData(_x: number, _y: number, width: number, height: number) {
    return { width, height, data: new Uint8ClampedArray(width * height * 4) }
  }
  createLinearGradient() {
    return { addColorStop: noop }
  }
  measureText(text: string) {
    return { width: text.length * 8 }
  }
}
const stubContextHandler: ProxyHandler<StubContext> = {
  get: (target, key) => (key in target ? target[key as keyof StubContext] : noop),
}

export class StubOffscreenCanvas {
  constructor(
    public width: number,
    public height: number,
  ) {}
  getContext() {
    // A canvas past what a web view allocates gets no context, as there.
    if (this.width > 32_767 || this.height > 32_767 || this.width * this.height > 4_096 * 4_096) return null
    return new Proxy(new StubContext(this), stubContextHandler)
  }
}

export class StubPath2D {
  constructor(readonly d?: string) {}
}

/** An encoder that answers an empty picture at once. */
export const stubEncoder: PngEncoder = { parallelism: 1, encode: async () => new Blob(), dispose: noop } as unknown as PngEncoder
