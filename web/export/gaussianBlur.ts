// A Gaussian blur on canvas pixels, for web views whose 2D context has no
// `filter` (WebKitGTK): three box blurs per axis approximate the Gaussian that
// "blur(σpx)" draws, on premultiplied colours so that edges fade without dark
// fringes. Pixels beyond the image count as transparent.

/** Widths of n box blurs whose sequence approximates a Gaussian of `sigma`. */
export function boxSizesForGauss(sigma: number, n = 3): number[] {
  const ideal = Math.sqrt((12 * sigma * sigma) / n + 1)
  let lower = Math.floor(ideal)
  if (lower % 2 === 0) lower -= 1
  const upper = lower + 2
  const m = Math.round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4))
  return Array.from({ length: n }, (_, i) => (i < m ? lower : upper))
}

function blurAxis(src: Float32Array, dst: Float32Array, width: number, height: number, radius: number, horizontal: boolean) {
  const inverse = 1 / (radius + radius + 1)
  const lines = horizontal ? height : width
  const length = horizontal ? width : height
  const step = horizontal ? 4 : width * 4
  for (let line = 0; line < lines; line++) {
    const base = horizontal ? line * width * 4 : line * 4
    for (let c = 0; c < 4; c++) {
      let sum = 0
      for (let k = 0; k <= radius && k < length; k++) sum += src[base + k * step + c]
      for (let i = 0; i < length; i++) {
        dst[base + i * step + c] = sum * inverse
        const add = i + radius + 1
        const sub = i - radius
        if (add < length) sum += src[base + add * step + c]
        if (sub >= 0) sum -= src[base + sub * step + c]
      }
    }
  }
}

/**
 * Blurs the context's picture in place with standard deviation `sigma` pixels:
 * the whole `width` x `height`, or only `region` (whole pixels), whose
 * surroundings then count as transparent.
 */
export function blurContext(
  ctx: OffscreenCanvasRenderingContext2D,
  width: number,
  height: number,
  sigma: number,
  region: { x: number; y: number; width: number; height: number } = { x: 0, y: 0, width, height },
) {
  width = region.width
  height = region.height
  if (!(sigma > 0) || width <= 0 || height <= 0) return
  const image = ctx.getImageData(region.x, region.y, width, height)
  const pixels = image.data
  const a = new Float32Array(pixels.length)
  const b = new Float32Array(pixels.length)
  for (let i = 0; i < pixels.length; i += 4) {
    const alpha = pixels[i + 3] / 255
    a[i] = pixels[i] * alpha
    a[i + 1] = pixels[i + 1] * alpha
    a[i + 2] = pixels[i + 2] * alpha
    a[i + 3] = pixels[i + 3]
  }
  for (const size of boxSizesForGauss(sigma)) {
    const radius = (size - 1) / 2
    if (radius < 1) continue
    blurAxis(a, b, width, height, radius, true)
    blurAxis(b, a, width, height, radius, false)
  }
  for (let i = 0; i < pixels.length; i += 4) {
    const alpha = a[i + 3]
    const scale = alpha > 0 ? 255 / alpha : 0
    pixels[i] = a[i] * scale
    pixels[i + 1] = a[i + 1] * scale
    pixels[i + 2] = a[i + 2] * scale
    pixels[i + 3] = alpha
  }
  ctx.putImageData(image, region.x, region.y)
}
