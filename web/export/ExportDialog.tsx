// The export dialog: resolution, frame rate and codec, with what is known of
// FFmpeg. Its choice outlives closing it, as long as the editor shell lives.
import { useMemo, useState } from 'react'
import type { ExportSettings, ExportResolution } from './exportTypes'
import {
  CODEC_OPTIONS,
  DEFAULT_EXPORT_SETTINGS,
  FRAMERATE_OPTIONS,
  RESOLUTION_LABELS,
  RESOLUTION_ORDER,
  getExportDimensions,
} from './exportSettings'
import './exportDialog.css'

export const FFMPEG_DOWNLOAD_URL = 'https://ffmpeg.org/download.html'

export interface ExportDialogProps {
  isOpen: boolean
  ffmpegAvailable: boolean | null
  ffmpegVersion: string | null
  canvas: { width: number; height: number }
  onClose: () => void
  onExport: (settings: ExportSettings) => void
}

export function ExportDialog({ isOpen, ffmpegAvailable, ffmpegVersion, canvas, onClose, onExport }: ExportDialogProps) {
  const [settings, setSettings] = useState<ExportSettings>({ ...DEFAULT_EXPORT_SETTINGS })
  const sizes = useMemo(
    () =>
      Object.fromEntries(RESOLUTION_ORDER.map((resolution) => [resolution, getExportDimensions(canvas, resolution)])) as Record<
        ExportResolution,
        { width: number; height: number }
      >,
    [canvas.width, canvas.height], // eslint-disable-line react-hooks/exhaustive-deps
  )
  if (!isOpen) return null
  const chosen = sizes[settings.resolution as ExportResolution] ?? getExportDimensions(canvas, settings.resolution)
  const change = (updates: Partial<ExportSettings>) => setSettings((current) => ({ ...current, ...updates }))

  return (
    <div
      className="dialog-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose()
      }}
    >
      <div className="dialog export-dialog" role="dialog" aria-modal="true" aria-labelledby="export-dialog-title">
        <div className="dialog-header">
          <h2 id="export-dialog-title">Export Video</h2>
          <button type="button" className="dialog-close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="dialog-content">
          {ffmpegAvailable === false && (
            <div className="alert alert-warning">
              <strong>FFmpeg not found.</strong>
              <p>FFmpeg is required to export videos. Please install FFmpeg and ensure it&apos;s available in your system PATH.</p>
              <a href={FFMPEG_DOWNLOAD_URL} target="_blank" rel="noopener noreferrer">
                Download FFmpeg
              </a>
            </div>
          )}
          {ffmpegAvailable === true && ffmpegVersion && <div className="alert alert-info">FFmpeg {ffmpegVersion} detected</div>}

          <div className="form-section">
            <h3>Resolution</h3>
            <div className="radio-group">
              {RESOLUTION_ORDER.map((resolution) => (
                <label key={resolution} className="radio-option">
                  <input
                    type="radio"
                    name="resolution"
                    value={resolution}
                    checked={settings.resolution === resolution}
                    onChange={() => change({ resolution })}
                  />
                  <span className="radio-label">
                    {RESOLUTION_LABELS[resolution]} ({sizes[resolution].width}x{sizes[resolution].height})
                  </span>
                </label>
              ))}
            </div>
          </div>

          <div className="form-section">
            <h3>Frame Rate</h3>
            <div className="radio-group">
              {FRAMERATE_OPTIONS.map((option) => (
                <label key={option.value} className="radio-option">
                  <input
                    type="radio"
                    name="framerate"
                    value={option.value}
                    checked={settings.framerate === option.value}
                    onChange={() => change({ framerate: option.value })}
                  />
                  <span className="radio-label">{option.label}</span>
                </label>
              ))}
            </div>
          </div>

          <div className="form-section">
            <h3>Codec</h3>
            <div className="radio-group">
              {CODEC_OPTIONS.map((option) => (
                <label key={option.value} className="radio-option">
                  <input
                    type="radio"
                    name="codec"
                    value={option.value}
                    checked={settings.codec === option.value}
                    onChange={() => change({ codec: option.value })}
                  />
                  <span className="radio-label">
                    {option.label}
                    <span className="radio-description">{option.description}</span>
                  </span>
                </label>
              ))}
            </div>
          </div>

          <div className="export-summary">
            <h3>Export Summary</h3>
            <dl>
              <dt>Output Size</dt>
              <dd>
                {chosen.width} × {chosen.height}
              </dd>
              <dt>Frame Rate</dt>
              <dd>{settings.framerate} fps</dd>
              <dt>Format</dt>
              <dd>{settings.codec === 'h264' ? 'MP4 (H.264)' : 'WebM (VP9)'}</dd>
            </dl>
          </div>
        </div>
        <div className="dialog-footer">
          <button type="button" className="dialog-button-secondary" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="dialog-button-primary"
            disabled={ffmpegAvailable === false}
            onClick={() => onExport({ ...settings })}
          >
            Export
          </button>
        </div>
      </div>
    </div>
  )
}
