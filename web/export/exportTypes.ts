// Records shared by the export's pieces: the dialog's settings, the render
// queue's jobs and progress, and the native encoder's records as they arrive.

export type ExportResolution = 'preview' | 'final_720p' | 'final_1080p'
export type ExportFramerate = 24 | 30 | 60
export type ExportCodec = 'h264' | 'vp9'

export interface ExportSettings {
  resolution: ExportResolution
  framerate: number
  codec: ExportCodec | (string & {})
}

/** A job's settings: the dialog's choice and the file the user picked. */
export interface JobSettings extends ExportSettings {
  outputPath: string
}

export type RenderJobStatus = 'queued' | 'rendering' | 'encoding' | 'completed' | 'failed' | 'cancelled'
export type RenderPhase = 'queued' | 'initializing' | 'rendering' | 'encoding' | 'finalizing'

export interface RenderProgress {
  currentFrame: number
  totalFrames: number
  phase: RenderPhase
  percentage: number
  elapsedMs: number
  estimatedRemainingMs?: number
}

export interface RenderJob {
  id: string
  documentId: string
  documentName: string
  status: RenderJobStatus
  progress: RenderProgress
  settings: JobSettings
  createdAt: number
  startedAt?: number
  completedAt?: number
  outputPath?: string
  error?: string
}

/** Asset id -> payload data URL of every asset whose content is loaded. */
export type AssetPayloadMap = Map<string, string>

// Native records keep their snake_case keys on the wire.
export interface EncoderProgress {
  frames_encoded: number
  total_frames: number
  percentage: number | null
  fps: number | null
  time_encoded: string
}

export interface EncoderResult {
  success: boolean
  output_path?: string | null
  error?: string | null
  duration_ms?: number | null
  file_size_bytes?: number | null
}

export interface FFmpegStatus {
  available: boolean
  version?: string | null
  path?: string | null
  error?: string | null
}
