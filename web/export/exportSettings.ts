// The export dialog's choices and the rule that turns a canvas and a resolution
// into the output size in pixels.
import type { ExportCodec, ExportResolution, ExportSettings } from './exportTypes'

export const DEFAULT_EXPORT_SETTINGS: Readonly<ExportSettings> = Object.freeze({
  resolution: 'final_1080p',
  framerate: 30,
  codec: 'h264',
})

/** Output pixels on the canvas's longer side. */
export const RESOLUTION_LONG_SIDE: Readonly<Record<ExportResolution, number>> = Object.freeze({
  preview: 640,
  final_720p: 1280,
  final_1080p: 1920,
})

export const RESOLUTION_LABELS: Readonly<Record<ExportResolution, string>> = Object.freeze({
  preview: 'Preview',
  final_720p: '720p HD',
  final_1080p: '1080p Full HD',
})

export const RESOLUTION_ORDER: readonly ExportResolution[] = ['preview', 'final_720p', 'final_1080p']

export const FRAMERATE_OPTIONS: readonly { value: number; label: string }[] = [
  { value: 24, label: '24 fps (Film)' },
  { value: 30, label: '30 fps (Standard)' },
  { value: 60, label: '60 fps (Smooth)' },
]

export const CODEC_OPTIONS: readonly { value: ExportCodec; label: string; description: string }[] = [
  { value: 'h264', label: 'H.264', description: 'Best compatibility' },
  { value: 'vp9', label: 'VP9', description: 'Better quality, WebM format' },
]

export interface Dimensions {
  width: number
  height: number
}

/** The output size: the resolution's long side on the canvas's long side, both sides even. */
export function getExportDimensions(canvas: Dimensions, resolution: ExportResolution | string): Dimensions {
  const long = RESOLUTION_LONG_SIDE[resolution as ExportResolution] ?? RESOLUTION_LONG_SIDE.final_1080p
  const aspect = canvas.width / canvas.height
  let width: number
  let height: number
  if (aspect >= 1) {
    width = long
    height = Math.round(long / aspect)
  } else {
    height = long
    width = Math.round(long * aspect)
  }
  // Encoders with 4:2:0 chroma need even sides.
  if (width % 2 === 1) width += 1
  if (height % 2 === 1) height += 1
  return { width, height }
}
