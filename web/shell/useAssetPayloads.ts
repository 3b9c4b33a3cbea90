// The shell's cache of asset contents (hash -> data URL): whenever the
// document's assets or the cache change, every missing content is read from
// the asset store at once and merged when all reads have settled. A generation
// counter drops a pass that a newer one overtook, or that ended after unmount.

import { useCallback, useEffect, useRef, useState } from 'react'
import { assetStore as defaultAssetStore, loadAssetPayload, type AssetStore } from '../model/assetStore'
import type { Asset } from '../model/types'
import { assetContentKey } from './shellDerived'

export type PayloadCache = ReadonlyMap<string, string>

export interface AssetPayloads {
  payloadCache: PayloadCache
  /** Adds contents that an import stored; existing entries stay. */
  addPayloads: (entries: Iterable<[string, string]>) => void
}

export function useAssetPayloads(assets: readonly Asset[], store: AssetStore = defaultAssetStore): AssetPayloads {
  const [payloadCache, setPayloadCache] = useState<PayloadCache>(() => new Map())
  const generation = useRef(0)

  useEffect(() => {
    const pass = ++generation.current
    const keys = new Set<string>()
    for (const asset of assets) {
      const key = assetContentKey(asset)
      if (key !== null && !payloadCache.has(key)) keys.add(key)
    }
    if (keys.size > 0) {
      const wanted = [...keys]
      void Promise.allSettled(wanted.map((key) => loadAssetPayload(store, key))).then((results) => {
        if (pass !== generation.current) return
        const loaded: [string, string][] = []
        results.forEach((result, index) => {
          if (result.status === 'fulfilled') loaded.push([wanted[index], result.value])
        })
        if (loaded.length === 0) return
        setPayloadCache((current) => merge(current, loaded))
      })
    }
    return () => {
      // A newer pass, or the unmount, makes this one's results stale. The counter is
      // read as it is at clean-up on purpose: it is no element React replaces.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      if (generation.current === pass) generation.current++
    }
  }, [assets, payloadCache, store])

  const addPayloads = useCallback((entries: Iterable<[string, string]>) => setPayloadCache((current) => merge(current, [...entries])), [])
  return { payloadCache, addPayloads }
}

function merge(current: PayloadCache, entries: [string, string][]): PayloadCache {
  const next = new Map(current)
  let changed = false
  for (const [key, value] of entries) {
    if (next.has(key)) continue
    next.set(key, value)
    changed = true
  }
  return changed ? next : current
}
