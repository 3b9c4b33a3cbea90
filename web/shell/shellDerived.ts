// What the editor shell derives from the editor state on every change: the
// active scene, the selected elements, and the assets with their loaded contents.

import { findElementsByIds } from '../model/commands'
import { assetHashFromSource } from '../model/assetStore'
import type { Asset, EditorState, Element, Scene, VideoDocument } from '../model/types'

/** The scene the selection names, else the first scene; null without scenes. */
export function getActiveScene(document: VideoDocument, sceneId: string | null): Scene | null {
  return document.scenes.find((scene) => scene.id === sceneId) ?? document.scenes[0] ?? null
}

/** The selected ids found in the scene (through groups, not frames), in selection order. */
export function getSelectedElements(scene: Scene | null, elementIds: readonly string[]): Element[] {
  if (!scene) return []
  return findElementsByIds(scene.elements, elementIds).filter((element): element is Element => element !== null)
}

export function getActiveSceneOf(state: EditorState): Scene | null {
  return getActiveScene(state.document, state.selection.sceneId)
}

/** The active scene, the selected elements and the active element of an editor state. */
export function getEditorView(state: EditorState) {
  const activeScene = getActiveSceneOf(state)
  const selectedElements = getSelectedElements(activeScene, state.selection.elementIds)
  return { state, document: state.document, activeScene, selectedElements, activeElement: selectedElements[0] ?? null }
}

/** The key an asset's content is stored under: its hash, else the hash of an "asset://" source. */
export function assetContentKey(asset: Asset): string | null {
  if (asset.hash) return asset.hash
  return assetHashFromSource(asset.source)
}

/** Only data and blob URLs are handed to the views; any other stored source is left unloaded. */
export function isDisplayableSource(source: string): boolean {
  return typeof source === 'string' && (source.startsWith('data:') || source.startsWith('blob:'))
}

/**
 * The document's assets with each loaded content installed as its source. An
 * opened file may carry any text as a source (a web address, a local path):
 * those never reach the views, which would otherwise fetch them, so such an
 * asset keeps an "asset://" source that no view can load.
 */
export function resolveAssets(assets: readonly Asset[], payloadCache: ReadonlyMap<string, string>): Asset[] {
  return assets.map((asset) => {
    const key = assetContentKey(asset)
    const cached = key !== null ? payloadCache.get(key) : undefined
    if (cached !== undefined && isDisplayableSource(cached)) return { ...asset, source: cached }
    if (isDisplayableSource(asset.source) || asset.source.startsWith('asset://')) return asset
    return { ...asset, source: `asset://${key ?? ''}` }
  })
}

export function traceVideoAssets(assets: readonly Asset[], payloadCache: ReadonlyMap<string, string>): void {
  for (const asset of assets) {
    if (asset.kind !== 'video') continue
    const key = assetContentKey(asset)
    const cached = key !== null ? payloadCache.get(key) : undefined
    console.log('[EditorShell] Video asset resolution:', {
      id: asset.id,
      name: asset.name,
      hash: asset.hash,
      hasCachedPayload: cached !== undefined,
      cachedPayloadLength: cached?.length ?? 0,
      originalSource: asset.source.slice(0, 50),
    })
  }
}

export function isVideoImageElement(element: Element | null, assets: readonly Asset[]): boolean {
  if (!element || element.type !== 'image') return false
  return assets.find((asset) => asset.id === element.assetId)?.kind === 'video'
}

/** The playhead on the document's timeline: earlier scenes' durations plus the scene time. */
export function getGlobalTimeMs(scenes: readonly Scene[], activeSceneId: string | null, currentTimeMs: number): number {
  const index = scenes.findIndex((scene) => scene.id === activeSceneId)
  if (index === -1) return 0
  return scenes.slice(0, index).reduce((sum, scene) => sum + scene.durationMs, 0) + currentTimeMs
}
