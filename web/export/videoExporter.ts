// Hands a job's frames and audio to the native side and has FFmpeg encode them.
// Frames go into a scratch directory (a FrameDirectory) as soon as they are
// rendered, and FFmpeg takes each one from there as it arrives, so an export
// can start before its frames are all drawn. Exports take turns at the encoder,
// and the directory never outlives its export, whatever the outcome.
import type { Unlisten } from '../host'
import type { EncoderProgress, EncoderResult } from './exportTypes'
import {
  cancelEncoding,
  cleanupTempDir,
  createTempDir,
  encodeFrames,
  framesTaken,
  onEncoderProgress,
  repeatFrame,
  writeFrame,
  type AudioTrackExport,
  type RawFrameSize,
} from './nativeCommands'
import { untilAborted, withDeadline } from './deadline'
import { FRAME_WRITE_TIMEOUT_MS, type EncodedFrame, type FrameSink } from './renderQueue'

/** An audio track as the exporter receives it: its content still a data URL, not yet a file. */
export interface ExportAudioSource extends Omit<AudioTrackExport, 'filePath'> {
  id: string
  /** The track's name, for telling the user about it. */
  name?: string
  dataUrl: string
}

/** An audio track that could not be handed to FFmpeg, and why. */
export interface LeftOutAudioTrack {
  id: string
  name: string
  error: string
}

/** The encoder's result, plus the audio tracks the video was made without. */
export type ExportResult = EncoderResult & { leftOutAudio?: LeftOutAudioTrack[] }

/** What the status line adds to "Export completed: " and the path when tracks were left out. */
export function leftOutAudioNote(tracks: readonly LeftOutAudioTrack[]): string {
  return tracks.map((track) => `audio track "${track.name}" left out: ${track.error}`).join('; ')
}

export interface ExportRequest {
  /** The frames in order, or the directory the render queue writes them into. */
  frames: EncodedFrame[] | FrameDirectory
  /** How many frames the directory holds once rendering has ended; by default the frames given or written so far. */
  totalFrames?: number
  outputPath: string
  framerate: number
  codec: string
  jobId: string
  audioTracks: ExportAudioSource[]
  onProgress?: (progress: EncoderProgress) => void
  /** Aborting it stops the export: before encoding it skips FFmpeg, during encoding it ends FFmpeg. */
  signal?: AbortSignal
}

/** Frame writes waiting on the native side at once, per directory. */
export const MAX_WRITES_IN_FLIGHT = 3

export const EXPORT_CANCELLED = 'Export cancelled'

/**
 * The bytes of frames a directory holds ahead of those FFmpeg has taken. FFmpeg
 * may encode far slower than the page draws (VP9 at 1080p): without a bound the
 * scratch folder, memory where the temporary folder is a tmpfs, would grow with
 * the video's length.
 */
export const FRAMES_AHEAD_BYTES = 128 * 1024 * 1024

/** How a directory's frames are stored, told by the first frame written. */
export interface FrameFormat {
  extension: 'png' | 'rgba' | 'yuv'
  /** Raw frames only: their size and pixel format. */
  raw?: RawFrameSize
}

/** What a packed raw frame's file name adds to its plain name (the native feeder unpacks it). */
export const PACKED_SUFFIX = '.lz4'

export function frameFileName(frameNumber: number, extension: FrameFormat['extension'] = 'png'): string {
  return `frame_${String(frameNumber).padStart(4, '0')}.${extension}`
}

/** The bytes a frame takes in the scratch folder: a packed frame's packed bytes. */
function bytesOf(frame: EncodedFrame): number {
  return frame instanceof Blob ? frame.size : (frame.packed ?? frame.pixels).byteLength
}

function formatOf(frame: EncodedFrame): FrameFormat {
  if (frame instanceof Blob) return { extension: 'png' }
  return rawFormatOf({ width: frame.width, height: frame.height, pixelFormat: frame.format })
}

function rawFormatOf(raw: RawFrameSize): FrameFormat {
  return { extension: raw.pixelFormat === 'rgba' ? 'rgba' : 'yuv', raw }
}

/** "mp3" for audio/mpeg, the subtype for other audio data URLs, "mp3" when there is none. */
export function audioExtension(dataUrl: string): string {
  const match = /^data:audio\/([^;,]*);/.exec(dataUrl)
  return match ? match[1].replace('mpeg', 'mp3') : 'mp3'
}

export function dataUrlToBytes(dataUrl: string): Uint8Array {
  const comma = dataUrl.indexOf(',')
  if (!dataUrl.startsWith('data:') || comma === -1) throw new Error('Not a data URL')
  const header = dataUrl.slice(0, comma)
  const body = dataUrl.slice(comma + 1)
  if (header.endsWith(';base64')) {
    const text = atob(body)
    const bytes = new Uint8Array(text.length)
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i)
    return bytes
  }
  return new TextEncoder().encode(decodeURIComponent(body))
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

/**
 * An export's scratch directory, made on first use. Takes frames as they come,
 * with at most MAX_WRITES_IN_FLIGHT writes waiting on the native side; a frame
 * that repeats the one before it becomes a second name of that file. A frame
 * is let in (`ready`) only while the frames FFmpeg has not taken yet stay
 * within `aheadBytes`; the next frame FFmpeg needs is always let in.
 */
export class FrameDirectory implements FrameSink {
  private dir: Promise<string> | null = null
  private removed = false
  private stopReason = 'The export was stopped'
  /** Why the export removed the directory while frames were still to come, when a failure of its own did. */
  exportFailure: string | null = null
  private readonly written = new Set<number>()
  private active = 0
  private readonly waiting: (() => void)[] = []
  private readonly writes = new Set<Promise<void>>()
  /** The last few frames handed in, by index, and their writes: a still frame hands the same frame again. */
  private readonly recent = new Map<number, { frame: EncodedFrame; done: Promise<void>; name: string; packed: boolean }>()
  private format: FrameFormat | null = null
  private readonly formatKnown: Promise<FrameFormat>
  private tellFormat!: (format: FrameFormat) => void
  private refuseFormat!: (error: Error) => void
  /** Frames FFmpeg has taken, as last heard from the native side. */
  private taken = 0
  /** Frames let in that FFmpeg has not taken yet, by index, and their bytes. */
  private readonly ahead = new Map<number, number>()
  private aheadTotal = 0
  private asking: Promise<void> | null = null

  constructor(private readonly aheadBytes = FRAMES_AHEAD_BYTES) {
    this.formatKnown = new Promise<FrameFormat>((resolve, reject) => {
      this.tellFormat = resolve
      this.refuseFormat = reject
    })
    // Nobody may be waiting when the directory goes before its first frame.
    this.formatKnown.catch(() => {})
  }

  path(): Promise<string> {
    // Once removed it stays so: a late write must not make a directory nobody removes.
    if (this.removed) return Promise.reject(new Error(this.stopReason))
    this.dir ??= createTempDir()
    return this.dir
  }

  get frameCount(): number {
    return this.written.size
  }

  /** How the frames are stored, once the first one has come. */
  frameFormat(): Promise<FrameFormat> {
    return this.formatKnown
  }

  /**
   * Resolves once frame `index` may be written without running more than
   * `aheadBytes` ahead of FFmpeg. It has no deadline of its own: FFmpeg's pace
   * is the encoding's to keep, and a failed or cancelled export removes the
   * directory, which ends the wait with the reason.
   */
  async ready(index: number, frame: EncodedFrame): Promise<void> {
    const bytes = this.recent.get(index - 1)?.frame === frame ? 0 : bytesOf(frame)
    while (index > this.taken && this.aheadTotal + bytes > this.aheadBytes) {
      if (this.removed) throw new Error(this.stopReason)
      await this.askTaken()
    }
    if (this.removed) throw new Error(this.stopReason)
    this.ahead.set(index, bytes)
    this.aheadTotal += bytes
  }

  /** Learns how many frames FFmpeg has taken; one question at a time, however many frames wait. */
  private askTaken(): Promise<void> {
    this.asking ??= (async () => {
      try {
        const taken = await framesTaken(await this.path(), this.taken)
        if (taken <= this.taken) return
        this.taken = taken
        for (const [index, bytes] of this.ahead) {
          if (index < taken) {
            this.ahead.delete(index)
            this.aheadTotal -= bytes
          }
        }
      } finally {
        this.asking = null
      }
    })()
    return this.asking
  }

  /** Frames of this size and pixel format are to come: FFmpeg is told how to read them before the first is written. */
  announce(raw: RawFrameSize): void {
    if (this.format || this.removed) return
    this.format = rawFormatOf(raw)
    this.tellFormat(this.format)
  }

  async write(index: number, frame: EncodedFrame): Promise<void> {
    const format = formatOf(frame)
    if (!this.format) {
      this.format = format
      this.tellFormat(format)
    } else if (format.extension !== this.format.extension || format.raw?.width !== this.format.raw?.width || format.raw?.height !== this.format.raw?.height) {
      // FFmpeg reads one kind and size of frame for the whole video.
      throw new Error(`Frame ${index + 1} is not of the kind and size of the video's frames`)
    }
    const before = this.recent.get(index - 1)
    // A packed frame's name says so; a repeat is named as the file it repeats.
    const packed = before && before.frame === frame ? before.packed : !(frame instanceof Blob) && frame.packed !== undefined
    const name = frameFileName(index + 1, format.extension) + (packed ? PACKED_SUFFIX : '')
    const done =
      before && before.frame === frame
        ? before.done.then(() => this.repeatFile(name, before.name))
        : this.writeFile(name, frame instanceof Blob ? frame : (frame.packed ?? frame.pixels)).finally(() => {
            // Written or not, nothing reads these pixels again: a repeat is a second name of the file.
            if (!(frame instanceof Blob)) frame.release?.()
          })
    this.recent.set(index, { frame, done, name, packed })
    this.recent.delete(index - MAX_WRITES_IN_FLIGHT * 8)
    await done
    this.written.add(index)
  }

  writeFile(name: string, content: Blob | Uint8Array): Promise<void> {
    return this.native(async (dir) => writeFrame(`${dir}/${name}`, content instanceof Uint8Array ? content : new Uint8Array(await content.arrayBuffer())))
  }

  private repeatFile(name: string, sameAs: string): Promise<void> {
    return this.native((dir) => repeatFrame(`${dir}/${name}`, `${dir}/${sameAs}`))
  }

  private native(call: (dir: string) => Promise<void>): Promise<void> {
    const write = (async () => {
      while (!this.removed && this.active >= MAX_WRITES_IN_FLIGHT) await new Promise<void>((resume) => this.waiting.push(resume))
      if (this.removed) throw new Error(this.stopReason)
      this.active += 1
      try {
        await call(await this.path())
      } finally {
        this.active -= 1
        this.waiting.shift()?.()
      }
    })()
    const settled = write.then(
      () => {},
      () => {},
    )
    this.writes.add(settled)
    void settled.then(() => this.writes.delete(settled))
    return write
  }

  /**
   * Removes the directory; a failure is only logged. Writes that come later fail
   * with `reason`, which tells the render queue why its job cannot go on.
   */
  async discard(reason?: string): Promise<void> {
    if (this.removed) return
    this.removed = true
    if (reason) this.stopReason = this.exportFailure = reason
    this.refuseFormat(new Error(this.stopReason))
    this.recent.clear()
    // Writes waiting for their turn now fail; the ones on the native side end first
    // (each has its deadline), so that none lands in a directory being removed.
    for (const resume of this.waiting.splice(0)) resume()
    await withDeadline(Promise.all(this.writes), FRAME_WRITE_TIMEOUT_MS, '').catch(() => {})
    if (!this.dir) return
    let path: string
    try {
      path = await this.dir
    } catch {
      return
    }
    try {
      await cleanupTempDir(path)
    } catch (error) {
      console.warn('Failed to cleanup temp dir:', error)
    }
  }
}

export class VideoExporter {
  tempDir: string | null = null
  unlistenProgress: Unlisten | null = null
  isExporting = false
  private directory: FrameDirectory | null = null
  private turn: Promise<unknown> = Promise.resolve()

  /**
   * Exports one job; never throws. A request that comes while another export
   * runs waits for it instead of failing: with frames written as they render,
   * the next job is often ready while the previous one still encodes.
   */
  export(request: ExportRequest): Promise<ExportResult> {
    const previous = this.turn
    const run = waitForTurn(previous, request.signal).then((turn) => (turn ? this.run(request) : this.skip(request)))
    // The next export waits for every one before it, also when this one was cancelled while it waited.
    this.turn = Promise.all([previous, run]).catch(() => {})
    return run
  }

  /** An export cancelled while it waited for its turn ends at once: it never reaches FFmpeg. */
  private async skip(request: ExportRequest): Promise<ExportResult> {
    if (request.frames instanceof FrameDirectory) await request.frames.discard(EXPORT_CANCELLED)
    return { success: false, error: EXPORT_CANCELLED }
  }

  private async run(request: ExportRequest): Promise<ExportResult> {
    const directory = request.frames instanceof FrameDirectory ? request.frames : new FrameDirectory()
    this.isExporting = true
    this.directory = directory
    let result: ExportResult = { success: false, error: EXPORT_CANCELLED }
    try {
      if (request.signal?.aborted) return result
      if (Array.isArray(request.frames)) await writeAll(directory, request.frames)
      const tempDir = await directory.path()
      this.tempDir = tempDir
      if (request.onProgress) {
        const forward = request.onProgress
        this.unlistenProgress = await onEncoderProgress((event) => {
          if (event.jobId === request.jobId) forward(event.progress)
        })
      }
      const { tracks: audio, leftOut } = await this.writeAudio(directory, tempDir, request.audioTracks)
      // FFmpeg is told how to read the frames, which the first one shows; it ends
      // with the job's rendering, whichever way that ends.
      const format = await framesFormat(request, directory)
      if (request.signal?.aborted) return result
      const onAbort = () => {
        cancelEncoding(request.jobId).catch((error) => console.warn('Failed to cancel encoding:', error))
      }
      // An abort that came while the audio was written is not lost: the native side
      // stops this job's encoding however soon after its start the request arrives.
      request.signal?.addEventListener('abort', onAbort)
      try {
        const encoded = await encodeFrames(
          tempDir,
          request.outputPath,
          request.framerate,
          request.codec,
          request.totalFrames ?? directory.frameCount,
          request.jobId,
          audio,
          format?.raw,
        )
        result = leftOut.length > 0 ? { ...encoded, leftOutAudio: leftOut } : encoded
      } finally {
        request.signal?.removeEventListener('abort', onAbort)
      }
    } catch (error) {
      result = { success: false, error: messageOf(error) }
    } finally {
      // Frames still being rendered for a failed export fail with its reason.
      if (!result.success) await directory.discard(result.error ?? undefined)
      await this.cleanup()
      this.isExporting = false
    }
    return result
  }

  private async writeAudio(
    directory: FrameDirectory,
    tempDir: string,
    sources: ExportAudioSource[],
  ): Promise<{ tracks: AudioTrackExport[]; leftOut: LeftOutAudioTrack[] }> {
    const tracks: AudioTrackExport[] = []
    const leftOut: LeftOutAudioTrack[] = []
    for (let k = 0; k < sources.length; k++) {
      const source = sources[k]
      if (!source.dataUrl) continue
      const name = `audio_${k}.${audioExtension(source.dataUrl)}`
      try {
        await directory.writeFile(name, dataUrlToBytes(source.dataUrl))
        tracks.push({
          filePath: `${tempDir}/${name}`,
          startTimeMs: source.startTimeMs,
          trimStartMs: source.trimStartMs,
          trimEndMs: source.trimEndMs,
          volume: source.volume,
          fadeInMs: source.fadeInMs,
          fadeOutMs: source.fadeOutMs,
        })
      } catch (error) {
        // The video is still made, but the user is told which track it lacks.
        console.warn(`Failed to write audio track ${k}:`, error)
        leftOut.push({ id: source.id, name: source.name || source.id, error: messageOf(error) })
      }
    }
    return { tracks, leftOut }
  }

  async cleanup(): Promise<void> {
    if (this.unlistenProgress) {
      this.unlistenProgress()
      this.unlistenProgress = null
    }
    if (this.directory) {
      await this.directory.discard()
      this.directory = null
    }
    this.tempDir = null
  }
}

/** Resolves true when `previous` has ended, or false as soon as `signal` aborts. */
function waitForTurn(previous: Promise<unknown>, signal?: AbortSignal): Promise<boolean> {
  if (!signal) return previous.then(() => true)
  if (signal.aborted) return Promise.resolve(false)
  return new Promise<boolean>((resolve) => {
    const onAbort = () => resolve(false)
    signal.addEventListener('abort', onAbort, { once: true })
    void previous.then(() => {
      signal.removeEventListener('abort', onAbort)
      resolve(true)
    })
  })
}

/** How the request's frames are stored; null when the export was cancelled before the first one came. */
async function framesFormat(request: ExportRequest, directory: FrameDirectory): Promise<FrameFormat | null> {
  if (Array.isArray(request.frames)) return request.frames.length > 0 ? formatOf(request.frames[0]) : { extension: 'png' }
  if (!request.signal) return directory.frameFormat()
  return untilAborted(directory.frameFormat(), request.signal).catch((error: unknown) => {
    if (request.signal?.aborted) return null
    throw error
  })
}

async function writeAll(directory: FrameDirectory, frames: EncodedFrame[]) {
  const writes: Promise<void>[] = []
  for (let i = 0; i < frames.length; i++) writes.push(directory.write(i, frames[i]))
  // Every write has ended before the directory may be removed.
  const failed = (await Promise.allSettled(writes)).find((outcome) => outcome.status === 'rejected')
  if (failed) throw (failed as PromiseRejectedResult).reason
}

let shared: VideoExporter | null = null

export function getVideoExporter(): VideoExporter {
  shared ??= new VideoExporter()
  return shared
}
