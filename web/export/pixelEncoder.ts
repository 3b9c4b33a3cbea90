// Frames as raw pixels. FFmpeg takes them as they are, so neither side encodes
// or decodes a picture: reading a 1080p canvas's pixels costs a few tens of
// milliseconds, where a PNG costs hundreds and FFmpeg then decodes it. The
// workers turn the pixels into the video's own YUV 4:2:0 (3 MB at 1080p where
// RGBA is 8 MB): the way to the native side moves about 100 MB a second, so the
// bytes sent are what an export's speed comes down to. So each worker also
// packs its frame (an LZ4 frame with its content checksum): motion graphics are
// mostly flat colour, and a 1080p frame of them packs from 3 MB to tens of
// kilobytes in a few milliseconds (LZ4 packs several times faster here than
// deflate does, at any level; bench/exportStages.bench.ts measures both); the
// native side unpacks it on its way to FFmpeg. A frame that packing would not
// make smaller goes as it is.
import { LZ4_SOURCE } from './lz4Source'
import { createWorkerEncoder, type FrameEncoder } from './pngEncoder'

/**
 * One frame's pixels: "rgba" rows (4 × width × height bytes), or "yuv420p"
 * planes (the luma, then the two chroma planes at half width and height).
 */
export interface RawFrame {
  width: number
  height: number
  format: RawPixelFormat
  pixels: Uint8Array
  /** The same pixels as an LZ4 frame, when that is smaller: what is sent then. */
  packed?: Uint8Array
  /** Says the pixels are no longer needed: their buffer may hold a later frame. */
  release?: () => void
}

export type RawPixelFormat = 'rgba' | 'yuv420p'

export type PixelEncoder = FrameEncoder<RawFrame>

/** The bytes of one frame of that size and format. */
export function rawFrameBytes(width: number, height: number, format: RawPixelFormat): number {
  return format === 'rgba' ? width * height * 4 : width * height + 2 * (width / 2) * (height / 2)
}

/** YUV 4:2:0 needs an even size; an odd one goes as RGBA. */
export function rawFormatFor(width: number, height: number): RawPixelFormat {
  return width % 2 === 0 && height % 2 === 0 ? 'yuv420p' : 'rgba'
}

/**
 * RGBA to YUV 4:2:0 with the BT.709 matrix in limited range, which the video
 * is tagged with: players assume it for HD video when a file names none, and
 * read it from the tags otherwise. Chroma is the mean of each 2 × 2 block.
 * Coefficients in 16-bit fixed point (the chroma ones applied to the sum of a
 * block's four pixels). Runs in the workers (its source is handed to them, so
 * it uses nothing outside itself).
 */
export function rgbaToYuv420(rgba: Uint8Array | Uint8ClampedArray, width: number, height: number, out: Uint8Array): void {
  const chromaWidth = width >> 1
  const uStart = width * height
  const vStart = uStart + chromaWidth * (height >> 1)
  for (let y = 0; y < height; y++) {
    let o = y * width * 4
    const row = y * width
    for (let x = 0; x < width; x++, o += 4) {
      out[row + x] = ((11966 * rgba[o] + 40254 * rgba[o + 1] + 4064 * rgba[o + 2] + 32768) >> 16) + 16
    }
  }
  const stride = width * 4
  for (let y = 0; y < height; y += 2) {
    const c = (y >> 1) * chromaWidth
    let o = y * stride
    for (let x = 0; x < chromaWidth; x++, o += 8) {
      const r = rgba[o] + rgba[o + 4] + rgba[o + stride] + rgba[o + stride + 4]
      const g = rgba[o + 1] + rgba[o + 5] + rgba[o + stride + 1] + rgba[o + stride + 5]
      const b = rgba[o + 2] + rgba[o + 6] + rgba[o + stride + 2] + rgba[o + stride + 6]
      out[uStart + c + x] = ((-6596 * r - 22188 * g + 28784 * b + 131072) >> 18) + 128
      out[vStart + c + x] = ((28784 * r - 26145 * g - 2639 * b + 131072) >> 18) + 128
    }
  }
}

/**
 * `bytes` as one LZ4 frame that carries its content checksum, so that the
 * native side finds any damage: lz4js writes the frame without one, and the
 * flag, the header's check byte and the checksum after the end mark are added
 * here. `room` holds lz4js's bound for the bytes and four more. Runs in the
 * workers (its source is handed to them), where `lz4` and `xxh32` are lz4js's.
 */
export function lz4Frame(bytes: Uint8Array, room: Uint8Array, lz4: Lz4, xxh32: Xxh32): Uint8Array {
  const end = lz4.compressFrame(bytes, room)
  // FLG (byte 4): content checksum present; HC (byte 6): the second byte of the descriptor's hash.
  room[4] |= 0x04
  room[6] = (xxh32.hash(0, room, 4, 2) >>> 8) & 0xff
  const sum = xxh32.hash(0, bytes, 0, bytes.length)
  room[end] = sum & 0xff
  room[end + 1] = (sum >>> 8) & 0xff
  room[end + 2] = (sum >>> 16) & 0xff
  room[end + 3] = (sum >>> 24) & 0xff
  return room.slice(0, end + 4)
}

export interface Lz4 {
  compressFrame(source: Uint8Array, target: Uint8Array): number
  compressBound(size: number): number
}
export interface Xxh32 {
  hash(seed: number, bytes: Uint8Array, start: number, length: number): number
}

/**
 * The frame's bytes as `pack` makes them, when that is smaller than the bytes
 * themselves; null when the frame is better sent as it is (noise, photographs).
 * Runs in the workers (its source is handed to them).
 */
export function packFrame(pixels: Uint8Array, pack: (bytes: Uint8Array) => Uint8Array): Uint8Array | null {
  const packed = pack(pixels)
  return packed.byteLength < pixels.byteLength ? packed : null
}

// Runs in each worker: draws the picture it is handed, reads its pixels into
// the buffer that came with it, which moves back to the page without a copy,
// and packs them when that makes them smaller.
// The page hands the same few buffers round, so that a long video does not
// leave one 8 MB buffer per frame for the page's collector to find.
const PIXEL_WORKER_SOURCE = `
${LZ4_SOURCE}
const rgbaToYuv420 = ${rgbaToYuv420.toString()}
const packFrame = ${packFrame.toString()}
const lz4Frame = ${lz4Frame.toString()}
let room = null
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
    const format = width % 2 === 0 && height % 2 === 0 ? 'yuv420p' : 'rgba'
    const size = format === 'rgba' ? data.byteLength : width * height * 3 / 2
    const pixels = buffer && buffer.byteLength === size ? new Uint8Array(buffer) : new Uint8Array(size)
    if (format === 'rgba') pixels.set(data)
    else rgbaToYuv420(data, width, height, pixels)
    const bound = lz4.compressBound(size) + 4
    if (!room || room.byteLength !== bound) room = new Uint8Array(bound)
    const packed = packFrame(pixels, (bytes) => lz4Frame(bytes, room, lz4, xxh32))
    const result = packed ? { width, height, format, pixels, packed } : { width, height, format, pixels }
    self.postMessage({ id, result }, packed ? [pixels.buffer, packed.buffer] : [pixels.buffer])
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
    return { width: canvas.width, height: canvas.height, format: 'rgba', pixels: new Uint8Array(data.buffer, data.byteOffset, data.byteLength) }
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
    (frame) => frame.width > 0 && frame.pixels.byteLength === rawFrameBytes(frame.width, frame.height, frame.format),
    maxWorkers,
    {
      attach: (canvas) => {
        const size = rawFrameBytes(canvas.width, canvas.height, rawFormatFor(canvas.width, canvas.height))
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
