// PNG encoding of rendered frames. Encoding a 1080p frame costs several times
// what drawing it does, so where the web view offers OffscreenCanvas in workers
// the frames are encoded by a small pool of workers in parallel while the page
// draws the next ones; elsewhere the page's own convertToBlob does it.

export interface PngEncoder {
  /** Encodes the canvas's current picture; the canvas may be drawn on again at once. */
  encode(canvas: OffscreenCanvas): Promise<Blob>
  dispose(): void
  /** How many encodings can usefully run at the same time. */
  readonly parallelism: number
}

// Runs in each worker: draws the frame it is handed and encodes it.
const WORKER_SOURCE = `
let canvas = null
let context = null
self.onmessage = async (event) => {
  const { id, bitmap } = event.data
  try {
    if (!canvas || canvas.width !== bitmap.width || canvas.height !== bitmap.height) {
      canvas = new OffscreenCanvas(bitmap.width, bitmap.height)
      context = canvas.getContext('2d', { alpha: false })
    }
    context.drawImage(bitmap, 0, 0)
    bitmap.close()
    const blob = await canvas.convertToBlob({ type: 'image/png' })
    self.postMessage({ id, blob })
  } catch (error) {
    self.postMessage({ id, error: String((error && error.message) || error) })
  }
}
`

/** The page's own encoder: convertToBlob copies the picture when called. */
export const mainThreadEncoder: PngEncoder = {
  encode: (canvas) => canvas.convertToBlob({ type: 'image/png' }),
  dispose: () => {},
  parallelism: 1,
}

interface Pending {
  resolve(blob: Blob): void
  reject(error: Error): void
}

class WorkerPoolEncoder implements PngEncoder {
  private readonly workers: { worker: Worker; busy: number }[] = []
  private readonly pending = new Map<number, Pending>()
  private nextId = 1
  private readonly url: string

  constructor(readonly parallelism: number) {
    this.url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }))
    for (let i = 0; i < parallelism; i++) {
      const worker = new Worker(this.url)
      const slot = { worker, busy: 0 }
      worker.onmessage = (event: MessageEvent<{ id: number; blob?: Blob; error?: string }>) => {
        slot.busy -= 1
        const entry = this.pending.get(event.data.id)
        if (!entry) return
        this.pending.delete(event.data.id)
        if (event.data.blob) entry.resolve(event.data.blob)
        else entry.reject(new Error(event.data.error ?? 'PNG encoding failed'))
      }
      worker.onerror = (event) => {
        event.preventDefault()
        this.failAll(new Error(`PNG encoder failed: ${event.message}`))
      }
      this.workers.push(slot)
    }
  }

  encode(canvas: OffscreenCanvas): Promise<Blob> {
    // The picture moves to the worker without a copy; the canvas starts blank.
    const bitmap = canvas.transferToImageBitmap()
    const slot = this.workers.reduce((best, item) => (item.busy < best.busy ? item : best))
    const id = this.nextId++
    return new Promise<Blob>((resolve, reject) => {
      this.pending.set(id, { resolve, reject })
      slot.busy += 1
      slot.worker.postMessage({ id, bitmap }, [bitmap])
    })
  }

  private failAll(error: Error) {
    for (const entry of this.pending.values()) entry.reject(error)
    this.pending.clear()
  }

  dispose() {
    for (const slot of this.workers) slot.worker.terminate()
    this.failAll(new Error('PNG encoder disposed'))
    URL.revokeObjectURL(this.url)
  }
}

function workersCanEncode(): boolean {
  return (
    typeof Worker !== 'undefined' &&
    typeof OffscreenCanvas !== 'undefined' &&
    typeof OffscreenCanvas.prototype.transferToImageBitmap === 'function' &&
    typeof URL.createObjectURL === 'function'
  )
}

/**
 * A worker pool when the web view supports one (checked with a one-pixel probe,
 * so a web view whose workers lack OffscreenCanvas falls back), else the page's
 * own encoder.
 */
export async function createPngEncoder(maxWorkers = 4): Promise<PngEncoder> {
  if (!workersCanEncode()) return mainThreadEncoder
  const cores = typeof navigator !== 'undefined' && navigator.hardwareConcurrency ? navigator.hardwareConcurrency : 2
  const count = Math.max(1, Math.min(maxWorkers, cores - 1))
  let pool: WorkerPoolEncoder | null = null
  try {
    pool = new WorkerPoolEncoder(count)
    const probe = new OffscreenCanvas(1, 1)
    probe.getContext('2d')
    let timer: ReturnType<typeof setTimeout> | undefined
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error('probe timed out')), 3000)
    })
    const blob = await Promise.race([pool.encode(probe), timeout]).finally(() => clearTimeout(timer))
    if (!(blob.size > 0)) throw new Error('empty probe')
    return pool
  } catch (error) {
    pool?.dispose()
    console.warn('PNG workers unavailable, encoding on the page:', error)
    return mainThreadEncoder
  }
}
