// Asset records, sizes and placement for imported media.
import { createKeyframeAnimation } from '../../model/factories'
import { DEFAULT_PREVIEW_SIZE, type PreviewSize } from '../../model/sceneEvaluation'
import type { Animation, Asset, AssetKind, Element } from '../../model/types'
import { SIZE } from '../../model/validation'

export interface Point {
  x: number
  y: number
}

export interface MediaSize {
  width: number
  height: number
}

export interface AssetRecordInput {
  name: string
  kind: AssetKind
  hash: string
  mimeType: string
  size: number
}

/** The document's record of a content; the content itself lives in the asset store. */
export function createAssetRecord({ name, kind, hash, mimeType, size }: AssetRecordInput): Asset {
  return { id: `asset_${hash}`, name, kind, source: `asset://${hash}`, hash, mimeType, size }
}

export function assetKindFromMime(mimeType: string): AssetKind {
  if (mimeType.startsWith('video/')) return 'video'
  if (mimeType.startsWith('audio/')) return 'audio'
  return 'image'
}

export function defaultMimeForKind(kind: AssetKind): string {
  if (kind === 'video') return 'video/mp4'
  if (kind === 'audio') return 'audio/mpeg'
  return 'image/png'
}

/**
 * Centres the element on the point (the middle of the bounds without one) and
 * keeps its top-left corner inside the bounds; a larger element sits at 0.
 */
export function placeElementAt<E extends Element>(
  element: E,
  width: number,
  height: number,
  point: Point | null | undefined,
  bounds: PreviewSize = DEFAULT_PREVIEW_SIZE,
): E {
  const centre = point ?? { x: bounds.width / 2, y: bounds.height / 2 }
  const clamp = (value: number, max: number) => Math.min(Math.max(value, 0), Math.max(max, 0))
  const x = clamp(centre.x - width / 2, bounds.width - width)
  const y = clamp(centre.y - height / 2, bounds.height - height)
  return { ...element, transform: { ...element.transform, x, y, width, height } }
}

/** Scales down (never up) to fit within the maximum box, in whole units. */
export function fitWithin(width: number, height: number, maxWidth: number, maxHeight: number): MediaSize {
  if (width <= maxWidth && height <= maxHeight) return { width, height }
  const scale = Math.min(maxWidth / width, maxHeight / height)
  return { width: Math.round(width * scale), height: Math.round(height * scale) }
}

/**
 * A picture's size as an element holds it: within the bounds of an element's
 * width and height, keeping its aspect. A side too long to be a number is
 * taken at the bound.
 */
export function fitElementSize(size: MediaSize): MediaSize {
  const side = (value: number) => (Number.isFinite(value) ? value : SIZE.max)
  return fitWithin(side(size.width), side(size.height), SIZE.max, SIZE.max)
}

/** Item i of one paste, 24 units further down and right than the one before. */
export function pasteOffset(point: Point, index: number): Point {
  return { x: point.x + 24 * index, y: point.y + 24 * index }
}

/** Plays the video from its start to its end over the element's time window. */
export function createVideoPlaybackAnimation(durationMs: number): Animation {
  return { ...createKeyframeAnimation('videoStart', 'videoPlayback', [0, 0], [durationMs, 1], 'linear'), videoStartOffsetMs: 0 }
}

/** Gives an imported video element its one playback animation. */
export function withVideoPlayback<E extends Element>(element: E): E {
  return { ...element, animations: [createVideoPlaybackAnimation(element.timing.durationMs)] }
}

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader()
    reader.onload = () => resolve(String(reader.result))
    reader.onerror = () => reject(reader.error ?? new Error('Failed to read file'))
    reader.readAsDataURL(file)
  })
}

const AUDIO_FALLBACK: MediaSize = { width: 320, height: 80 }
const VISUAL_FALLBACK: MediaSize = { width: 320, height: 180 }

/**
 * How long a video may take to report its size before the import goes on without
 * it. Generous: the web view's first video of a run starts its media framework,
 * which alone took over five seconds on a busy machine.
 */
export const VIDEO_METADATA_TIMEOUT_MS = 10_000

function sizeOr(width: number, height: number, fallback: MediaSize): MediaSize {
  return { width: width || fallback.width, height: height || fallback.height }
}

/**
 * The natural size of an image or video content, used as preview units as they
 * are; the fallback when it cannot be decoded. A video whose metadata never
 * arrives would hold the import forever, so it gets the fallback after a while.
 */
export function measureMedia(kind: AssetKind, dataUrl: string, videoTimeoutMs = VIDEO_METADATA_TIMEOUT_MS): Promise<MediaSize> {
  if (kind === 'audio') return Promise.resolve({ ...AUDIO_FALLBACK })
  const fallback = VISUAL_FALLBACK
  if (kind === 'image') {
    return new Promise((resolve) => {
      const image = new Image()
      image.onload = () => resolve(sizeOr(image.naturalWidth, image.naturalHeight, fallback))
      image.onerror = () => resolve({ ...fallback })
      image.src = dataUrl
    })
  }
  return new Promise((resolve) => {
    const video = document.createElement('video')
    let timer: ReturnType<typeof setTimeout> | undefined
    const finish = (size: MediaSize) => {
      clearTimeout(timer)
      video.onloadedmetadata = null
      video.onerror = null
      // Let go of the decoder and the content at once.
      video.removeAttribute('src')
      video.load()
      resolve(size)
    }
    timer = setTimeout(() => finish({ ...fallback }), videoTimeoutMs)
    video.preload = 'metadata'
    video.muted = true
    video.onloadedmetadata = () => finish(sizeOr(video.videoWidth, video.videoHeight, fallback))
    video.onerror = () => finish({ ...fallback })
    video.src = dataUrl
  })
}
