import { IDBFactory, IDBKeyRange } from 'fake-indexeddb'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AssetStore, assetHashFromSource, assetStorageKey, assetStore, loadAssetPayload, storeAssetPayload } from './assetStore'

const PNG = 'data:image/png;base64,iVBORw0KGgo='

function rawCount(): Promise<number> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('vorlane-assets', 1)
    open.onerror = () => reject(open.error)
    open.onsuccess = () => {
      const db = open.result
      const count = db.transaction('assets').objectStore('assets').count()
      count.onsuccess = () => {
        db.close()
        resolve(count.result)
      }
    }
  })
}

describe('asset store', () => {
  beforeEach(() => {
    // A fresh database world for every case.
    vi.stubGlobal('indexedDB', new IDBFactory())
    vi.stubGlobal('IDBKeyRange', IDBKeyRange)
  })
  afterEach(() => {
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  it('stores a payload under "asset:" and the hash and reads it back', async () => {
    const store = new AssetStore()
    await storeAssetPayload(store, '0badf00d', PNG)
    expect(await loadAssetPayload(store, '0badf00d')).toBe(PNG)
    expect(await store.read('asset:0badf00d')).toBe(PNG)
    // Another instance (a later run of the page) sees the same entry.
    expect(await loadAssetPayload(new AssetStore(), '0badf00d')).toBe(PNG)
  })

  it('keeps one entry for content stored twice, the later value replacing the older', async () => {
    const store = new AssetStore()
    await storeAssetPayload(store, '0badf00d', PNG)
    await storeAssetPayload(store, '0badf00d', 'data:image/png;base64,AAAA')
    expect(await rawCount()).toBe(1)
    expect(await loadAssetPayload(store, '0badf00d')).toBe('data:image/png;base64,AAAA')
  })

  it('fails to read a hash that was never stored', async () => {
    await expect(loadAssetPayload(new AssetStore(), 'deadbeef')).rejects.toThrow(new Error('Missing asset at asset:deadbeef'))
  })

  it('shares one opening between operations started before it completes', async () => {
    const open = vi.spyOn(indexedDB, 'open')
    const store = new AssetStore()
    const first = store.getDB()
    const second = store.getDB()
    expect(second).toBe(first)
    const reads = await Promise.allSettled([loadAssetPayload(store, 'aaaaaaaa'), loadAssetPayload(store, 'bbbbbbbb')])
    expect(reads.map((r) => r.status)).toEqual(['rejected', 'rejected'])
    expect(open).toHaveBeenCalledTimes(1)
    expect(open).toHaveBeenCalledWith('vorlane-assets', 1)
    const db = await first
    expect([db.name, db.version, [...db.objectStoreNames]]).toEqual(['vorlane-assets', 1, ['assets']])
  })

  it('keeps a failed opening and fails every later operation with it', async () => {
    const open = vi.spyOn(indexedDB, 'open').mockImplementation(() => {
      throw new Error('storage disabled')
    })
    const store = new AssetStore()
    await expect(store.read('asset:x')).rejects.toThrow(new Error('Failed to open IndexedDB: storage disabled'))
    await expect(store.write('asset:x', PNG)).rejects.toThrow(new Error('Failed to open IndexedDB: storage disabled'))
    expect(open).toHaveBeenCalledTimes(1)
  })

  it('reports a write done only once its transaction commits', async () => {
    const store = new AssetStore()
    const db = await store.getDB()
    const transaction = db.transaction.bind(db)
    // Abort every read-write transaction right after its put succeeded: a
    // write that resolved on the put alone would claim a payload that is not there.
    vi.spyOn(db, 'transaction').mockImplementation(((names: string, mode?: IDBTransactionMode) => {
      const tx = transaction(names, mode)
      if (mode === 'readwrite') {
        const objectStore = tx.objectStore.bind(tx)
        tx.objectStore = (name: string) => {
          const os = objectStore(name)
          const put = os.put.bind(os)
          os.put = (value: unknown, key?: IDBValidKey) => {
            const request = put(value, key)
            request.addEventListener('success', () => tx.abort())
            return request
          }
          return os
        }
      }
      return tx
    }) as IDBDatabase['transaction'])
    await expect(storeAssetPayload(store, '0badf00d', PNG)).rejects.toThrow(/^Failed to write to IndexedDB: /)
    await expect(loadAssetPayload(store, '0badf00d')).rejects.toThrow('Missing asset at asset:0badf00d')
  })

  it('fails a write whose value the database refuses', async () => {
    const store = new AssetStore()
    const unstorable = (() => 'x') as unknown as string
    await expect(store.write('asset:fn', unstorable)).rejects.toThrow(/^Failed to write to IndexedDB: /)
  })

  it('has one shared instance for the page', () => {
    expect(assetStore).toBeInstanceOf(AssetStore)
  })
})

describe('asset keys and sources', () => {
  it.each<[string, string | null]>([
    ['asset://0badf00d', '0badf00d'],
    ['asset://', ''],
    ['data:image/png;base64,AAAA', null],
    ['https://example.com/a.png', null],
    ['ASSET://0badf00d', null],
  ])('the hash of %s is %s', (source, hash) => {
    expect(assetHashFromSource(source)).toBe(hash)
  })

  it('keys a hash', () => {
    expect(assetStorageKey('0badf00d')).toBe('asset:0badf00d')
  })
})
