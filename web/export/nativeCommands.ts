// Thin wrappers over the native export commands and events.
import { invoke, listen, type Unlisten } from '../host'
import type { EncoderProgress, EncoderResult, FFmpegStatus } from './exportTypes'

export interface AudioTrackExport {
  filePath: string
  startTimeMs: number
  trimStartMs: number
  trimEndMs: number
  volume: number
  fadeInMs: number
  fadeOutMs: number
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

export async function checkFfmpeg(): Promise<FFmpegStatus> {
  try {
    return await invoke<FFmpegStatus>('check_ffmpeg')
  } catch (error) {
    return { available: false, error: messageOf(error) }
  }
}

export function exportExtension(codec: string): string {
  return codec === 'vp9' ? 'webm' : 'mp4'
}

export function defaultExportFileName(documentName: string, codec: string): string {
  return `${documentName.replace(/\s+/g, '-').toLowerCase()}.${exportExtension(codec)}`
}

/** Asks for the video file in the save dialog; null when the user cancels. */
export async function chooseExportPath(documentName: string, codec: string): Promise<string | null> {
  const extension = exportExtension(codec)
  const chosen = await invoke<string | null>('plugin:dialog|save', {
    options: {
      defaultPath: defaultExportFileName(documentName, codec),
      filters: [{ name: codec === 'vp9' ? 'WebM Video' : 'MP4 Video', extensions: [extension] }],
      title: 'Export Video',
    },
  })
  return typeof chosen === 'string' && chosen !== '' ? chosen : null
}

export function createTempDir(): Promise<string> {
  return invoke<string>('create_temp_dir')
}

export async function cleanupTempDir(path: string): Promise<void> {
  await invoke('cleanup_temp_dir', { path })
}

/**
 * Writes one file into the export's scratch directory. The bytes travel as the
 * raw request body (a JSON list of numbers would cost about twenty times as
 * long for a 1 MB frame); the other arguments ride in the "args" header.
 */
export async function writeFrame(path: string, bytes: Uint8Array): Promise<void> {
  await invoke('write_frame', bytes, { headers: { args: encodeURIComponent(JSON.stringify({ path })) } })
}

/** Writes `path` as a second name of the earlier file `sameAs` of the same directory: a still frame costs no bytes. */
export async function repeatFrame(path: string, sameAs: string): Promise<void> {
  await invoke('write_frame', { path, sameAs })
}

/**
 * How many frames of the scratch directory its encoding has handed to FFmpeg:
 * answered as soon as that is more than `after`, else after about a second (0
 * before the encoding starts).
 */
export function framesTaken(inputDir: string, after: number): Promise<number> {
  return invoke<number>('frames_taken', { inputDir, after })
}

/** The size and pixel format of raw frames; without them FFmpeg takes the frames as PNG pictures. */
export interface RawFrameSize {
  width: number
  height: number
  pixelFormat: 'rgba' | 'yuv420p'
}

export function encodeFrames(
  inputDir: string,
  outputPath: string,
  framerate: number,
  codec: string,
  totalFrames: number,
  jobId: string,
  audioTracks: AudioTrackExport[] = [],
  rawFrames?: RawFrameSize,
): Promise<EncoderResult> {
  const frameSize = rawFrames ? { frameWidth: rawFrames.width, frameHeight: rawFrames.height, framePixelFormat: rawFrames.pixelFormat } : {}
  return invoke<EncoderResult>('encode_frames', { inputDir, outputPath, framerate, codec, totalFrames, jobId, audioTracks, ...frameSize })
}

/** Stops the encoding of that job, if it is the one running; answers whether it was. */
export function cancelEncoding(jobId: string): Promise<boolean> {
  return invoke<boolean>('cancel_encoding', { jobId })
}

export function onEncoderProgress(callback: (event: { jobId: string; progress: EncoderProgress }) => void): Promise<Unlisten> {
  return listen<{ job_id: string; progress: EncoderProgress }>('render:encoder-progress', (payload) =>
    callback({ jobId: payload.job_id, progress: payload.progress }),
  )
}
