// Frames as raw pixels. FFmpeg takes RGBA rows as they are, so neither side
// encodes or decodes a picture: reading a 1080p canvas's pixels costs a few
// tens of milliseconds, where a PNG costs hundreds and FFmpeg then decodes it.
import { createWorkerEncoder, type FrameEncoder } from './pngEncoder'

/** One frame's pixels: RGBA, row after row, 4 × width × height bytes. */
export interface RawFrame {
  width: number
  height: number
  pixels: Uint8Array
}

export type PixelEncoder = FrameEncoder<RawFrame>

// Runs in each worker: draws the picture it is handed and reads its pixels,
// whose buffer moves back to the page without a copy.
const PIXEL_WORKER_SOURCE = `
let canvas = null
let context = null
self.onmessage = (event) => {
  const { id, bitmap } = event.data
  try {
    const width = bitmap.width, height = bitmap.height
    if (!canvas || canvas.width !== width || canvas.height !== height) {
      canvas = new OffscreenCanvas(width, height)
      context = canvas.getContext('2d', { alpha: false, willReadFrequently: true })
    }
    context.drawImage(bitmap, 0, 0)
    bitmap.close()
    const data = context.getImageData(0, 0, width, height).data
    const pixels = new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
    self.postMessage({ id, result: { width, height, pixels } }, [data.buffer])
  } catch (error) {
    self.postMessage({ id, error: String((error && error.message) || error) })
  }
}
`

/** Reads the pixels on the page itself, where workers cannot. */
export const mainThreadPixels: PixelEncoder = {
  encode: async (canvas) => {
    const context = canvas.getContext('2d') as OffscreenCanvasRenderingContext2D | null
    if (!context) throw new Error('Failed to get 2D context from OffscreenCanvas')
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data
    return { width: canvas.width, height: canvas.height, pixels: new Uint8Array(data.buffer, data.byteOffset, data.byteLength) }
  },
  dispose: () => {},
  parallelism: 1,
}

export function createPixelEncoder(maxWorkers = 4): Promise<PixelEncoder> {
  return createWorkerEncoder<RawFrame>(
    PIXEL_WORKER_SOURCE,
    mainThreadPixels,
    (frame) => frame.pixels.byteLength === frame.width * frame.height * 4 && frame.width > 0,
    maxWorkers,
  )
}
