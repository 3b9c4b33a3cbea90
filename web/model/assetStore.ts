// Asset contents (data URLs) by content hash in the web view's IndexedDB.
// The document only refers to assets; their payloads live here and outlive
// the page. One content is one entry, and nothing is ever removed.

const DB_NAME = 'vorlane-assets'
const DB_VERSION = 1
const STORE_NAME = 'assets'

function reason(error: { message?: string } | null | undefined, fallback: string): string {
  return error?.message || fallback
}

export class AssetStore {
  /** The pending or finished opening, shared by every operation (a failed one too). */
  private dbPromise: Promise<IDBDatabase> | undefined

  getDB(): Promise<IDBDatabase> {
    if (this.dbPromise) return this.dbPromise
    this.dbPromise = new Promise<IDBDatabase>((resolve, reject) => {
      let request: IDBOpenDBRequest
      try {
        request = indexedDB.open(DB_NAME, DB_VERSION)
      } catch (error) {
        reject(new Error(`Failed to open IndexedDB: ${reason(error as Error, String(error))}`))
        return
      }
      request.onupgradeneeded = () => {
        const db = request.result
        if (!db.objectStoreNames.contains(STORE_NAME)) db.createObjectStore(STORE_NAME)
      }
      request.onsuccess = () => resolve(request.result)
      request.onerror = () => reject(new Error(`Failed to open IndexedDB: ${reason(request.error, 'unknown error')}`))
    })
    return this.dbPromise
  }

  async read(key: string): Promise<string> {
    const value = await this.find(key)
    if (value === undefined) throw new Error(`Missing asset at ${key}`)
    return value
  }

  /** The value stored under the key, or undefined when there is none. */
  async find(key: string): Promise<string | undefined> {
    const db = await this.getDB()
    return new Promise<string | undefined>((resolve, reject) => {
      const fail = (message: string) => reject(new Error(`Failed to read from IndexedDB: ${message}`))
      let request: IDBRequest
      try {
        request = db.transaction(STORE_NAME, 'readonly').objectStore(STORE_NAME).get(key)
      } catch (error) {
        fail(reason(error as Error, String(error)))
        return
      }
      request.onsuccess = () => resolve(request.result as string | undefined)
      request.onerror = () => fail(reason(request.error, 'unknown error'))
    })
  }

  /** Completes only once the transaction has committed, so a reported write is on disk. */
  async write(key: string, value: string): Promise<void> {
    const db = await this.getDB()
    return new Promise<void>((resolve, reject) => {
      let settled = false
      const fail = (message: string) => {
        if (settled) return
        settled = true
        reject(new Error(`Failed to write to IndexedDB: ${message}`))
      }
      let transaction: IDBTransaction
      let request: IDBRequest
      try {
        transaction = db.transaction(STORE_NAME, 'readwrite')
        request = transaction.objectStore(STORE_NAME).put(value, key)
      } catch (error) {
        fail(reason(error as Error, String(error)))
        return
      }
      request.onerror = () => fail(reason(request.error, 'unknown error'))
      transaction.onerror = () => fail(reason(transaction.error ?? request.error, 'unknown error'))
      transaction.onabort = () => fail(reason(transaction.error ?? request.error, 'transaction aborted'))
      transaction.oncomplete = () => {
        if (settled) return
        settled = true
        resolve()
      }
    })
  }
}

export function assetStorageKey(hash: string): string {
  return `asset:${hash}`
}

/** The hash of an "asset://" source, or null for any other source. */
export function assetHashFromSource(source: string): string | null {
  const prefix = 'asset://'
  return typeof source === 'string' && source.startsWith(prefix) ? source.slice(prefix.length) : null
}

export function storeAssetPayload(store: AssetStore, hash: string, payload: string): Promise<void> {
  return store.write(assetStorageKey(hash), payload)
}

export function loadAssetPayload(store: AssetStore, hash: string): Promise<string> {
  return store.read(assetStorageKey(hash))
}

/** The page's one asset store. */
export const assetStore = new AssetStore()
