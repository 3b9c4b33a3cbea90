// Turns export jobs into frames, one job at a time in the order added. A job
// given a frame sink hands each frame on as soon as it is encoded, with a small
// bounded number in flight, so page memory does not grow with the video's
// length; a job without one keeps its frames for getFrameBlobs. Every frame's
// encoding and write has a deadline, and a cancel ends every wait at once.
import { generateId } from '../model/ids'
import type { VideoDocument } from '../model/types'
import { getExportDimensions } from './exportSettings'
import type { AssetPayloadMap, JobSettings, RenderJob, RenderProgress } from './exportTypes'
import type { RawFrameSize } from './nativeCommands'
import { withDeadline } from './deadline'
import { CanvasFrameRenderer } from './frameRenderer'
import { createPixelEncoder, preparePixelEncoder, type RawFrame } from './pixelEncoder'
import { applyEasing, createRenderPlan, findSceneAtTime, frameTimeMs, getTransitionInfo, type RenderPlan } from './renderPlan'

export type RenderEvent =
  | { type: 'job:queued'; job: RenderJob }
  | { type: 'job:started'; jobId: string }
  | { type: 'job:progress'; jobId: string; progress: RenderProgress }
  | { type: 'job:completed'; jobId: string; outputPath: string }
  | { type: 'job:failed'; jobId: string; error: string }
  | { type: 'job:cancelled'; jobId: string }

export type RenderListener = (event: RenderEvent) => void

/** One rendered frame: a PNG picture, or the raw pixels the video is made of. */
export type EncodedFrame = Blob | RawFrame

/** Where a job's frames go as they are rendered (the video exporter's frame directory). */
export interface FrameSink {
  /**
   * Resolves once frame `index` may be stored: a sink that feeds a slower
   * consumer holds the frames to its pace. Waits without a deadline (the sink
   * ends it when it stops), so it is not part of the write's.
   */
  ready?(index: number, frame: EncodedFrame): Promise<void>
  /**
   * The frames to come are raw frames of this size and pixel format: a sink
   * that feeds FFmpeg starts it while the first frame is drawn.
   */
  announce?(format: RawFrameSize): void
  /** Takes frame `index` (0-based); resolves once it is stored. */
  write(index: number, frame: EncodedFrame): Promise<void>
  /** Rendering stopped for good (failure or cancel): drop what was stored. */
  discard(): Promise<void>
}

export interface AddJobOptions {
  frameSink?: FrameSink
}

/** Frames drawn but not yet stored, per job; bounds page memory whatever the video's length. */
export const MAX_FRAMES_IN_FLIGHT = 8

export const NO_FRAMES_ERROR = 'Nothing to export: the project has no frames'

/**
 * How often, at most, the drawing's progress is reported: as often as FFmpeg
 * reports the encoding's. Each report repaints the window, which the web view
 * composites in software on machines without a GPU: an export's progress shown
 * ten times a second cost it several seconds of CPU, taken from FFmpeg.
 */
export const PROGRESS_REPORT_MS = 500

/** How long one frame may take to be encoded, and then to be stored, before its job fails. */
export const FRAME_ENCODE_TIMEOUT_MS = 30_000
export const FRAME_WRITE_TIMEOUT_MS = 60_000

export interface RenderQueueOptions {
  encodeTimeoutMs?: number
  writeTimeoutMs?: number
}

interface JobData {
  assets: AssetPayloadMap
  plan: RenderPlan
  sink?: FrameSink
}

/** What the queue needs of a frame renderer (tests hand in their own). */
export type QueueRenderer = Pick<
  CanvasFrameRenderer<EncodedFrame>,
  'initialize' | 'dispose' | 'renderFrameToBlob' | 'renderTransitionFrameToBlob' | 'parallelism'
> &
  Partial<Pick<CanvasFrameRenderer<EncodedFrame>, 'rawFrameFormat'>>

type RendererFactory = () => QueueRenderer

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

function isFinished(status: RenderJob['status']): boolean {
  return status === 'completed' || status === 'failed' || status === 'cancelled'
}

/**
 * Waits for `promise`, or only until `signal` aborts: a frame or a set-up that
 * never finishes must not hold a cancelled or failed job, nor the jobs after it.
 */
function untilAborted<T>(promise: Promise<T>, signal: AbortSignal): Promise<T | undefined> {
  if (signal.aborted) return Promise.resolve(undefined)
  return new Promise<T | undefined>((resolve, reject) => {
    const onAbort = () => resolve(undefined)
    signal.addEventListener('abort', onAbort, { once: true })
    promise.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort))
  })
}

export class RenderQueue {
  private jobs = new Map<string, RenderJob>()
  private data = new Map<string, JobData>()
  private queue: string[] = []
  private currentJobId: string | null = null
  private isProcessing = false
  private listeners = new Set<RenderListener>()
  private abortController: AbortController | null = null
  private frameBlobs = new Map<string, EncodedFrame[]>()

  constructor(
    private readonly createRenderer: RendererFactory = () => new CanvasFrameRenderer<EncodedFrame>({ createEncoder: createPixelEncoder }),
    private readonly options: RenderQueueOptions = {},
    private readonly prepareRenderer: () => void = () => preparePixelEncoder(),
  ) {}

  /** Gets the frame workers going ahead of a job about to be added (the export dialog opened). */
  prepare(): void {
    this.prepareRenderer()
  }

  on(listener: RenderListener): () => void {
    // A wrapper per subscription, so one listener subscribed twice is called twice.
    const entry: RenderListener = (event) => listener(event)
    this.listeners.add(entry)
    return () => {
      this.listeners.delete(entry)
    }
  }

  private emit(event: RenderEvent) {
    for (const listener of Array.from(this.listeners)) {
      try {
        listener(event)
      } catch (error) {
        console.error('Error in render event listener:', error)
      }
    }
  }

  addJob(document: VideoDocument, settings: JobSettings, assets: AssetPayloadMap, options: AddJobOptions = {}): RenderJob {
    const plan = createRenderPlan(document, settings)
    const job: RenderJob = {
      id: generateId('job'),
      documentId: document.id,
      documentName: document.name,
      status: 'queued',
      progress: { currentFrame: 0, totalFrames: plan.totalFrames, phase: 'queued', percentage: 0, elapsedMs: 0 },
      settings,
      createdAt: Date.now(),
    }
    this.jobs.set(job.id, job)
    this.queue.push(job.id)
    this.data.set(job.id, { assets, plan, sink: options.frameSink })
    this.emit({ type: 'job:queued', job })
    void this.processQueue()
    return job
  }

  getJob(jobId: string): RenderJob | undefined {
    return this.jobs.get(jobId)
  }

  getFrameBlobs(jobId: string): EncodedFrame[] | undefined {
    return this.frameBlobs.get(jobId)
  }

  clearFrameBlobs(jobId: string) {
    this.frameBlobs.delete(jobId)
  }

  cancelJob(jobId: string): boolean {
    const job = this.jobs.get(jobId)
    if (!job || isFinished(job.status)) return false
    if (this.currentJobId === jobId) this.abortController?.abort()
    const wasWaiting = this.queue.includes(jobId)
    this.update(jobId, { status: 'cancelled' })
    this.queue = this.queue.filter((id) => id !== jobId)
    this.frameBlobs.delete(jobId)
    // A waiting job's sink holds nothing yet; a rendering job's is discarded when its loop stops.
    if (wasWaiting) void this.data.get(jobId)?.sink?.discard()
    this.emit({ type: 'job:cancelled', jobId })
    return true
  }

  completeJob(jobId: string, outputPath: string) {
    const job = this.jobs.get(jobId)
    if (job) {
      this.update(jobId, {
        status: 'completed',
        outputPath,
        completedAt: Date.now(),
        progress: { ...job.progress, phase: 'finalizing', percentage: 100 },
      })
    }
    this.frameBlobs.delete(jobId)
    this.emit({ type: 'job:completed', jobId, outputPath })
  }

  /**
   * Fails a job that has not finished. The editor shell calls it when the job's
   * encoding failed while its frames were still to be drawn: the rendering job
   * stops at once without waiting for frames in flight, a waiting one leaves
   * the queue, and the next job goes on.
   */
  failJob(jobId: string, error: string) {
    const job = this.jobs.get(jobId)
    if (job && isFinished(job.status)) return
    if (this.currentJobId === jobId) this.abortController?.abort()
    if (this.queue.includes(jobId)) {
      this.queue = this.queue.filter((id) => id !== jobId)
      void this.data.get(jobId)?.sink?.discard()
    }
    if (job) this.update(jobId, { status: 'failed', error, completedAt: Date.now() })
    this.frameBlobs.delete(jobId)
    this.emit({ type: 'job:failed', jobId, error })
  }

  private update(jobId: string, updates: Partial<RenderJob>) {
    const job = this.jobs.get(jobId)
    if (job) this.jobs.set(jobId, { ...job, ...updates })
  }

  private updateProgress(jobId: string, progress: RenderProgress) {
    this.update(jobId, { progress })
    this.emit({ type: 'job:progress', jobId, progress })
  }

  private async processQueue() {
    if (this.isProcessing || this.queue.length === 0) return
    this.isProcessing = true
    try {
      while (this.queue.length > 0) {
        const jobId = this.queue.shift()!
        const job = this.jobs.get(jobId)
        // A job cancelled or failed while it waited is not taken up.
        if (!job || job.status !== 'queued') continue
        await this.processJob(jobId)
      }
    } finally {
      this.isProcessing = false
    }
  }

  private async processJob(jobId: string) {
    this.currentJobId = jobId
    const abort = new AbortController()
    this.abortController = abort
    const data = this.data.get(jobId)
    let renderer: QueueRenderer | null = null
    let failed = false
    try {
      if (!data) {
        this.failJob(jobId, 'Missing job data')
        return
      }
      const { plan } = data
      const startedAt = Date.now()
      this.update(jobId, {
        status: 'rendering',
        startedAt,
        progress: { ...this.jobs.get(jobId)!.progress, phase: 'initializing' },
      })
      this.emit({ type: 'job:started', jobId })
      // Nothing to draw would leave an empty video job waiting forever.
      if (plan.totalFrames === 0) throw new Error(NO_FRAMES_ERROR)
      const size = getExportDimensions(plan.document.canvas, plan.settings.resolution)
      renderer = this.createRenderer()
      await untilAborted(renderer.initialize({ document: plan.document, assets: data.assets, resolution: size }), abort.signal)
      if (abort.signal.aborted) return
      // FFmpeg takes over a tenth of a second to start: it starts while the first frame is drawn.
      const format = renderer.rawFrameFormat
      if (format) data.sink?.announce?.(format)
      this.updateProgress(jobId, { ...this.jobs.get(jobId)!.progress, phase: 'rendering' })
      const blobs = await this.renderAllFrames(jobId, plan, renderer, abort.signal, data.sink)
      if (abort.signal.aborted) return
      if (!data.sink) this.frameBlobs.set(jobId, blobs)
      const progress = this.jobs.get(jobId)!.progress
      this.update(jobId, { status: 'encoding' })
      this.updateProgress(jobId, { ...progress, phase: 'encoding' })
      this.updateProgress(jobId, { ...progress, phase: 'finalizing' })
    } catch (error) {
      failed = true
      // A cancelled (or failed from outside) job's own stop is not reported again: its event went out already.
      if (!abort.signal.aborted) this.failJob(jobId, errorText(error))
    } finally {
      if ((failed || abort.signal.aborted) && data?.sink) await data.sink.discard().catch(() => {})
      if (renderer) await renderer.dispose().catch((error) => console.warn('Failed to dispose renderer:', error))
      this.currentJobId = null
      this.abortController = null
    }
  }

  /**
   * Draws every frame in order. Drawing is synchronous and each frame encodes in
   * the background; at most MAX_FRAMES_IN_FLIGHT frames are encoding or being
   * stored at once, so the loop waits for the oldest before it draws further.
   */
  private async renderAllFrames(
    jobId: string,
    plan: RenderPlan,
    renderer: QueueRenderer,
    signal: AbortSignal,
    sink?: FrameSink,
  ): Promise<EncodedFrame[]> {
    const blobs: EncodedFrame[] = []
    const inFlight = new Set<Promise<void>>()
    let failure: { error: unknown } | null = null
    const limit = Math.max(1, Math.min(MAX_FRAMES_IN_FLIGHT, renderer.parallelism * 2))
    const encodeMs = this.options.encodeTimeoutMs ?? FRAME_ENCODE_TIMEOUT_MS
    const writeMs = this.options.writeTimeoutMs ?? FRAME_WRITE_TIMEOUT_MS
    const within = (ms: number) => `within ${Math.round(ms / 100) / 10} s`
    // Raised by a cancel or by the first failed frame: from then on nothing waits for the frames in flight.
    const halt = new AbortController()
    const onAbort = () => halt.abort()
    signal.addEventListener('abort', onAbort, { once: true })
    if (signal.aborted) halt.abort()

    try {
      await this.drawFrames(jobId, plan, renderer, halt.signal, inFlight, limit, (index, encoded) =>
        // A halt ends these waits at once; the frame's own answer may come later and is dropped.
        withDeadline(encoded, encodeMs, `Frame ${index + 1} was not encoded ${within(encodeMs)}`, halt.signal)
          .then(async (frame) => {
            if (halt.signal.aborted) return
            if (!sink) {
              blobs[index] = frame
              return
            }
            if (sink.ready) await untilAborted(sink.ready(index, frame), halt.signal)
            if (halt.signal.aborted) return
            return withDeadline(sink.write(index, frame), writeMs, `Frame ${index + 1} was not written ${within(writeMs)}`, halt.signal)
          })
          .catch((error) => {
            failure ??= { error }
            halt.abort()
          }),
        () => failure,
      )
    } finally {
      // A finished job has every frame stored before it ends. A stopped one
      // does not wait: a frame that never finishes would hold it for ever, and
      // a frame that finishes late is dropped (its sink refuses it once discarded).
      await untilAborted(Promise.all(inFlight), halt.signal)
      signal.removeEventListener('abort', onAbort)
    }
    if (failure) throw (failure as { error: unknown }).error
    if (signal.aborted) throw new Error('Render cancelled')
    return blobs
  }

  private async drawFrames(
    jobId: string,
    plan: RenderPlan,
    renderer: QueueRenderer,
    signal: AbortSignal,
    inFlight: Set<Promise<void>>,
    limit: number,
    store: (index: number, encoded: Promise<EncodedFrame>) => Promise<void>,
    failed: () => { error: unknown } | null,
  ) {
    const start = performance.now()
    // The first frame is always reported, however early in the page's life it comes.
    let lastReport = -Infinity
    const fps = plan.settings.framerate
    for (let index = 0; index < plan.totalFrames; index++) {
      // A failed frame stops the loop too (through the signal); its error is the one to report.
      const failure = failed()
      if (failure) throw failure.error
      if (signal.aborted) throw new Error('Render cancelled')
      const t = frameTimeMs(index, fps)
      const range = findSceneAtTime(plan.scenes, t)
      if (!range) continue
      const transition = getTransitionInfo(plan.scenes, t)
      const png = transition
        ? renderer.renderTransitionFrameToBlob({
            fromScene: transition.fromScene,
            toScene: transition.toScene,
            fromTimeMs: transition.fromTimeMs,
            toTimeMs: transition.toTimeMs,
            progress: applyEasing(transition.progress, transition.transition.easing),
            transitionType: transition.transition.type,
            slideDirection: transition.transition.direction,
            frameIndex: index,
          })
        : renderer.renderFrameToBlob({ scene: range.scene, timeMs: t - range.startTimeMs, frameIndex: index })
      const task = store(index, png)
      inFlight.add(task)
      void task.finally(() => inFlight.delete(task))
      // Between two frames the page takes the frames the workers have finished, so
      // that the first reaches the disk and FFmpeg starts while later ones are drawn
      // (drawing up to the limit in one go held the first back by about a fifth of a second).
      if (inFlight.size >= limit) await untilAborted(Promise.race(inFlight), signal)
      else await nextTask()

      const now = performance.now()
      if (now - lastReport >= PROGRESS_REPORT_MS || index === plan.totalFrames - 1) {
        const done = index + 1
        const elapsed = now - start
        this.updateProgress(jobId, {
          currentFrame: done,
          totalFrames: plan.totalFrames,
          phase: 'rendering',
          percentage: (done / plan.totalFrames) * 100,
          elapsedMs: elapsed,
          estimatedRemainingMs: (plan.totalFrames - done) * (elapsed / done),
        })
        lastReport = now
      }
    }
  }
}

/**
 * Resolves in a task of its own: what waits for the page (the workers' finished
 * frames, their writes, input, painting) is handled first. Awaiting a promise
 * that is already settled lets none of that run.
 */
function nextTask(): Promise<void> {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0))
  return new Promise((resolve) => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      resolve()
    }
    channel.port2.postMessage(null)
  })
}

let shared: RenderQueue | null = null

export function getRenderQueue(): RenderQueue {
  shared ??= new RenderQueue()
  return shared
}
