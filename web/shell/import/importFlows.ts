// Media import (files from the picker or the clipboard) and clipboard paste
// import (SVG markup, path data, data URLs). The flows take what they need from
// the editor shell through an ImportEnvironment, so they run the same in the
// shell and in a test page.
import { assetStore as sharedAssetStore, storeAssetPayload, type AssetStore } from '../../model/assetStore'
import { createAudioTrack, createImageElement } from '../../model/factories'
import { getPreviewSize } from '../../model/sceneEvaluation'
import type { Asset, EditorAction, EditorState, Element } from '../../model/types'
import { getActiveSceneOf, getGlobalTimeMs } from '../shellDerived'
import { extractDataUrlsFromClipboard, extractSvgFromClipboard, isTextEditingTarget } from './clipboardContent'
import { fnv1aHash, hashText } from './contentHash'
import { parseDataUrl, svgTextFromDataUrl } from './dataUrl'
import {
  assetKindFromMime,
  createAssetRecord,
  defaultMimeForKind,
  fitWithin,
  measureMedia,
  pasteOffset,
  placeElementAt,
  readFileAsDataUrl,
  withVideoPlayback,
  type MediaSize,
  type Point,
} from './mediaAssets'
import { getSvgSize, svgToDataUrl, toSvgMarkup } from './svgMarkup'

export interface ImportEnvironment {
  /** The editor state as the panels were last drawn with it. */
  getEditorState(): EditorState
  dispatch(action: EditorAction): void
  /** Keeps a content in the shell's payload cache under its hash. */
  cachePayload(hash: string, dataUrl: string): void
  setStatus(message: string): void
  /** The playhead: time in the active scene. */
  getCurrentTimeMs(): number
  /** Where the pointer is over the stage, in preview units, or null. */
  getStagePointer(): Point | null
  /** The shared asset store unless a test gives another. */
  assetStore?: AssetStore
}

export const STORE_FAILED_STATUS = 'Error: File too large to store locally'

/**
 * One import (a picker confirmation or one paste). The editor store applies a
 * dispatched command only at its next render, so the state a handler reads can
 * lag behind what this import already added; the run remembers its own assets
 * so that equal contents within one import still give one asset.
 */
export class ImportRun {
  private readonly added = new Map<string, Asset>()

  constructor(readonly env: ImportEnvironment) {}

  get store(): AssetStore {
    return this.env.assetStore ?? sharedAssetStore
  }

  findAsset(state: EditorState, hash: string): Asset | undefined {
    return state.document.assets.find((asset) => asset.hash === hash) ?? this.added.get(hash)
  }

  addAsset(asset: Asset): void {
    this.env.dispatch({ type: 'command', command: { type: 'asset.add', asset } })
    this.added.set(asset.hash, asset)
  }

  addElement(sceneId: string, element: Element): void {
    this.env.dispatch({ type: 'command', command: { type: 'element.add', sceneId, element } })
  }
}

function fileBytes(file: Blob): Promise<Uint8Array> {
  return file.arrayBuffer().then((buffer) => new Uint8Array(buffer))
}

/**
 * Imports one file: its content once per hash, then an audio track at the
 * playhead or an image element on the active scene. Never throws; failures end
 * in the status line.
 */
export async function importMediaFile(run: ImportRun, file: File, point: Point | null): Promise<void> {
  const { env } = run
  const state = env.getEditorState()
  const scene = getActiveSceneOf(state)
  if (!scene) return
  try {
    const [bytes, dataUrl] = await Promise.all([fileBytes(file), readFileAsDataUrl(file)])
    const hash = fnv1aHash(bytes)
    const kind = assetKindFromMime(file.type)
    const existing = run.findAsset(state, hash)
    const asset =
      existing ?? createAssetRecord({ name: file.name, kind, hash, mimeType: file.type || defaultMimeForKind(kind), size: file.size })

    try {
      await storeAssetPayload(run.store, hash, dataUrl)
    } catch (error) {
      console.error('Failed to store asset (file may be too large for localStorage):', error)
      env.setStatus(STORE_FAILED_STATUS)
      return
    }
    env.cachePayload(hash, dataUrl)
    if (!existing) run.addAsset(asset)

    if (kind === 'audio') {
      const startTimeMs = getGlobalTimeMs(state.document.scenes, scene.id, env.getCurrentTimeMs())
      env.dispatch({ type: 'command', command: { type: 'audioTrack.add', audioTrack: createAudioTrack(asset.id, asset.name, startTimeMs) } })
      env.setStatus(`Added audio track: ${asset.name}`)
      return
    }

    const size = await measureMedia(kind, dataUrl)
    let element = placeElementAt(createImageElement(asset.id, asset.name, size.width, size.height), size.width, size.height, point, getPreviewSize(state.document.canvas))
    if (kind === 'video') element = withVideoPlayback(element)
    run.addElement(scene.id, element)
  } catch (error) {
    console.error('Failed to import asset:', error)
    env.setStatus(`Error importing file: ${file.name}`)
  }
}

/** Imports the files one after the other, in order, each at the point given. */
export async function importMediaFiles(env: ImportEnvironment, files: readonly File[], point: Point | null): Promise<void> {
  const run = new ImportRun(env)
  for (const file of files) await importMediaFile(run, file, point)
}

/** Pastes SVG markup or path data as an SVG picture fitted into 80 % of the stage. */
export async function pasteSvg(run: ImportRun, text: string, point: Point | null): Promise<void> {
  const { env } = run
  const state = env.getEditorState()
  const scene = getActiveSceneOf(state)
  if (!scene) return
  const markup = toSvgMarkup(text)
  if (!markup) return
  const hash = hashText(markup)
  const existing = run.findAsset(state, hash)
  // The markup is kept exactly as normalised (never rewritten to strip anything,
  // which would change its hash); it is only ever drawn as an image, where SVG
  // runs no script and loads nothing.
  const url = svgToDataUrl(markup)
  const asset = existing ?? createAssetRecord({ name: 'SVG Layer', kind: 'image', hash, mimeType: 'image/svg+xml', size: markup.length })
  await storeAssetPayload(run.store, hash, url)
  env.cachePayload(hash, url)
  if (!existing) run.addAsset(asset)

  const size = getSvgSize(markup)
  const preview = getPreviewSize(state.document.canvas)
  const fitted = fitWithin(size?.width ?? 320, size?.height ?? 240, 0.8 * preview.width, 0.8 * preview.height)
  const element = placeElementAt(createImageElement(asset.id, asset.name, fitted.width, fitted.height), fitted.width, fitted.height, point, preview)
  run.addElement(scene.id, element)
}

/** Pastes an image, video or audio data URL as an element of the active scene. */
export async function pasteDataUrl(run: ImportRun, url: string, point: Point | null): Promise<void> {
  const { env } = run
  const state = env.getEditorState()
  const scene = getActiveSceneOf(state)
  if (!scene) return
  const parsed = parseDataUrl(url)
  if (!parsed) return
  const kind = assetKindFromMime(parsed.mimeType)
  const hash = hashText(url)
  const existing = run.findAsset(state, hash)
  const asset = existing ?? createAssetRecord({ name: `Clipboard ${kind}`, kind, hash, mimeType: parsed.mimeType, size: url.length })
  await storeAssetPayload(run.store, hash, url)
  env.cachePayload(hash, url)
  if (!existing) run.addAsset(asset)

  let size: MediaSize | null
  if (parsed.mimeType.includes('image/svg+xml')) {
    const svgText = svgTextFromDataUrl(parsed)
    size = svgText === null ? null : getSvgSize(svgText)
    size ??= await measureMedia('image', url)
  } else {
    size = await measureMedia(kind, url)
  }
  let element = placeElementAt(createImageElement(asset.id, asset.name, size.width, size.height), size.width, size.height, point, getPreviewSize(state.document.canvas))
  if (kind === 'video') element = withVideoPlayback(element)
  run.addElement(scene.id, element)
}

/** Pastes the items one after the other, fanned out from the pointer; a failure ends the paste. */
async function pasteItems(env: ImportEnvironment, items: readonly string[], paste: typeof pasteSvg): Promise<void> {
  const run = new ImportRun(env)
  const pointer = env.getStagePointer()
  try {
    for (let i = 0; i < items.length; i += 1) await paste(run, items[i], pointer ? pasteOffset(pointer, i) : null)
  } catch (error) {
    console.error('Failed to paste from clipboard:', error)
  }
}

function clipboardFiles(clipboard: DataTransfer): File[] {
  const files = Array.from(clipboard.files ?? [])
  if (files.length > 0) return files
  const out: File[] = []
  for (const item of Array.from(clipboard.items ?? [])) {
    if (item.kind !== 'file') continue
    const file = item.getAsFile()
    if (file) out.push(file)
  }
  return out
}

/**
 * The window's paste handler. Reads the clipboard while the event lasts, takes
 * the first source that yields anything (files, SVG, data URLs), cancels the
 * platform's paste for it and answers the import's promise; answers null and
 * leaves the event alone when there is nothing to import or the paste belongs
 * to a text field.
 */
export function handlePasteEvent(env: ImportEnvironment, event: ClipboardEvent): Promise<void> | null {
  const clipboard = event.clipboardData
  if (!clipboard || isTextEditingTarget(event.target) || !getActiveSceneOf(env.getEditorState())) return null
  const files = clipboardFiles(clipboard)
  if (files.length > 0) {
    event.preventDefault()
    return importMediaFiles(env, files, env.getStagePointer())
  }
  const svgs = extractSvgFromClipboard(clipboard)
  if (svgs.length > 0) {
    event.preventDefault()
    return pasteItems(env, svgs, pasteSvg)
  }
  const urls = extractDataUrlsFromClipboard(clipboard)
  if (urls.length > 0) {
    event.preventDefault()
    return pasteItems(env, urls, pasteDataUrl)
  }
  return null
}
