import { describe, expect, it } from 'vitest'
import { act, renderHook, waitFor } from '@testing-library/react'
import type { AssetStore } from '../model/assetStore'
import type { Asset } from '../model/types'
import { useAssetPayloads } from './useAssetPayloads'

const asset = (hash: string): Asset => ({ id: `asset_${hash}`, name: hash, kind: 'image', source: `asset://${hash}`, hash, mimeType: 'image/png', size: 1 })

/** A store whose reads wait until the test settles them. */
function controlledStore() {
  const pending = new Map<string, { resolve: (v: string) => void; reject: (e: Error) => void }[]>()
  const reads: string[] = []
  const store = {
    read(key: string) {
      reads.push(key)
      return new Promise<string>((resolve, reject) => pending.set(key, [...(pending.get(key) ?? []), { resolve, reject }]))
    },
  } as unknown as AssetStore
  return {
    store,
    reads,
    settle(key: string, value: string | Error) {
      for (const entry of pending.get(key) ?? []) {
        if (value instanceof Error) entry.reject(value)
        else entry.resolve(value)
      }
      pending.delete(key)
    },
  }
}

describe('loading asset contents', () => {
  it('merges the contents that could be read and drops a pass that a newer one overtook', async () => {
    const { store, reads, settle } = controlledStore()
    const { result, rerender } = renderHook(({ assets }) => useAssetPayloads(assets, store), { initialProps: { assets: [asset('a1'), asset('b2')] } })
    await waitFor(() => expect(reads).toContain('asset:b2'))
    // A change of the asset list starts a newer pass before the first one settles.
    rerender({ assets: [asset('a1'), asset('b2'), asset('c3')] })
    await act(async () => {
      settle('asset:a1', 'data:a')
      settle('asset:b2', new Error('Missing asset at asset:b2'))
      settle('asset:c3', 'data:c')
    })
    await waitFor(() => expect(result.current.payloadCache.get('c3')).toBe('data:c'))
    expect(result.current.payloadCache.get('a1')).toBe('data:a')
    expect(result.current.payloadCache.has('b2')).toBe(false)
  })

  it('merges nothing after unmount', async () => {
    const { store, settle, reads } = controlledStore()
    const { result, unmount } = renderHook(() => useAssetPayloads([asset('a1')], store))
    await waitFor(() => expect(reads).toContain('asset:a1'))
    const before = result.current.payloadCache
    unmount()
    await act(async () => settle('asset:a1', 'data:a'))
    expect(result.current.payloadCache).toBe(before)
  })
})
