// Frames as raw pixels. FFmpeg takes them as they are, so neither side encodes
// or decodes a picture: reading a 1080p canvas's pixels costs a few tens of
// milliseconds, where a PNG costs hundreds and FFmpeg then decodes it. The
// workers turn the pixels into the video's own YUV 4:2:0 (3 MB at 1080p where
// RGBA is 8 MB), and pack each frame (an LZ4 frame with its content checksum):
// motion graphics are mostly flat colour, and a 1080p frame of them packs from
// 3 MB to tens of kilobytes, so that few bytes cross to the native side and the
// disk. The native side unpacks it on its way to FFmpeg. A frame that packing
// would not make smaller goes as it is.
// The packer and its checksum are this file's own: what a worker spends on a
// frame is taken from FFmpeg, which wants every core, and the lz4js package
// took 40 to 90 ms a frame in the web view (most of it making an array for
// every 16 bytes it checksummed), where these take about 10
// (bench/exportStages.bench.ts measures each packer tried).
import { withDeadline } from './deadline'
import { createWorkerEncoder, PROBE_COLOUR, workersCanEncode, type FrameEncoder } from './pngEncoder'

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

/** The bytes of one frame of that size and format. */
export function rawFrameBytes(width: number, height: number, format: RawPixelFormat): number {
  return format === 'rgba' ? width * height * 4 : width * height + 2 * (width / 2) * (height / 2)
}

/** YUV 4:2:0 needs an even size; an odd one goes as RGBA. */
export function rawFormatFor(width: number, height: number): RawPixelFormat {
  return width % 2 === 0 && height % 2 === 0 ? 'yuv420p' : 'rgba'
}

/** The order of a pixel's four bytes: the canvas's, or the blue-first one of video frames. */
export type ChannelOrder = 'rgba' | 'bgra'

/**
 * RGBA (or BGRA) to YUV 4:2:0 with the BT.709 matrix in limited range, which the video
 * is tagged with: players assume it for HD video when a file names none, and
 * read it from the tags otherwise. Chroma is the mean of each 2 × 2 block.
 * Coefficients in 16-bit fixed point (the chroma ones applied to the sum of a
 * block's four pixels). Runs in the workers (its source is handed to them, so
 * it uses nothing outside itself).
 */
export function rgbaToYuv420(rgba: Uint8Array | Uint8ClampedArray, width: number, height: number, out: Uint8Array, order: ChannelOrder = 'rgba'): void {
  // Each pixel read as one 32-bit word, its channels taken by shifts (which
  // depend on the machine's byte order), each 2 × 2 block in one go: about
  // half the time of reading the bytes one by one in two passes.
  const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1
  const first = little ? 0 : 24
  const third = little ? 16 : 8
  const rs = order === 'rgba' ? first : third
  const gs = little ? 8 : 16
  const bs = order === 'rgba' ? third : first
  const words =
    rgba.byteOffset % 4 === 0 ? new Int32Array(rgba.buffer, rgba.byteOffset, width * height) : new Int32Array(Uint8Array.from(rgba.subarray(0, width * height * 4)).buffer)
  const chromaWidth = width >> 1
  const uStart = width * height
  const vStart = uStart + chromaWidth * (height >> 1)
  // Motion graphics are mostly flat colour: a block of four equal pixels takes
  // the levels worked out for the last such block, or works them out once.
  // (Black with no alpha, to begin with: whatever the channel order, all its levels are known.)
  let flat = 0
  let flatY = 16
  let flatU = 128
  let flatV = 128
  for (let y = 0; y < height; y += 2) {
    const top = y * width
    const bottom = top + width
    const c = uStart + (y >> 1) * chromaWidth
    const d = vStart + (y >> 1) * chromaWidth
    for (let x = 0; x < width; x += 2) {
      const p0 = words[top + x]
      const p1 = words[top + x + 1]
      const p2 = words[bottom + x]
      const p3 = words[bottom + x + 1]
      if (p0 === p1 && p0 === p2 && p0 === p3) {
        if (p0 !== flat) {
          const r = (p0 >>> rs) & 255, g = (p0 >>> gs) & 255, b = (p0 >>> bs) & 255
          flatY = ((11966 * r + 40254 * g + 4064 * b + 32768) >> 16) + 16
          flatU = ((-6596 * 4 * r - 22188 * 4 * g + 28784 * 4 * b + 131072) >> 18) + 128
          flatV = ((28784 * 4 * r - 26145 * 4 * g - 2639 * 4 * b + 131072) >> 18) + 128
          flat = p0
        }
        out[top + x] = flatY
        out[top + x + 1] = flatY
        out[bottom + x] = flatY
        out[bottom + x + 1] = flatY
        out[c + (x >> 1)] = flatU
        out[d + (x >> 1)] = flatV
        continue
      }
      const r0 = (p0 >>> rs) & 255, g0 = (p0 >>> gs) & 255, b0 = (p0 >>> bs) & 255
      const r1 = (p1 >>> rs) & 255, g1 = (p1 >>> gs) & 255, b1 = (p1 >>> bs) & 255
      const r2 = (p2 >>> rs) & 255, g2 = (p2 >>> gs) & 255, b2 = (p2 >>> bs) & 255
      const r3 = (p3 >>> rs) & 255, g3 = (p3 >>> gs) & 255, b3 = (p3 >>> bs) & 255
      out[top + x] = ((11966 * r0 + 40254 * g0 + 4064 * b0 + 32768) >> 16) + 16
      out[top + x + 1] = ((11966 * r1 + 40254 * g1 + 4064 * b1 + 32768) >> 16) + 16
      out[bottom + x] = ((11966 * r2 + 40254 * g2 + 4064 * b2 + 32768) >> 16) + 16
      out[bottom + x + 1] = ((11966 * r3 + 40254 * g3 + 4064 * b3 + 32768) >> 16) + 16
      const r = r0 + r1 + r2 + r3
      const g = g0 + g1 + g2 + g3
      const b = b0 + b1 + b2 + b3
      out[c + (x >> 1)] = ((-6596 * r - 22188 * g + 28784 * b + 131072) >> 18) + 128
      out[d + (x >> 1)] = ((28784 * r - 26145 * g - 2639 * b + 131072) >> 18) + 128
    }
  }
}

/**
 * XXH32 (seed 0) of `length` bytes of `bytes` from `start`: the checksum an LZ4
 * frame carries. Runs in the workers (its source is handed to them, so it uses
 * nothing outside itself); written for the web view's JIT: a frame's 3 MB take a
 * few milliseconds, where a version that made an array for every 16 bytes took tens.
 */
export function xxh32(bytes: Uint8Array, start: number, length: number): number {
  const P1 = 0x9e3779b1 | 0
  const P2 = 0x85ebca77 | 0
  const P3 = 0xc2b2ae3d | 0
  const P4 = 0x27d4eb2f | 0
  const P5 = 0x165667b1 | 0
  const end = start + length
  let i = start
  let h: number
  if (length >= 16) {
    let v1 = (P1 + P2) | 0
    let v2 = P2
    let v3 = 0
    let v4 = -P1 | 0
    // Whole words where the bytes lie on a word boundary of a little-endian machine
    // (a frame's pixels do): a quarter of the reads.
    if ((bytes.byteOffset + start) % 4 === 0 && new Uint8Array(new Uint32Array([1]).buffer)[0] === 1) {
      const words = new Int32Array(bytes.buffer, bytes.byteOffset + start, length >> 2)
      const stripes = length >> 4
      for (let k = 0; k < stripes * 4; k += 4) {
        v1 = (v1 + Math.imul(words[k], P2)) | 0
        v1 = Math.imul((v1 << 13) | (v1 >>> 19), P1)
        v2 = (v2 + Math.imul(words[k + 1], P2)) | 0
        v2 = Math.imul((v2 << 13) | (v2 >>> 19), P1)
        v3 = (v3 + Math.imul(words[k + 2], P2)) | 0
        v3 = Math.imul((v3 << 13) | (v3 >>> 19), P1)
        v4 = (v4 + Math.imul(words[k + 3], P2)) | 0
        v4 = Math.imul((v4 << 13) | (v4 >>> 19), P1)
      }
      i += stripes * 16
    }
    for (const last = end - 16; i <= last; i += 16) {
      let w = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24)
      v1 = (v1 + Math.imul(w, P2)) | 0
      v1 = Math.imul((v1 << 13) | (v1 >>> 19), P1)
      w = bytes[i + 4] | (bytes[i + 5] << 8) | (bytes[i + 6] << 16) | (bytes[i + 7] << 24)
      v2 = (v2 + Math.imul(w, P2)) | 0
      v2 = Math.imul((v2 << 13) | (v2 >>> 19), P1)
      w = bytes[i + 8] | (bytes[i + 9] << 8) | (bytes[i + 10] << 16) | (bytes[i + 11] << 24)
      v3 = (v3 + Math.imul(w, P2)) | 0
      v3 = Math.imul((v3 << 13) | (v3 >>> 19), P1)
      w = bytes[i + 12] | (bytes[i + 13] << 8) | (bytes[i + 14] << 16) | (bytes[i + 15] << 24)
      v4 = (v4 + Math.imul(w, P2)) | 0
      v4 = Math.imul((v4 << 13) | (v4 >>> 19), P1)
    }
    h = (((v1 << 1) | (v1 >>> 31)) + ((v2 << 7) | (v2 >>> 25)) + ((v3 << 12) | (v3 >>> 20)) + ((v4 << 18) | (v4 >>> 14))) | 0
  } else {
    h = P5
  }
  h = (h + length) | 0
  for (; i + 4 <= end; i += 4) {
    h = (h + Math.imul(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24), P3)) | 0
    h = Math.imul((h << 17) | (h >>> 15), P4)
  }
  for (; i < end; i++) {
    h = (h + Math.imul(bytes[i], P5)) | 0
    h = Math.imul((h << 11) | (h >>> 21), P1)
  }
  h = Math.imul(h ^ (h >>> 15), P2)
  h = Math.imul(h ^ (h >>> 13), P3)
  return (h ^ (h >>> 16)) >>> 0
}

/** The most bytes lz4Frame writes for `length` bytes: its header, end mark and checksum, and each block's worst case. */
export function lz4FrameBound(length: number): number {
  const blocks = Math.max(1, Math.ceil(length / (4 << 20)))
  return 7 + blocks * 4 + length + Math.ceil(length / 255) + 16 * blocks + 8
}

/**
 * `bytes` as one LZ4 frame (independent blocks of up to 4 MB, its content
 * checksum after the end mark) written into `room` (lz4FrameBound bytes), so
 * that the native side finds any damage; answers the frame's length. Each block
 * is packed as LZ4's fast mode packs (a 64 Ki-entry table of the last place each
 * four bytes were seen, matches extended both ways, the search stepping faster
 * through bytes that match nothing), or stored as it is where that is no larger.
 * Runs in the workers (its source is handed to them, with xxh32's).
 */
export function lz4Frame(bytes: Uint8Array, room: Uint8Array, table: Int32Array, hash: typeof xxh32): number {
  const BLOCK = 4 << 20
  // Magic number, then FLG (version 1, independent blocks, content checksum), BD (4 MB blocks) and the header's check byte.
  room.set([0x04, 0x22, 0x4d, 0x18, 0x64, 0x70])
  room[6] = (hash(room, 4, 2) >>> 8) & 0xff
  let d = 7
  // The bytes as little-endian words, where they lie on word boundaries, to extend matches with.
  const words =
    bytes.byteOffset % 4 === 0 && new Uint8Array(new Uint32Array([1]).buffer)[0] === 1 ? new Int32Array(bytes.buffer, bytes.byteOffset, bytes.length >> 2) : null
  for (let block = 0; block < bytes.length; block += BLOCK) {
    const start = block
    const end = Math.min(bytes.length, block + BLOCK)
    const sizeAt = d
    d += 4
    // The last match starts 12 bytes before the block's end at the latest, and the last 5 bytes are literals.
    const matchLimit = end - 5
    const searchLimit = end - 12
    let anchor = start
    let s = start
    let misses = 64
    table.fill(0)
    while (s < searchLimit) {
      const seq = bytes[s] | (bytes[s + 1] << 8) | (bytes[s + 2] << 16) | (bytes[s + 3] << 24)
      const h = Math.imul(seq, 0x9e3779b1 | 0) >>> 16
      // Places are kept one up, so that 0 is none.
      const ref = table[h] - 1
      table[h] = s + 1
      if (ref < start || s - ref > 0xffff || (bytes[ref] | (bytes[ref + 1] << 8) | (bytes[ref + 2] << 16) | (bytes[ref + 3] << 24)) !== seq) {
        s += misses++ >> 6
        continue
      }
      misses = 64
      let m = s
      let r = ref
      while (m > anchor && r > start && bytes[m - 1] === bytes[r - 1]) {
        m--
        r--
      }
      let p = s + 4
      let q = ref + 4
      if (words) {
        // Four bytes at a time: the word at p against the four bytes at q, put together from the two words they span.
        while (p < matchLimit && (p & 3) !== 0 && bytes[p] === bytes[q]) {
          p++
          q++
        }
        if ((p & 3) === 0) {
          const shift = (q & 3) << 3
          let at = q >> 2
          let k = p >> 2
          const lastWord = (matchLimit >> 2) - 1
          if (shift === 0) {
            while (k <= lastWord && words[k] === words[at]) {
              k++
              at++
            }
          } else {
            while (k <= lastWord && words[k] === ((words[at] >>> shift) | (words[at + 1] << (32 - shift)))) {
              k++
              at++
            }
          }
          q += (k << 2) - p
          p = k << 2
        }
      }
      while (p < matchLimit && bytes[p] === bytes[q]) {
        p++
        q++
      }
      const literals = m - anchor
      const matched = p - m - 4
      const tokenAt = d++
      const token = (matched < 15 ? matched : 15) | ((literals < 15 ? literals : 15) << 4)
      if (literals >= 15) {
        let n = literals - 15
        for (; n >= 255; n -= 255) room[d++] = 255
        room[d++] = n
      }
      if (literals > 32) room.set(bytes.subarray(anchor, m), d)
      else for (let k = 0; k < literals; k++) room[d + k] = bytes[anchor + k]
      d += literals
      const offset = m - r
      room[d++] = offset & 0xff
      room[d++] = offset >>> 8
      if (matched >= 15) {
        let n = matched - 15
        for (; n >= 255; n -= 255) room[d++] = 255
        room[d++] = n
      }
      room[tokenAt] = token
      anchor = s = p
    }
    const literals = end - anchor
    room[d++] = (literals < 15 ? literals : 15) << 4
    if (literals >= 15) {
      let n = literals - 15
      for (; n >= 255; n -= 255) room[d++] = 255
      room[d++] = n
    }
    room.set(bytes.subarray(anchor, end), d)
    d += literals
    let size = d - sizeAt - 4
    if (size >= end - start) {
      // No smaller packed: the block goes as it is, its size's top bit saying so.
      room.set(bytes.subarray(start, end), sizeAt + 4)
      size = end - start
      d = sizeAt + 4 + size
      room[sizeAt + 3] = 0x80
    } else {
      room[sizeAt + 3] = size >>> 24
    }
    room[sizeAt] = size & 0xff
    room[sizeAt + 1] = (size >>> 8) & 0xff
    room[sizeAt + 2] = (size >>> 16) & 0xff
  }
  // End mark, then the content checksum.
  room.fill(0, d, d + 4)
  d += 4
  const sum = hash(bytes, 0, bytes.length)
  room[d] = sum & 0xff
  room[d + 1] = (sum >>> 8) & 0xff
  room[d + 2] = (sum >>> 16) & 0xff
  room[d + 3] = (sum >>> 24) & 0xff
  return d + 4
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

/** A's bytes into B in the other channel order (red and blue swapped). Runs in the workers. */
export function swapRedBlue(from: Uint8Array, to: Uint8Array): void {
  for (let i = 0; i < from.length; i += 4) {
    to[i] = from[i + 2]
    to[i + 1] = from[i + 1]
    to[i + 2] = from[i]
    to[i + 3] = from[i + 3]
  }
}

/**
 * A made-up RGBA picture with what export frames hold: its top half flat colours
 * changing every 80 pixels, its bottom left a gradient that changes at every pixel,
 * its bottom right noise. Runs in the workers (its source is handed to them).
 */
export function warmUpPicture(width: number, height: number): Uint8Array {
  const rgba = new Uint8Array(width * height * 4)
  let seed = 0x2545f491
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4
      if (y < height >> 1) {
        const band = ((x / 80) | 0) % 3
        rgba[i] = band === 0 ? 240 : 20
        rgba[i + 1] = band === 1 ? 200 : 40
        rgba[i + 2] = band === 2 ? 230 : 60
      } else if (x < width >> 1) {
        rgba[i] = x & 255
        rgba[i + 1] = y & 255
        rgba[i + 2] = (3 * x + y) & 255
      } else {
        seed ^= seed << 13
        seed ^= seed >>> 17
        seed ^= seed << 5
        rgba[i] = seed & 255
        rgba[i + 1] = (seed >>> 8) & 255
        rgba[i + 2] = (seed >>> 16) & 255
      }
      rgba[i + 3] = 255
    }
  }
  return rgba
}

// Runs in each worker: reads the pixels of the picture it is handed, converts
// them into the buffer that came with it, which moves back to the page without
// a copy, and packs them when that makes them smaller.
// A video frame's pixels are copied into one buffer the worker keeps: reading
// a canvas's pixels makes a new 8 MB array for every 1080p frame, and fresh
// memory costs far more than the copy itself on a busy machine (in the real
// app a frame read that way cost the page process about five times the CPU).
// Their byte order is the frame's own (the web view's frames are blue first,
// whatever order copyTo is asked for), so it is read from the frame. A bitmap,
// or a frame of another layout, is drawn on the worker's canvas and read back.
// The page hands the same few buffers round, so that a long video does not
// leave one 8 MB buffer per frame for the page's collector to find.
const PIXEL_WORKER_SOURCE = `
const rgbaToYuv420 = ${rgbaToYuv420.toString()}
const swapRedBlue = ${swapRedBlue.toString()}
const packFrame = ${packFrame.toString()}
const xxh32 = ${xxh32.toString()}
const lz4Frame = ${lz4Frame.toString()}
const lz4FrameBound = ${lz4FrameBound.toString()}
const warmUpPicture = ${warmUpPicture.toString()}
const table = new Int32Array(1 << 16)
const ORDERS = { RGBA: 'rgba', RGBX: 'rgba', BGRA: 'bgra', BGRX: 'bgra' }
let room = null
let copied = null
let canvas = null
let context = null
async function readPixels(picture) {
  const frame = typeof VideoFrame !== 'undefined' && picture instanceof VideoFrame
  const width = frame ? picture.displayWidth : picture.width
  const height = frame ? picture.displayHeight : picture.height
  const order = frame ? ORDERS[picture.format] : undefined
  if (order && picture.allocationSize() === width * height * 4) {
    if (!copied || copied.byteLength !== width * height * 4) copied = new Uint8Array(width * height * 4)
    const [plane] = await picture.copyTo(copied)
    if (plane.offset === 0 && plane.stride === width * 4) return { data: copied, order, width, height }
  }
  if (!canvas || canvas.width !== width || canvas.height !== height) {
    canvas = new OffscreenCanvas(width, height)
    context = canvas.getContext('2d', { alpha: false, willReadFrequently: true })
  }
  context.drawImage(picture, 0, 0)
  return { data: context.getImageData(0, 0, width, height).data, order: 'rgba', width, height }
}
// Each worker compiles its own code, and the conversion and the packer start in
// the engine's slowest tiers: compiling them to its fastest took each worker
// about 0.2 s of CPU in the first frames of every export, while FFmpeg wanted
// every core. So a worker runs them on a made-up picture as it starts (the pool
// starts when the export dialog opens), flat colours, gradients and noise, so
// that the paths real frames take have all run. One pass a task: a frame that
// comes meanwhile waits for one pass at most.
let warmUpPasses = 16
function warmUp() {
  const width = 640
  const height = 360
  const picture = warmUpPicture(width, height)
  const yuv = new Uint8Array(width * height * 3 / 2)
  const packed = new Uint8Array(lz4FrameBound(yuv.length))
  const pass = () => {
    rgbaToYuv420(picture, width, height, yuv, warmUpPasses % 2 === 0 ? 'bgra' : 'rgba')
    packFrame(yuv, (bytes) => packed.subarray(0, lz4Frame(bytes, packed, table, xxh32)))
    if (--warmUpPasses > 0) setTimeout(pass, 0)
  }
  setTimeout(pass, 0)
}
warmUp()
self.onmessage = async (event) => {
  const { id, picture, buffer } = event.data
  try {
    const { data, order, width, height } = await readPixels(picture).finally(() => picture.close())
    const format = width % 2 === 0 && height % 2 === 0 ? 'yuv420p' : 'rgba'
    const size = format === 'rgba' ? data.byteLength : width * height * 3 / 2
    const pixels = buffer && buffer.byteLength === size ? new Uint8Array(buffer) : new Uint8Array(size)
    if (format === 'yuv420p') rgbaToYuv420(data, width, height, pixels, order)
    else if (order === 'bgra') swapRedBlue(data, pixels)
    else pixels.set(data)
    const bound = lz4FrameBound(size)
    if (!room || room.byteLength !== bound) room = new Uint8Array(bound)
    const packed = packFrame(pixels, (bytes) => room.slice(0, lz4Frame(bytes, room, table, xxh32)))
    const result = packed ? { width, height, format, pixels, packed } : { width, height, format, pixels }
    self.postMessage({ id, result }, packed ? [pixels.buffer, packed.buffer] : [pixels.buffer])
  } catch (error) {
    self.postMessage({ id, error: String((error && error.message) || error) })
  }
}
`

/** Where a frame's pixels are read: in workers from video frames or bitmaps of the canvas, or on the page. */
export type PixelPath = 'video frames' | 'bitmaps' | 'page'

export type PixelEncoder = FrameEncoder<RawFrame> & { readonly path: PixelPath }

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
  path: 'page',
  rawFormat: (width, height) => ({ width, height, pixelFormat: 'rgba' }),
}

/**
 * The pixel workers an export runs, at most. Two keep up with the page's drawing
 * (a 1080p frame costs a worker about 9 ms of CPU, the page about 11) and leave
 * the rest of the machine to FFmpeg: with four, which each compile their own code
 * and run beside FFmpeg's threads, a 10 s animated 1080p export took 0.5 to 1 s
 * longer on 8 cores, and with one the page waited on it.
 */
export const PIXEL_WORKERS = 2

/** Buffers kept for later frames, at most; more than the frames in flight and the workers together. */
const SPARE_BUFFERS = 16

// Makes one video frame in a worker and says so. The web view's first video
// frame in a process sets up its media machinery, which takes most of a second
// on the thread that makes it; made first in a worker, the page's are quick.
const VIDEO_FRAME_SETUP_SOURCE = `
try {
  const canvas = new OffscreenCanvas(1, 1)
  canvas.getContext('2d').fillRect(0, 0, 1, 1)
  new VideoFrame(canvas, { timestamp: 0 }).close()
} finally {
  postMessage('ready')
}
`

let videoFramesSetUp: Promise<void> | null = null

/** Sets up the web view's video frames off the page's thread, once (a failure leaves it to the probe). */
function setUpVideoFrames(): Promise<void> {
  videoFramesSetUp ??= (async () => {
    const url = URL.createObjectURL(new Blob([VIDEO_FRAME_SETUP_SOURCE], { type: 'text/javascript' }))
    const worker = new Worker(url)
    try {
      const done = new Promise<void>((resolve) => {
        worker.onmessage = () => resolve()
        worker.onerror = () => resolve()
      })
      await withDeadline(done, 5000, 'video frames not set up').catch(() => {})
    } finally {
      worker.terminate()
      URL.revokeObjectURL(url)
    }
  })()
  return videoFramesSetUp
}

/** A copy of the canvas's picture as a video frame (the canvas keeps it): the workers copy its pixels into a buffer they keep. */
const takeVideoFrame = (canvas: OffscreenCanvas) => new VideoFrame(canvas, { timestamp: 0 })

/** The probe's frame came back whole and in the probe's colour (a picture read in the wrong channel order does not). */
function probeCameBack(frame: RawFrame): boolean {
  if (frame.width !== 1 || frame.height !== 1 || frame.format !== 'rgba' || frame.pixels.byteLength !== 4) return false
  return [...PROBE_COLOUR, 255].every((value, i) => frame.pixels[i] === value)
}

/** How long workers started ahead of an export wait for it before they stop. */
export const PREPARED_IDLE_MS = 60_000

let prepared: { encoder: Promise<PixelEncoder>; maxWorkers: number; expiry?: ReturnType<typeof setTimeout> } | null = null

/**
 * Starts the pixel workers ahead of an export (the export dialog opened), so
 * that the export does not wait for them: starting them and their probe takes
 * over a second in the web view. The next createPixelEncoder takes them; unused
 * for PREPARED_IDLE_MS, they stop.
 */
export function preparePixelEncoder(maxWorkers = PIXEL_WORKERS): void {
  const mine = prepared ?? { encoder: startPixelEncoder(maxWorkers), maxWorkers }
  clearTimeout(mine.expiry)
  prepared = mine
  mine.expiry = setTimeout(() => {
    if (prepared !== mine) return
    prepared = null
    void mine.encoder.then((encoder) => encoder.dispose())
  }, PREPARED_IDLE_MS)
}

/**
 * Pixel workers fed video frames where the web view has them, else bitmaps
 * (each kind checked with a probe), else the page reads the pixels itself.
 * Takes the workers preparePixelEncoder started, when they are of that count.
 */
export function createPixelEncoder(maxWorkers = PIXEL_WORKERS): Promise<PixelEncoder> {
  const ready = prepared
  if (ready && ready.maxWorkers === maxWorkers) {
    prepared = null
    clearTimeout(ready.expiry)
    return ready.encoder
  }
  return startPixelEncoder(maxWorkers)
}

async function startPixelEncoder(maxWorkers: number): Promise<PixelEncoder> {
  const spare: ArrayBuffer[] = []
  const attach = (canvas: OffscreenCanvas) => {
    const size = rawFrameBytes(canvas.width, canvas.height, rawFormatFor(canvas.width, canvas.height))
    const buffer = spare.pop()
    return buffer && buffer.byteLength === size ? { data: { buffer }, transfer: [buffer] } : { data: {}, transfer: [] }
  }
  let path: PixelPath = 'bitmaps'
  const bitmaps = () => createWorkerEncoder<RawFrame>(PIXEL_WORKER_SOURCE, mainThreadPixels, probeCameBack, maxWorkers, { attach })
  let pool: FrameEncoder<RawFrame>
  if (typeof VideoFrame === 'function' && workersCanEncode()) {
    path = 'video frames'
    // The workers start (and compile their code) while the page's video frames are set up.
    pool = await createWorkerEncoder<RawFrame>(
      PIXEL_WORKER_SOURCE,
      () => {
        path = 'bitmaps'
        return bitmaps()
      },
      probeCameBack,
      maxWorkers,
      { attach, take: takeVideoFrame, setUp: setUpVideoFrames() },
    )
  } else {
    pool = await bitmaps()
  }
  if (pool === mainThreadPixels) return mainThreadPixels
  return {
    parallelism: pool.parallelism,
    path,
    rawFormat: (width, height) => ({ width, height, pixelFormat: rawFormatFor(width, height) }),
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
