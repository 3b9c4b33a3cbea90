// Frames as raw pixels. FFmpeg takes RGBA rows as they are, so neither side
// encodes or decodes a picture: reading a 1080p canvas's pixels costs a few
// tens of milliseconds, where a PNG costs hundreds and FFmpeg then decodes it.
import { createWorkerEncoder, type FrameEncoder } from './pngEncoder'

/** One frame's pixels: RGBA, row after row, 4 × width × height bytes. */
export interface RawFrame {
  width: number
  height: number
  pixels: Uint8Array
  /** Says the pixels are no longer needed: their buffer may hold a later frame. */
  release?: () => void
}

export type PixelEncoder = FrameEncoder<RawFrame>

// Runs in each worker: draws the picture it is handed and reads its pixels into
// the buffer that came with it, which moves back to the page without a copy.
// The page hands the same few buffers round, so that a long video does not
// leave one 8 MB buffer per frame for the page's collector to find.
const PIXEL_WORKER_SOURCE = `
let canvas = null
let context = null
self.onmessage = (event) => {
  const { id, bitmap, buffer } = event.data
  try {
    const width = bitmap.width, height = bitmap.height
    if (!canvas || canvas.width !== width || canvas.height !== height) {
      canvas = new OffscreenCanvas(width, height)
      context = canvas.getContext('2d', { alpha: false, willReadFrequently: true })
    }
    context.drawImage(bitmap, 0, 0)
    bitmap.close()
    const data = context.getImageData(0, 0, width, height).data
    let pixels = new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
    if (buffer && buffer.byteLength === data.byteLength) {
      const reused = new Uint8Array(buffer)
      reused.set(pixels)
      pixels = reused
    }
    self.postMessage({ id, result: { width, height, pixels } }, [pixels.buffer])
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

/** Buffers kept for later frames, at most; more than the frames in flight and the workers together. */
const SPARE_BUFFERS = 16

export async function createPixelEncoder(maxWorkers = 4): Promise<PixelEncoder> {
  const spare: ArrayBuffer[] = []
  const pool = await createWorkerEncoder<RawFrame>(
    PIXEL_WORKER_SOURCE,
    mainThreadPixels,
    (frame) => frame.pixels.byteLength === frame.width * frame.height * 4 && frame.width > 0,
    maxWorkers,
    {
      attach: (canvas) => {
        const size = canvas.width * canvas.height * 4
        const buffer = spare.pop()
        return buffer && buffer.byteLength === size ? { data: { buffer }, transfer: [buffer] } : { data: {}, transfer: [] }
      },
    },
  )
  if (pool === mainThreadPixels) return pool
  return {
    parallelism: pool.parallelism,
    dispose: () => {
      pool.dispose()
      spare.length = 0
    },
    encode: async (canvas) => {
      const frame = await pool.encode(canvas)
      let released = false
      const release = () => {
        if (released) return
        released = true
        if (spare.length < SPARE_BUFFERS && frame.pixels.byteOffset === 0) spare.push(frame.pixels.buffer as ArrayBuffer)
      }
      return { ...frame, release }
    },
  }
}
