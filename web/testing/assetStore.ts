// Test-only page: exposes the page's shared asset store to a browser test.
import { assetStore, loadAssetPayload, storeAssetPayload } from '../model/assetStore'

declare global {
  interface Window {
    assetStoreProbe: {
      store(hash: string, payload: string): Promise<void>
      load(hash: string): Promise<string>
      /** Both loads start before the database is open; resolves with their outcomes. */
      loadTwice(a: string, b: string): Promise<string[]>
    }
  }
}

const outcome = (promise: Promise<string>) => promise.then((value) => `ok:${value}`, (error: Error) => `error:${error.message}`)

window.assetStoreProbe = {
  store: (hash, payload) => storeAssetPayload(assetStore, hash, payload),
  load: (hash) => loadAssetPayload(assetStore, hash),
  loadTwice: (a, b) => Promise.all([outcome(loadAssetPayload(assetStore, a)), outcome(loadAssetPayload(assetStore, b))]),
}
document.body.dataset.ready = 'true'
