// The New Project dialog's presets, limits and request, apart from its looks.

import { ASPECT_RATIO_SIZES } from '../../model/templates'
import type { CanvasSize } from '../../model/types'

export const MIN_CANVAS_DIMENSION = 100
export const MAX_CANVAS_DIMENSION = 7680
export const LARGE_CANVAS_DIMENSION = 3840

export type CanvasPresetId = '16:9' | '9:16' | '1:1' | '4:5' | '21:9' | 'custom'

export interface CanvasPreset {
  id: CanvasPresetId
  label: string
  description: string
  width: number
  height: number
}

export const CANVAS_PRESETS: readonly CanvasPreset[] = [
  { id: '16:9', label: 'Landscape Video', description: 'YouTube, presentations', ...ASPECT_RATIO_SIZES['16:9'] },
  { id: '9:16', label: 'Portrait / Reel', description: 'Reels, TikTok, Stories', ...ASPECT_RATIO_SIZES['9:16'] },
  { id: '1:1', label: 'Square', description: 'Instagram, thumbnails', ...ASPECT_RATIO_SIZES['1:1'] },
  { id: '4:5', label: 'Portrait Post', description: 'Instagram, Facebook feed', ...ASPECT_RATIO_SIZES['4:5'] },
  { id: '21:9', label: 'Widescreen', description: 'Cinematic, ultrawide', ...ASPECT_RATIO_SIZES['21:9'] },
  { id: 'custom', label: 'Custom', description: 'Set your own size', width: 1920, height: 1080 },
]

/** Not a number gives 100; otherwise rounded (halves up) and held to 100..7680. */
export function clampCanvasDimension(value: number): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return MIN_CANVAS_DIMENSION
  return Math.min(MAX_CANVAS_DIMENSION, Math.max(MIN_CANVAS_DIMENSION, Math.round(value)))
}

/** A size field's text as a dimension: an empty field counts as 0. */
export function parseDimension(text: string): number {
  return clampCanvasDimension(text.trim() === '' ? 0 : Number(text))
}

/** Width and height of a box of the given aspect fitted into maxWidth × maxHeight, rounded. */
export function fitAspect(size: CanvasSize, maxWidth: number, maxHeight: number): { width: number; height: number } {
  if (size.width >= size.height) return { width: maxWidth, height: Math.round((maxWidth * size.height) / size.width) }
  return { width: Math.round((maxHeight * size.width) / size.height), height: maxHeight }
}

export function durationLabel(estimatedDurationMs: number): string {
  return `${Math.floor(estimatedDurationMs / 1000)}s`
}

export interface NewProjectRequest {
  /** The trimmed project name. */
  name: string
  /** The chosen folder, or null. */
  savePath: string | null
  canvas: CanvasSize
  /** The selected template's id, or null for a blank project. */
  templateId: string | null
}

/**
 * A project name as a file name: runs of white space become one "-", lower
 * case, and path separators become "-" too, so a name like "../x" or "a/b"
 * can never place the file outside the chosen folder.
 */
export function projectFileSlug(name: string): string {
  return name.replace(/\s+/g, '-').replace(/[/\\]+/g, '-').toLowerCase()
}

export function defaultProjectFileName(name: string): string {
  return `${projectFileSlug(name)}.vln`
}

/** The file a new project in that folder is saved to at its first save. */
export function projectPathInFolder(folder: string, name: string): string {
  return `${folder}/${defaultProjectFileName(name)}`
}
