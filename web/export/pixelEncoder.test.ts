// @vitest-environment node
import { execFileSync } from 'node:child_process'
import { describe, expect, it } from 'vitest'
import { rawFormatFor, rawFrameBytes, rgbaToYuv420 } from './pixelEncoder'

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
