// The export flow of the editor shell: the FFmpeg check at mount, the export
// state and status text kept in step with the render queue, starting an export
// from the dialog's choice, and the render queue panel's Cancel and Clear
// completed. The video exporter starts with the job: FFmpeg encodes each frame
// as soon as the render queue has written it.
import { useCallback, useEffect, useMemo, useReducer, useRef } from 'react'
import { assetHashFromSource } from '../model/assetStore'
import type { VideoDocument } from '../model/types'
import { createExportState, exportReducer, type ExportAction, type ExportState } from '../export/exportState'
import type { AssetPayloadMap, ExportSettings } from '../export/exportTypes'
import { checkFfmpeg, chooseExportPath } from '../export/nativeCommands'
import { getRenderQueue, type RenderEvent, type RenderQueue } from '../export/renderQueue'
import { FrameDirectory, getVideoExporter, leftOutAudioNote, type ExportAudioSource, type VideoExporter } from '../export/videoExporter'

/** Content hash -> payload data URL, as the shell caches loaded asset contents. */
export type PayloadCache = ReadonlyMap<string, string> | Readonly<Record<string, string>>

export interface ExportFlowDeps {
  /** The document as the panels were last drawn with it. */
  getDocument: () => VideoDocument
  getPayloadCache: () => PayloadCache
  dispatch: (action: ExportAction) => void
  setStatusMessage: (text: string) => void
  setShowExportDialog: (open: boolean) => void
  queue?: RenderQueue
  exporter?: VideoExporter
}

interface JobContext {
  frames: FrameDirectory
  audioTracks: ExportAudioSource[]
  abort: AbortController
}

function cached(cache: PayloadCache, key: string): string | undefined {
  return cache instanceof Map ? cache.get(key) : (cache as Record<string, string>)[key]
}

function contentKey(asset: { hash?: string; source: string }): string | null {
  return asset.hash ? asset.hash : assetHashFromSource(asset.source)
}

/** Asset id -> loaded content, for the assets whose content is in the cache. */
export function buildAssetPayloadMap(document: VideoDocument, cache: PayloadCache): AssetPayloadMap {
  const map: AssetPayloadMap = new Map()
  for (const asset of document.assets) {
    const key = contentKey(asset)
    const payload = key ? cached(cache, key) : undefined
    if (payload) map.set(asset.id, payload)
  }
  return map
}

/** The unmuted tracks whose asset exists and whose content is loaded, in order. */
export function gatherExportAudio(document: VideoDocument, cache: PayloadCache): ExportAudioSource[] {
  const sources: ExportAudioSource[] = []
  for (const track of document.globalTimeline?.audioTracks ?? []) {
    if (track.muted) continue
    const asset = document.assets.find((item) => item.id === track.assetId)
    if (!asset) continue
    const key = contentKey(asset)
    const dataUrl = key ? cached(cache, key) : undefined
    if (!dataUrl) continue
    sources.push({
      id: track.id,
      name: track.name,
      dataUrl,
      startTimeMs: track.startTimeMs,
      trimStartMs: track.trimStartMs,
      trimEndMs: track.trimEndMs,
      volume: track.volume,
      fadeInMs: track.fadeInMs,
      fadeOutMs: track.fadeOutMs,
    })
  }
  return sources
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

export class ExportFlow {
  private readonly jobs = new Map<string, JobContext>()
  private readonly queue: RenderQueue
  private readonly exporter: VideoExporter

  constructor(private readonly deps: ExportFlowDeps) {
    this.queue = deps.queue ?? getRenderQueue()
    this.exporter = deps.exporter ?? getVideoExporter()
  }

  async checkFfmpeg(): Promise<void> {
    const status = await checkFfmpeg()
    this.deps.dispatch({ type: 'ffmpeg:set-status', available: status.available, version: status.version ?? null })
  }

  /** Follows the render queue; answers the end of the subscription. */
  subscribe(): () => void {
    return this.queue.on((event) => this.onRenderEvent(event))
  }

  private onRenderEvent(event: RenderEvent) {
    const { dispatch, setStatusMessage } = this.deps
    switch (event.type) {
      case 'job:queued':
        dispatch({ type: 'job:add', job: event.job })
        break
      case 'job:started': {
        const progress = this.queue.getJob(event.jobId)?.progress
        dispatch({ type: 'job:update', jobId: event.jobId, updates: progress ? { status: 'rendering', progress } : { status: 'rendering' } })
        break
      }
      case 'job:progress':
        // The queue's move to "encoding" (all frames drawn) comes with a progress record.
        if (this.queue.getJob(event.jobId)?.status === 'encoding') {
          dispatch({ type: 'job:update', jobId: event.jobId, updates: { status: 'encoding', progress: event.progress } })
        } else {
          dispatch({ type: 'job:progress', jobId: event.jobId, progress: event.progress })
        }
        break
      case 'job:completed':
        dispatch({ type: 'job:update', jobId: event.jobId, updates: { status: 'completed', outputPath: event.outputPath } })
        setStatusMessage(`Export completed: ${event.outputPath}`)
        break
      case 'job:failed': {
        // An encoding that fails while frames are still drawn stops the drawing; like
        // every encoding failure it shows in the job's row only, with the encoder's reason.
        const encoderError = this.jobs.get(event.jobId)?.frames.exportFailure
        dispatch({ type: 'job:update', jobId: event.jobId, updates: { status: 'failed', error: encoderError ?? event.error } })
        if (!encoderError) setStatusMessage(`Export failed: ${event.error}`)
        break
      }
      case 'job:cancelled':
        dispatch({ type: 'job:update', jobId: event.jobId, updates: { status: 'cancelled' } })
        setStatusMessage('Export cancelled')
        break
    }
  }

  /**
   * Opens the export dialog. The frame workers start meanwhile: starting them
   * takes over a second, which the export would otherwise begin with.
   */
  onOpenDialog(): void {
    this.queue.prepare()
    this.deps.setShowExportDialog(true)
  }

  async onExport(settings: ExportSettings): Promise<void> {
    const { setStatusMessage, setShowExportDialog } = this.deps
    setShowExportDialog(false)
    try {
      setStatusMessage('Selecting output location...')
      // What is exported is the project as it is now; later edits do not reach the job.
      const document = this.deps.getDocument()
      const outputPath = await chooseExportPath(document.name, settings.codec)
      if (!outputPath) {
        setStatusMessage('Export cancelled - no output path selected')
        return
      }
      const cache = this.deps.getPayloadCache()
      const assets = buildAssetPayloadMap(document, cache)
      const frames = new FrameDirectory()
      const job = this.queue.addJob(document, { ...settings, outputPath }, assets, { frameSink: frames })
      setStatusMessage(`Starting export: ${job.documentName}...`)
      this.jobs.set(job.id, { frames, audioTracks: gatherExportAudio(document, cache), abort: new AbortController() })
      void this.exportJob(job.id)
    } catch (error) {
      setStatusMessage(`Export error: ${errorMessage(error)}`)
      console.error('Export error:', error)
    }
  }

  /** Encodes a job's frames while they are rendered, then records the outcome. */
  async exportJob(jobId: string): Promise<void> {
    const job = this.queue.getJob(jobId)
    const context = this.jobs.get(jobId)
    if (!job || !context) return
    if (job.status !== 'queued' && job.status !== 'rendering' && job.status !== 'encoding') {
      // Failed at once (nothing to draw) or cancelled: no encoder, and its frame folder goes.
      this.jobs.delete(jobId)
      await context.frames.discard()
      return
    }
    const result = await this.exporter.export({
      frames: context.frames,
      totalFrames: job.progress.totalFrames,
      outputPath: job.settings.outputPath,
      framerate: job.settings.framerate,
      codec: job.settings.codec,
      jobId,
      audioTracks: context.audioTracks,
      signal: context.abort.signal,
      onProgress: (progress) => {
        // While frames are still drawn, the row shows the drawing's progress.
        if (this.queue.getJob(jobId)?.status !== 'encoding') return
        this.deps.dispatch({
          type: 'job:progress',
          jobId,
          progress: {
            currentFrame: progress.frames_encoded,
            totalFrames: progress.total_frames,
            phase: 'encoding',
            percentage: progress.percentage ?? 0,
            elapsedMs: 0,
          },
        })
      },
    })
    // An encoding that failed while frames were still to be drawn ends the job now:
    // the drawing may be held up by a frame that never finishes.
    if (!result.success) {
      const status = this.queue.getJob(jobId)?.status
      if (status === 'queued' || status === 'rendering') this.queue.failJob(jobId, result.error ?? 'Export failed')
    }
    // The queue may still be finishing the job's last frame; its outcome (or a failure or cancel) comes first.
    await this.rendered(jobId)
    this.jobs.delete(jobId)
    this.queue.clearFrameBlobs(jobId)
    // The job ends as the disk says. A success means the video replaced its
    // target: a cancel that came too late to stop that (FFmpeg had finished and
    // the file was moved into place) does not undo it, so the job is completed.
    // Without a success nothing was written, and a job cancelled or failed
    // meanwhile stays so.
    const status = this.queue.getJob(jobId)?.status
    if (!result.success && (status === 'cancelled' || status === 'failed')) return
    if (result.success) {
      const outputPath = result.output_path ?? job.settings.outputPath
      this.queue.completeJob(jobId, outputPath)
      // A video made without some of its sound is no plain success: say which and why.
      if (result.leftOutAudio?.length) {
        this.deps.setStatusMessage(`Export completed: ${outputPath} (${leftOutAudioNote(result.leftOutAudio)})`)
      }
    } else {
      this.deps.dispatch({ type: 'job:update', jobId, updates: { status: 'failed', error: result.error ?? 'Export failed' } })
    }
  }

  /** Resolves once the render queue is done with the job's frames, however it ended. */
  private rendered(jobId: string): Promise<void> {
    const done = () => {
      const status = this.queue.getJob(jobId)?.status
      return status !== 'queued' && status !== 'rendering'
    }
    if (done()) return Promise.resolve()
    return new Promise((resolve) => {
      const stop = this.queue.on(() => {
        if (!done()) return
        stop()
        resolve()
      })
    })
  }

  onCancelJob(jobId: string): void {
    this.queue.cancelJob(jobId)
    // Stops the export too: a waiting one never starts, a running FFmpeg is ended.
    this.jobs.get(jobId)?.abort.abort()
  }

  onClearCompleted(): void {
    this.deps.dispatch({ type: 'job:clear-completed' })
  }
}

export interface UseExportFlowOptions {
  getDocument: () => VideoDocument
  getPayloadCache: () => PayloadCache
  setStatusMessage: (text: string) => void
  setShowExportDialog: (open: boolean) => void
}

export interface ExportFlowHandlers {
  exportState: ExportState
  /** Opens the export dialog, and starts what an export will need meanwhile. */
  onOpenDialog: () => void
  onExport: (settings: ExportSettings) => void
  onCancelJob: (jobId: string) => void
  onClearCompleted: () => void
}

/** The shell's export state and handlers; checks FFmpeg and follows the queue while mounted. */
export function useExportFlow(options: UseExportFlowOptions): ExportFlowHandlers {
  const [exportState, dispatch] = useReducer(exportReducer, undefined, createExportState)
  const latest = useRef(options)
  latest.current = options
  const flow = useMemo(
    () =>
      new ExportFlow({
        getDocument: () => latest.current.getDocument(),
        getPayloadCache: () => latest.current.getPayloadCache(),
        setStatusMessage: (text) => latest.current.setStatusMessage(text),
        setShowExportDialog: (open) => latest.current.setShowExportDialog(open),
        dispatch,
      }),
    [],
  )
  useEffect(() => {
    void flow.checkFfmpeg()
  }, [flow])
  useEffect(() => flow.subscribe(), [flow])
  const onExport = useCallback((settings: ExportSettings) => void flow.onExport(settings), [flow])
  const onCancelJob = useCallback((jobId: string) => flow.onCancelJob(jobId), [flow])
  const onClearCompleted = useCallback(() => flow.onClearCompleted(), [flow])
  const onOpenDialog = useCallback(() => flow.onOpenDialog(), [flow])
  return { exportState, onOpenDialog, onExport, onCancelJob, onClearCompleted }
}
