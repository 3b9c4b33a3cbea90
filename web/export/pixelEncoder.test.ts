// @vitest-environment node
import { execFileSync } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { inflateSync } from 'node:zlib'
import { zlibSync } from 'fflate'
import { describe, expect, it } from 'vitest'
import { PACK_LEVEL, packFrame, rawFormatFor, rawFrameBytes, rgbaToYuv420 } from './pixelEncoder'

describe('YUV 4:2:0 frames', () => {
  // Chroma is the mean of each 2 × 2 block, as FFmpeg's area scaling takes it.
  it('match what FFmpeg makes of the same RGBA pixels, within a step of rounding', () => {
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
      '-sws_flags', 'area', '-f', 'rawvideo', '-pix_fmt', 'yuv420p', '-',
    ], { input: rgba })
    expect(theirs.length).toBe(ours.length)
    const worst = Math.max(...Array.from(ours, (value, i) => Math.abs(value - theirs[i])))
    expect(worst).toBeLessThanOrEqual(2)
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
  // A flat background with a rectangle on it, as motion graphics mostly are; and noise, which does not pack.
  function yuvOf(paint: (x: number, y: number) => [number, number, number]): Uint8Array {
    const rgba = new Uint8Array(width * height * 4)
    for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) rgba.set([...paint(x, y), 255], (y * width + x) * 4)
    const yuv = new Uint8Array(rawFrameBytes(width, height, 'yuv420p'))
    rgbaToYuv420(rgba, width, height, yuv)
    return yuv
  }
  const pack = (bytes: Uint8Array) => zlibSync(bytes, { level: PACK_LEVEL })

  it('packs a flat frame into a zlib stream that unpacks to exactly its bytes', () => {
    const frame = yuvOf((x, y) => (x > 40 && x < 200 && y > 30 && y < 120 ? [56, 189, 248] : [15, 23, 42]))
    const packed = packFrame(frame, pack)
    expect(packed).not.toBeNull()
    expect(packed!.byteLength).toBeLessThan(frame.byteLength / 20)
    // The native side unpacks with zlib itself.
    expect(Buffer.compare(inflateSync(packed!), frame)).toBe(0)
  })

  it.each([
    ['noise', () => new Uint8Array(randomBytes(rawFrameBytes(width, height, 'yuv420p'))), pack],
    // Equal is no gain: the frame goes as it is.
    ['a frame that packs to its own size', () => new Uint8Array(64), (bytes: Uint8Array) => new Uint8Array(bytes.byteLength)],
  ])('sends %s as it is', (_name, make, packer) => {
    const frame = make()
    expect(packFrame(frame, packer)).toBeNull()
  })
})
