// Placeholder for the export dialog until the real one lands: the same props.

import type { CanvasSize } from '../model/types'

export interface ExportSettings {
  resolution: 'preview' | 'final_720p' | 'final_1080p'
  framerate: 24 | 30 | 60
  codec: 'h264' | 'vp9'
}

export interface ExportDialogProps {
  isOpen: boolean
  ffmpegAvailable: boolean | null
  ffmpegVersion: string | null
  canvas?: CanvasSize | null
  onClose: () => void
  onExport: (settings: ExportSettings) => void
}

export function ExportDialog(_props: ExportDialogProps) {
  return null
}
