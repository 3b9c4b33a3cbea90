// Encoding of rendered frames. Taking a 1080p picture off the canvas, as PNG or
// as raw pixels, costs several times what drawing it does, so where the web view
// offers OffscreenCanvas in workers the pictures are handed to a small pool of
// workers while the page draws the next ones; elsewhere the page does it itself.
import { withDeadline } from './deadline'
import type { RawFrameSize } from './nativeCommands'

/** Takes the canvas's current picture as a frame `F`; the canvas may be drawn on again at once. */
export interface FrameEncoder<F> {
  encode(canvas: OffscreenCanvas): Promise<F>
  dispose(): void
  /** How many encodings can usefully run at the same time. */
  readonly parallelism: number
  /** The raw frames it makes of a canvas of that size, for an encoder of raw frames: known before the first is drawn. */
  rawFormat?(width: number, height: number): RawFrameSize
}

export type PngEncoder = FrameEncoder<Blob>

/** How long one picture may take in a worker before the pool gives up on it. */
export const FRAME_ENCODE_TIMEOUT_MS = 30_000

export const ENCODE_TIMED_OUT = `A frame was not encoded within ${FRAME_ENCODE_TIMEOUT_MS / 1000} s`

// Runs in each PNG worker: draws the picture it is handed and encodes it.
const PNG_WORKER_SOURCE = `
let canvas = null
let context = null
self.onmessage = async (event) => {
  const { id, picture } = event.data
  try {
    if (!canvas || canvas.width !== picture.width || canvas.height !== picture.height) {
      canvas = new OffscreenCanvas(picture.width, picture.height)
      context = canvas.getContext('2d', { alpha: false })
    }
    context.drawImage(picture, 0, 0)
    picture.close()
    const blob = await canvas.convertToBlob({ type: 'image/png' })
    self.postMessage({ id, result: blob })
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

/** What the pool needs of a worker (tests hand in their own). */
export interface PoolWorker {
  onmessage: ((event: MessageEvent) => void) | null
  onerror: ((event: ErrorEvent) => void) | null
  postMessage(message: unknown, transfer: Transferable[]): void
  terminate(): void
}

export interface WorkerPoolOptions {
  /** Starts one worker running `url`. */
  createWorker?: (url: string) => PoolWorker
  /** How long one picture may take; past it the pool fails. */
  timeoutMs?: number
  timeoutMessage?: string
  /** More for the worker with each picture, and what of it moves there without a copy. */
  attach?: (canvas: OffscreenCanvas) => { data: Record<string, unknown>; transfer: Transferable[] }
  /** How the canvas's picture is taken for a worker (by default moved out as an ImageBitmap, leaving the canvas blank). */
  take?: (canvas: OffscreenCanvas) => Picture
  /** What taking a picture needs set up first: the workers start meanwhile, and the probe waits for it. */
  setUp?: Promise<void>
}

/** A canvas's picture on its way to a worker: moved there, and closed by the worker. */
export type Picture = ImageBitmap | VideoFrame

/** The picture moves to the worker without a copy; the canvas starts blank. */
export const takeBitmap = (canvas: OffscreenCanvas): Picture => canvas.transferToImageBitmap()

interface Pending<F> {
  resolve(frame: F): void
  reject(error: Error): void
}

/**
 * Workers that each take a picture and answer its frame. A worker that fails,
 * or one picture that takes longer than the time-out, fails every picture
 * waiting and every later one: an export cannot go on without its frames, and
 * nothing waits for an answer that will not come.
 */
export class WorkerPool<F> implements FrameEncoder<F> {
  private readonly workers: { worker: PoolWorker; busy: number }[] = []
  private readonly pending = new Map<number, Pending<F>>()
  private nextId = 1
  private readonly url: string
  private broken: Error | null = null
  private readonly timeoutMs: number
  private readonly timeoutMessage: string
  private readonly attach: WorkerPoolOptions['attach']
  private readonly take: NonNullable<WorkerPoolOptions['take']>

  constructor(
    source: string,
    readonly parallelism: number,
    options: WorkerPoolOptions = {},
  ) {
    this.timeoutMs = options.timeoutMs ?? FRAME_ENCODE_TIMEOUT_MS
    this.timeoutMessage = options.timeoutMessage ?? ENCODE_TIMED_OUT
    this.attach = options.attach
    this.take = options.take ?? takeBitmap
    const createWorker = options.createWorker ?? ((url: string) => new Worker(url) as PoolWorker)
    this.url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }))
    for (let i = 0; i < parallelism; i++) {
      const worker = createWorker(this.url)
      const slot = { worker, busy: 0 }
      worker.onmessage = (event: MessageEvent<{ id: number; result?: F; error?: string }>) => {
        slot.busy -= 1
        const entry = this.pending.get(event.data.id)
        if (!entry) return
        this.pending.delete(event.data.id)
        if (event.data.result !== undefined) entry.resolve(event.data.result)
        else entry.reject(new Error(event.data.error ?? 'Frame encoding failed'))
      }
      worker.onerror = (event) => {
        event.preventDefault()
        this.fail(new Error(`Frame encoder failed: ${event.message}`))
      }
      this.workers.push(slot)
    }
  }

  encode(canvas: OffscreenCanvas): Promise<F> {
    if (this.broken) return Promise.reject(this.broken)
    const extra = this.attach?.(canvas) ?? { data: {}, transfer: [] }
    const picture = this.take(canvas)
    const slot = this.workers.reduce((best, item) => (item.busy < best.busy ? item : best))
    const id = this.nextId++
    const answer = new Promise<F>((resolve, reject) => {
      this.pending.set(id, { resolve, reject })
      slot.busy += 1
      slot.worker.postMessage({ ...extra.data, id, picture }, [picture, ...extra.transfer])
    })
    return withDeadline(answer, this.timeoutMs, this.timeoutMessage).catch((error: Error) => {
      if (error.message === this.timeoutMessage) this.fail(error)
      throw error
    })
  }

  /** Fails every waiting picture and every later one with `error`, and stops the workers. */
  private fail(error: Error) {
    this.broken ??= error
    for (const slot of this.workers) slot.worker.terminate()
    for (const entry of this.pending.values()) entry.reject(error)
    this.pending.clear()
  }

  dispose() {
    this.fail(new Error('Frame encoder disposed'))
    URL.revokeObjectURL(this.url)
  }
}

export function workersCanEncode(): boolean {
  return (
    typeof Worker !== 'undefined' &&
    typeof OffscreenCanvas !== 'undefined' &&
    typeof OffscreenCanvas.prototype.transferToImageBitmap === 'function' &&
    typeof URL.createObjectURL === 'function'
  )
}

/** Workers worth starting: one core stays with the page, and FFmpeg wants the rest. */
export function workerCount(maxWorkers: number): number {
  const cores = typeof navigator !== 'undefined' && navigator.hardwareConcurrency ? navigator.hardwareConcurrency : 2
  return Math.max(1, Math.min(maxWorkers, cores - 1))
}

/** The colour of the probe's one pixel, so that a probe can check the colour that comes back. */
export const PROBE_COLOUR = [30, 144, 255] as const

/**
 * A worker pool running `source` when the web view supports one (checked with
 * a one-pixel probe of PROBE_COLOUR, so a web view whose workers lack
 * OffscreenCanvas, or that hands them a picture they misread, falls back), else
 * `fallback` (an encoder, or what makes one).
 */
export async function createWorkerEncoder<F>(
  source: string,
  fallback: FrameEncoder<F> | (() => Promise<FrameEncoder<F>>),
  accepts: (probe: F) => boolean,
  maxWorkers = 4,
  options: WorkerPoolOptions = {},
): Promise<FrameEncoder<F>> {
  // Awaited only once the workers have started: a set-up that fails where they
  // cannot start must not be left as an unhandled rejection.
  options.setUp?.catch(() => {})
  const fallBack = () => (typeof fallback === 'function' ? fallback() : Promise.resolve(fallback))
  if (!workersCanEncode()) return fallBack()
  let pool: WorkerPool<F> | null = null
  try {
    pool = new WorkerPool<F>(source, workerCount(maxWorkers), options)
    await options.setUp
    const probe = new OffscreenCanvas(1, 1)
    const context = probe.getContext('2d')!
    context.fillStyle = `rgb(${PROBE_COLOUR.join(', ')})`
    context.fillRect(0, 0, 1, 1)
    const frame = await withDeadline(pool.encode(probe), 3000, 'probe timed out')
    if (!accepts(frame)) throw new Error('the probe came back wrong')
    return pool
  } catch (error) {
    pool?.dispose()
    console.warn('Frame workers unavailable, falling back:', error)
    return fallBack()
  }
}

export function createPngEncoder(maxWorkers = 4): Promise<PngEncoder> {
  return createWorkerEncoder<Blob>(PNG_WORKER_SOURCE, mainThreadEncoder, (blob) => blob.size > 0, maxWorkers)
}
