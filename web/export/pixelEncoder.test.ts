// @vitest-environment node
import { execFileSync } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { lz4Frame, lz4FrameBound, packFrame, rawFormatFor, rawFrameBytes, rgbaToYuv420, swapRedBlue, xxh32 } from './pixelEncoder'

const repoRoot = join(__dirname, '../..')
const require = createRequire(import.meta.url)
// lz4js, a second implementation, unpacks what the workers pack and checks their checksums.
const lz4js = require('lz4js') as { decompress(bytes: Uint8Array): Uint8Array }
const lz4jsHash = (require('lz4js/xxh32.js') as { hash(seed: number, bytes: Uint8Array, start: number, length: number): number }).hash

describe('YUV 4:2:0 frames', () => {
  // Chroma is the mean of each 2 × 2 block, as FFmpeg's area scaling takes it.
  it('match what FFmpeg makes of the same RGBA pixels with the BT.709 matrix, within a step of rounding', () => {
    const width = 16
    const height = 8
    const rgba = new Uint8Array(width * height * 4)
    // Greys, saturated colours and ramps, so both luma and chroma are tried.
    for (let i = 0; i < width * height; i++) {
      rgba.set([(i * 37) % 256, (i * 91 + 40) % 256, (i * 13 + 200) % 256, 255], i * 4)
    }
    const ours = new Uint8Array(rawFrameBytes(width, height, 'yuv420p'))
    rgbaToYuv420(rgba, width, height, ours)
    const theirs = execFileSync('ffmpeg', [
      '-v', 'error', '-f', 'rawvideo', '-pix_fmt', 'rgba', '-video_size', `${width}x${height}`, '-i', '-',
      '-vf', 'scale=out_color_matrix=bt709:out_range=tv:flags=area', '-f', 'rawvideo', '-pix_fmt', 'yuv420p', '-',
    ], { input: rgba })
    expect(theirs.length).toBe(ours.length)
    const worst = Math.max(...Array.from(ours, (value, i) => Math.abs(value - theirs[i])))
    expect(worst).toBeLessThanOrEqual(2)
  })

  // What a player that reads the video's tags (or assumes HD conventions) shows.
  it.each([
    ['a flat colour', [51, 102, 153]],
    ['saturated red', [255, 0, 0]],
    ['saturated green', [0, 255, 0]],
    ['saturated blue', [0, 0, 255]],
    ['a dark tone', [20, 12, 28]],
    ['white', [255, 255, 255]],
  ])('decode by BT.709 to %s within 3 levels', (_, colour) => {
    const width = 4
    const height = 2
    const rgba = new Uint8Array(width * height * 4)
    for (let i = 0; i < width * height; i++) rgba.set([...colour, 255], i * 4)
    const yuv = new Uint8Array(rawFrameBytes(width, height, 'yuv420p'))
    rgbaToYuv420(rgba, width, height, yuv)
    const rgb = execFileSync('ffmpeg', [
      '-v', 'error', '-f', 'rawvideo', '-pix_fmt', 'yuv420p', '-video_size', `${width}x${height}`, '-i', '-',
      '-vf', 'scale=in_color_matrix=bt709:in_range=tv', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-',
    ], { input: yuv })
    for (let i = 0; i < width * height; i++) {
      const worst = Math.max(...colour.map((value, c) => Math.abs(rgb[i * 3 + c] - value)))
      expect(worst, `pixel ${i}: ${Array.from(rgb.subarray(i * 3, i * 3 + 3))}`).toBeLessThanOrEqual(3)
    }
  })

  // The matrix written out pixel by pixel and block by block: the conversion gives exactly these levels.
  // Flat colour: blocks of one colour after blocks of the same or another one, opaque white
  // (every bit set), transparent black, and colours that differ in their alpha alone.
  const flatColours = [
    [0, 0, 0, 0],
    [255, 255, 255, 255],
    [56, 189, 248, 255],
    [56, 189, 248, 128],
    [236, 72, 153, 255],
  ]
  const noise = (i: number) => (Math.imul(i, 2654435761) >>> 13) & 255
  const flatAreas = (i: number) => {
    const pixel = i >> 2
    const [x, y] = [pixel % 64, Math.floor(pixel / 64)]
    // Areas of a colour, some edges through the middle of a block, and a few noisy pixels.
    if ((x * 7 + y * 3) % 41 === 40) return noise(i)
    return flatColours[(Math.floor((x + (y >> 3)) / 5) + (y >> 2)) % flatColours.length][i & 3]
  }
  it.each([
    ['an aligned frame', 0, noise],
    ['pixels that start at an odd byte of their buffer', 1, noise],
    ['areas of flat colour', 0, flatAreas],
  ])('give exactly the levels of the matrix, for %s', (_name, offset, fill) => {
    const width = 64
    const height = 48
    const buffer = new Uint8Array(offset + width * height * 4)
    for (let i = 0; i < buffer.length - offset; i++) buffer[offset + i] = fill(i)
    const rgba = buffer.subarray(offset)
    const out = new Uint8Array(rawFrameBytes(width, height, 'yuv420p'))
    rgbaToYuv420(rgba, width, height, out)
    const at = (x: number, y: number, channel: number) => rgba[(y * width + x) * 4 + channel]
    const expected = new Uint8Array(out.length)
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) expected[y * width + x] = ((11966 * at(x, y, 0) + 40254 * at(x, y, 1) + 4064 * at(x, y, 2) + 32768) >> 16) + 16
    }
    const quarter = (width / 2) * (height / 2)
    for (let y = 0; y < height; y += 2) {
      for (let x = 0; x < width; x += 2) {
        const sum = (channel: number) => at(x, y, channel) + at(x + 1, y, channel) + at(x, y + 1, channel) + at(x + 1, y + 1, channel)
        const [r, g, b] = [sum(0), sum(1), sum(2)]
        const c = width * height + (y / 2) * (width / 2) + x / 2
        expected[c] = ((-6596 * r - 22188 * g + 28784 * b + 131072) >> 18) + 128
        expected[c + quarter] = ((28784 * r - 26145 * g - 2639 * b + 131072) >> 18) + 128
      }
    }
    expect(Buffer.compare(out, expected)).toBe(0)
  })

  // Video frames of the canvas come blue first: read in that order, they give the canvas's levels.
  it('give the same levels from the pixels blue first, and the swap gives back the canvas order', () => {
    const width = 32
    const height = 16
    const rgba = new Uint8Array(width * height * 4)
    for (let i = 0; i < rgba.length; i++) rgba[i] = (Math.imul(i, 2654435761) >>> 11) & 255
    const bgra = new Uint8Array(rgba.length)
    swapRedBlue(rgba, bgra)
    expect(Array.from(bgra.subarray(0, 4))).toEqual([rgba[2], rgba[1], rgba[0], rgba[3]])
    const fromRgba = new Uint8Array(rawFrameBytes(width, height, 'yuv420p'))
    const fromBgra = new Uint8Array(fromRgba.length)
    rgbaToYuv420(rgba, width, height, fromRgba)
    rgbaToYuv420(bgra, width, height, fromBgra, 'bgra')
    expect(Buffer.compare(fromBgra, fromRgba)).toBe(0)
    const back = new Uint8Array(rgba.length)
    swapRedBlue(bgra, back)
    expect(Buffer.compare(back, rgba)).toBe(0)
  })

  it('need an even size; an odd one goes as RGBA', () => {
    expect(rawFormatFor(1920, 1080)).toBe('yuv420p')
    expect(rawFormatFor(641, 360)).toBe('rgba')
    expect(rawFrameBytes(1920, 1080, 'yuv420p')).toBe(3_110_400)
    expect(rawFrameBytes(2, 1, 'rgba')).toBe(8)
  })
})

describe('packing a frame', () => {
  const width = 320
  const height = 180
  // A flat background with a rectangle on it, as motion graphics mostly are.
  function flatFrame(w = width, h = height): Uint8Array {
    const rgba = new Uint8Array(w * h * 4)
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) rgba.set(x > w / 8 && x < w / 2 && y > h / 6 && y < h / 2 ? [56, 189, 248, 255] : [15, 23, 42, 255], (y * w + x) * 4)
    }
    const yuv = new Uint8Array(rawFrameBytes(w, h, 'yuv420p'))
    rgbaToYuv420(rgba, w, h, yuv)
    return yuv
  }
  const pack = (bytes: Uint8Array) => {
    const room = new Uint8Array(lz4FrameBound(bytes.length))
    return room.slice(0, lz4Frame(bytes, room, new Int32Array(1 << 16), xxh32))
  }
  // The system's LZ4 tool, as the native side's library reads a frame: the pixels, or its complaint.
  const unpackNatively = (packed: Uint8Array) => {
    try {
      return execFileSync('lz4', ['-d', '-c'], { input: packed, stdio: ['pipe', 'pipe', 'pipe'], maxBuffer: 64 << 20 })
    } catch (error) {
      return String((error as { stderr?: Buffer }).stderr ?? error)
    }
  }

  it('packs a flat frame into an LZ4 frame that carries its checksum and unpacks to exactly its bytes', () => {
    const frame = flatFrame()
    const packed = packFrame(frame, pack)
    expect(packed).not.toBeNull()
    expect(packed!.byteLength).toBeLessThan(frame.byteLength / 20)
    expect(Buffer.compare(lz4js.decompress(packed!), frame)).toBe(0)
    // The content checksum flag, the header's check byte and the checksum itself, as the native side reads them.
    expect(packed![4] & 0x04).toBe(0x04)
    expect(packed![6]).toBe((lz4jsHash(0, packed!, 4, 2) >>> 8) & 0xff)
    expect(Buffer.from(packed!).readUInt32LE(packed!.length - 4)).toBe(lz4jsHash(0, frame, 0, frame.length) >>> 0)
  })

  // The native tests unpack this file with the system's LZ4: what the workers make must stay what it reads.
  it('makes the frame the native tests unpack', () => {
    const pixels = readFileSync(join(repoRoot, 'tests/fixtures/packed-frame-64x48.yuv'))
    const fixture = readFileSync(join(repoRoot, 'tests/fixtures/packed-frame-64x48.yuv.lz4'))
    expect(Buffer.compare(Buffer.from(pack(new Uint8Array(pixels))), fixture)).toBe(0)
  })

  // Long runs, matches reaching back the longest offset, literals and matches of every length
  // class, more than one block, and lengths about the hash's 16-byte stride.
  const patterned = (length: number, seed: number) => {
    const bytes = new Uint8Array(length)
    let x = seed
    for (let i = 0; i < length; i++) {
      x = (Math.imul(x, 1103515245) + 12345) >>> 0
      const run = Math.floor(i / 70_000) % 4
      bytes[i] = run === 0 ? 17 : run === 1 ? (i % 65_535) & 0xff : run === 2 ? (x >>> 24) & (i % 3 === 0 ? 0xff : 0x3) : i % 300 < 20 ? x >>> 24 : 9
    }
    return bytes
  }
  // Runs of literals of every length up to 800, each before a run of zeros that matches the one before.
  const everyLength = () => {
    const parts: number[] = []
    let x = 5
    for (let length = 0; length < 800; length++) {
      for (let i = 0; i < length; i++) {
        x = (Math.imul(x, 1103515245) + 12345) >>> 0
        parts.push(1 + ((x >>> 24) % 255))
      }
      for (let i = 0; i < 4 + ((length * 7) % 600); i++) parts.push(0)
    }
    return Uint8Array.from(parts)
  }
  it.each<[string, () => Uint8Array]>([
    ['a flat 1080p frame', () => flatFrame(1920, 1080)],
    ['literals and matches of every length up to 800', everyLength],
    ['mixed content across two blocks', () => patterned((4 << 20) + 300_000, 7)],
    // Not on a word boundary of their buffer: matches are extended a byte at a time.
    ['mixed content that starts at an odd byte of its buffer', () => patterned(300_001, 9).subarray(1)],
    ['a block of noise after one that packs', () => {
      const bytes = patterned((4 << 20) + 70_001, 3)
      bytes.set(randomBytes(70_001), 4 << 20)
      return bytes
    }],
    ...[0, 1, 5, 12, 13, 15, 16, 17, 31, 33].map((length): [string, () => Uint8Array] => [`${length} bytes`, () => patterned(length, length)]),
  ])('packs %s into a frame the system LZ4 and lz4js unpack to exactly its bytes', (_name, make) => {
    const bytes = make()
    const packed = pack(bytes)
    expect(packed.byteLength).toBeLessThanOrEqual(lz4FrameBound(bytes.length))
    expect(Buffer.compare(lz4js.decompress(packed), bytes)).toBe(0)
    const native = unpackNatively(packed)
    expect(typeof native === 'string' ? native : Buffer.compare(native, bytes)).toBe(0)
  })

  it('checksums as XXH32 does, at any start and length', () => {
    const bytes = patterned(4099, 11)
    for (const [start, length] of [[0, 0], [0, 1], [3, 15], [1, 16], [2, 17], [5, 63], [0, 4099], [7, 4000], [4, 33], [8, 4091]]) {
      expect(xxh32(bytes, start, length), `${start}+${length}`).toBe(lz4jsHash(0, bytes, start, length) >>> 0)
    }
    // Bytes that start inside their buffer, on a word boundary of it and off one.
    for (const offset of [4, 6]) {
      const view = bytes.subarray(offset)
      expect(xxh32(view, 0, 4000), `view at ${offset}`).toBe(lz4jsHash(0, bytes, offset, 4000) >>> 0)
    }
  })

  it.each([
    ['noise', () => new Uint8Array(randomBytes(rawFrameBytes(width, height, 'yuv420p'))), pack],
    // Equal is no gain: the frame goes as it is.
    ['a frame that packs to its own size', () => new Uint8Array(64), (bytes: Uint8Array) => new Uint8Array(bytes.byteLength)],
  ])('sends %s as it is', (_name, make, packer) => {
    expect(packFrame(make(), packer)).toBeNull()
  })
})
