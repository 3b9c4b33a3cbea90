// Media import (files from the picker or the clipboard) and clipboard paste
// import (SVG markup, path data, data URLs). The flows take what they need from
// the editor shell through an ImportEnvironment, so they run the same in the
// shell and in a test page.
import { executeCommand } from '../../model/commands'
import { assetStorageKey, assetStore as sharedAssetStore, storeAssetPayload, type AssetStore } from '../../model/assetStore'
import { createAudioTrack, createImageElement } from '../../model/factories'
import { getPreviewSize } from '../../model/sceneEvaluation'
import type { Asset, EditorAction, EditorCommand, EditorState } from '../../model/types'
import { getActiveSceneOf, getGlobalTimeMs } from '../shellDerived'
import { extractDataUrlsFromClipboard, extractSvgFromClipboard, isTextEditingTarget } from './clipboardContent'
import { fnv1aHash, hashText } from './contentHash'
import { parseDataUrl, svgTextFromDataUrl } from './dataUrl'
import {
  assetKindFromMime,
  createAssetRecord,
  defaultMimeForKind,
  fitElementSize,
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
  /** The state the store will hold once everything sent so far is applied; the drawn one without it. */
  getNewestState?(): EditorState
  /** Sends an action to the store; false when the store refused it. */
  dispatch(action: EditorAction): boolean | void
  /** Keeps a content in the shell's payload cache under its content key. */
  cachePayload(hash: string, dataUrl: string): void
  /** The content the shell's payload cache holds under a key, if any. */
  getCachedPayload?(key: string): string | undefined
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

  /** Stores a content under its own key (see claimContentKey) and keeps it in the cache; answers the key. */
  async keep(hash: string, payload: string): Promise<string> {
    const key = await claimContentKey(this.store, (candidate) => this.env.getCachedPayload?.(candidate), hash, payload)
    this.env.cachePayload(key, payload)
    return key
  }

  findAsset(state: EditorState, hash: string): Asset | undefined {
    return state.document.assets.find((asset) => asset.hash === hash) ?? this.added.get(hash)
  }

  /** The state the import's commands will meet: the newest one when the shell gives it. */
  private newest(): EditorState {
    return this.env.getNewestState?.() ?? this.env.getEditorState()
  }

  /**
   * Adds a content with what places it (an element, an audio track): the
   * asset the document (or this import) already has, or a new record from
   * `make`, and the command `place` builds for that asset. Both are tried
   * against the store's own check before the content is stored, and again
   * just before they are sent, so a refusal (a record a document cannot
   * hold, a full list, a size past the bounds) leaves no bytes and no asset
   * without its element behind; it is thrown, which ends this item's import.
   */
  async addContent(hash: string, payload: string, make: (key: string) => Asset, place: (asset: Asset) => EditorCommand): Promise<Asset> {
    this.tryWith(hash, make, place)
    let key: string
    try {
      key = await this.keep(hash, payload)
    } catch (error) {
      throw new StoreFailure('Failed to store asset', { cause: error })
    }
    const asset = this.tryWith(key, make, place)
    if (!this.findAsset(this.newest(), key)) {
      this.send({ type: 'asset.add', asset })
      this.added.set(asset.hash, asset)
    }
    this.send(place(asset))
    return asset
  }

  /** The asset for the key, after trying its record (when new) and its placing on the newest state; throws the refusal. */
  private tryWith(key: string, make: (key: string) => Asset, place: (asset: Asset) => EditorCommand): Asset {
    let state = this.newest()
    let asset = this.findAsset(state, key)
    if (!asset) {
      asset = make(key)
      state = { ...state, ...executeCommand(state, { type: 'asset.add', asset }) }
    }
    executeCommand(state, place(asset))
    return asset
  }

  /** Dispatches the command; a refusal (reported by the store's sender) ends this item's import. */
  private send(command: EditorCommand): void {
    if (this.env.dispatch({ type: 'command', command }) === false) throw new Error(`Refused: ${command.type}`)
  }
}

/** Thrown when the asset store would not keep a content: the status says so, not the generic import failure. */
class StoreFailure extends Error {}

/** Whether two payloads hold the same content: equal texts, or base64 data URLs of equal bytes. */
function isSameContent(a: string, b: string): boolean {
  if (a === b) return true
  const base64 = (url: string) => {
    const comma = url.indexOf(',')
    return url.startsWith('data:') && url.slice(0, comma).endsWith(';base64') ? url.slice(comma + 1) : null
  }
  const bytesA = base64(a)
  return bytesA !== null && bytesA === base64(b)
}

/** Highest suffix tried for contents that share one hash. */
const MAX_CONTENT_KEY = 999

// Claims run one at a time, so that two imports never take the same free key.
let claiming: Promise<unknown> = Promise.resolve()

/**
 * The key a content is kept under, with the content stored there. A 32-bit
 * hash can be shared by different contents: the first keeps the bare hash, the
 * next ones get "-2", "-3", ... behind it. A key is taken when the session
 * cache or the store holds another content under it, so a content never
 * replaces another one, and the cache and the store agree on every key.
 */
export function claimContentKey(store: AssetStore, cached: (key: string) => string | undefined, hash: string, payload: string): Promise<string> {
  const claim = claiming.then(async () => {
    for (let number = 1; number <= MAX_CONTENT_KEY; number += 1) {
      const key = number === 1 ? hash : `${hash}-${number}`
      const inCache = cached(key)
      if (inCache !== undefined && !isSameContent(inCache, payload)) continue
      const stored = await store.find(assetStorageKey(key))
      if (stored !== undefined && !isSameContent(stored, payload)) continue
      if (stored === undefined) await storeAssetPayload(store, key, inCache ?? payload)
      return key
    }
    throw new Error(`Too many contents share the hash ${hash}`)
  })
  claiming = claim.catch(() => {})
  return claim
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
    const kind = assetKindFromMime(file.type)
    const make = (key: string) => createAssetRecord({ name: file.name, kind, hash: key, mimeType: file.type || defaultMimeForKind(kind), size: file.size })

    if (kind === 'audio') {
      const startTimeMs = getGlobalTimeMs(state.document.scenes, scene.id, env.getCurrentTimeMs())
      const asset = await run.addContent(fnv1aHash(bytes), dataUrl, make, (asset) => ({
        type: 'audioTrack.add',
        audioTrack: createAudioTrack(asset.id, asset.name, startTimeMs),
      }))
      env.setStatus(`Added audio track: ${asset.name}`)
      return
    }

    const size = fitElementSize(await measureMedia(kind, dataUrl))
    const preview = getPreviewSize(state.document.canvas)
    await run.addContent(fnv1aHash(bytes), dataUrl, make, (asset) => {
      const element = placeElementAt(createImageElement(asset.id, asset.name, size.width, size.height), size.width, size.height, point, preview)
      return { type: 'element.add', sceneId: scene.id, element: kind === 'video' ? withVideoPlayback(element) : element }
    })
  } catch (error) {
    if (error instanceof StoreFailure) {
      console.error('Failed to store asset (file may be too large for localStorage):', error.cause)
      env.setStatus(STORE_FAILED_STATUS)
      return
    }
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
  // The markup is kept exactly as normalised (never rewritten to strip anything,
  // which would change its hash); it is only ever drawn as an image, where SVG
  // runs no script and loads nothing.
  const url = svgToDataUrl(markup)
  const size = getSvgSize(markup)
  const preview = getPreviewSize(state.document.canvas)
  const fitted = fitWithin(size?.width ?? 320, size?.height ?? 240, 0.8 * preview.width, 0.8 * preview.height)
  const make = (key: string) => createAssetRecord({ name: 'SVG Layer', kind: 'image', hash: key, mimeType: 'image/svg+xml', size: markup.length })
  await run.addContent(hashText(markup), url, make, (asset) => ({
    type: 'element.add',
    sceneId: scene.id,
    element: placeElementAt(createImageElement(asset.id, asset.name, fitted.width, fitted.height), fitted.width, fitted.height, point, preview),
  }))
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
  let measured: MediaSize | null
  if (parsed.mimeType.includes('image/svg+xml')) {
    const svgText = svgTextFromDataUrl(parsed)
    measured = svgText === null ? null : getSvgSize(svgText)
    measured ??= await measureMedia('image', url)
  } else {
    measured = await measureMedia(kind, url)
  }
  const size = fitElementSize(measured)
  const preview = getPreviewSize(state.document.canvas)
  const make = (key: string) => createAssetRecord({ name: `Clipboard ${kind}`, kind, hash: key, mimeType: parsed.mimeType, size: url.length })
  await run.addContent(hashText(url), url, make, (asset) => {
    const element = placeElementAt(createImageElement(asset.id, asset.name, size.width, size.height), size.width, size.height, point, preview)
    return { type: 'element.add', sceneId: scene.id, element: kind === 'video' ? withVideoPlayback(element) : element }
  })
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
