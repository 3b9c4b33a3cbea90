// The export dialog: resolution, frame rate and codec, with what is known of
// FFmpeg. Its choice outlives closing it, as long as the editor shell lives.
import { useMemo, useState, type ReactNode } from 'react'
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

/** One setting of the export as a titled group of radio buttons. */
function RadioSection<T extends string | number>({
  title,
  name,
  options,
  chosen,
  onChoose,
}: {
  title: string
  name: string
  options: readonly { value: T; label: ReactNode }[]
  chosen: T
  onChoose: (value: T) => void
}) {
  return (
    <div className="form-section">
      <h3>{title}</h3>
      <div className="radio-group">
        {options.map((option) => (
          <label key={option.value} className="radio-option">
            <input type="radio" name={name} value={option.value} checked={chosen === option.value} onChange={() => onChoose(option.value)} />
            <span className="radio-label">{option.label}</span>
          </label>
        ))}
      </div>
    </div>
  )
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

          <RadioSection
            title="Resolution"
            name="resolution"
            options={RESOLUTION_ORDER.map((resolution) => ({
              value: resolution,
              label: `${RESOLUTION_LABELS[resolution]} (${sizes[resolution].width}x${sizes[resolution].height})`,
            }))}
            chosen={settings.resolution}
            onChoose={(resolution) => change({ resolution })}
          />
          <RadioSection
            title="Frame Rate"
            name="framerate"
            options={FRAMERATE_OPTIONS}
            chosen={settings.framerate}
            onChoose={(framerate) => change({ framerate })}
          />
          <RadioSection
            title="Codec"
            name="codec"
            options={CODEC_OPTIONS.map((option) => ({
              value: option.value,
              label: (
                <>
                  {option.label}
                  <span className="radio-description">{option.description}</span>
                </>
              ),
            }))}
            chosen={settings.codec}
            onChoose={(codec) => change({ codec })}
          />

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
