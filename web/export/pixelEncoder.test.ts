// @vitest-environment node
import { execFileSync } from 'node:child_process'
import { describe, expect, it } from 'vitest'
import { rawFormatFor, rawFrameBytes, rgbaToYuv420 } from './pixelEncoder'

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

  it('need an even size; an odd one goes as RGBA', () => {
    expect(rawFormatFor(1920, 1080)).toBe('yuv420p')
    expect(rawFormatFor(641, 360)).toBe('rgba')
    expect(rawFrameBytes(1920, 1080, 'yuv420p')).toBe(3_110_400)
    expect(rawFrameBytes(2, 1, 'rgba')).toBe(8)
  })
})
