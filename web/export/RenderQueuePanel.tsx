// The export jobs: those under way with their progress and a Cancel button,
// then the finished ones with their file or error.
import { useEffect, useState } from 'react'
import { ChevronDownIcon, ChevronUpIcon } from '@heroicons/react/24/outline'
import type { RenderJob } from './exportTypes'
import { isJobFinished } from './exportState'
import { formatJobProgress, formatJobStatus, formatRemainingTime, formatRenderPhase } from './renderQueueFormat'
import './renderQueuePanel.css'

export interface RenderQueuePanelProps {
  jobs: RenderJob[]
  onCancelJob: (jobId: string) => void
  onClearCompleted: () => void
}

export interface RenderJobItemProps {
  job: RenderJob
  onCancel?: () => void
}

export function RenderJobItem({ job, onCancel }: RenderJobItemProps) {
  const active = !isJobFinished(job)
  const progress = job.progress
  return (
    <div className={`render-job ${job.status}`} data-job-id={job.id}>
      <div className="render-job-header">
        <span className="render-job-name">{job.documentName}</span>
        <span className={`render-job-status status-${job.status}`}>{formatJobStatus(job.status)}</span>
      </div>
      {active && (
        <>
          <div className="render-job-progress">
            <div className="progress-bar">
              <div className="progress-fill" style={{ width: `${progress.percentage}%` }} />
            </div>
            <span className="progress-text">
              {[formatJobProgress(progress), `${progress.percentage.toFixed(1)}%`].filter(Boolean).join(' ')}
            </span>
          </div>
          <div className="render-job-meta">
            <span>{formatRenderPhase(progress.phase)}</span>
            {progress.estimatedRemainingMs !== undefined && (
              <span> ~{formatRemainingTime(progress.estimatedRemainingMs)} remaining</span>
            )}
          </div>
          {onCancel && (
            <button type="button" className="render-job-cancel" onClick={onCancel}>
              Cancel
            </button>
          )}
        </>
      )}
      {job.status === 'completed' && job.outputPath && (
        <div className="render-job-result">
          <span className="render-job-output">{job.outputPath}</span>
        </div>
      )}
      {job.status === 'failed' && job.error && <div className="render-job-error">{job.error}</div>}
    </div>
  )
}

/** How long the finished jobs stay on show after the last job ends, before the panel folds to its header. */
export const RENDER_PANEL_FOLD_MS = 5000

export function RenderQueuePanel({ jobs, onCancelJob, onClearCompleted }: RenderQueuePanelProps) {
  const active = jobs.filter((job) => !isJobFinished(job))
  const finished = jobs.filter(isJobFinished)
  const [folded, setFolded] = useState(false)
  // The panel stands over the stage: a new job opens it, and a few seconds after the
  // last one ends it folds to its header, which opens it again.
  const running = active.length > 0
  useEffect(() => {
    if (running) {
      setFolded(false)
      return
    }
    const timer = setTimeout(() => setFolded(true), RENDER_PANEL_FOLD_MS)
    return () => clearTimeout(timer)
  }, [running])
  if (jobs.length === 0) return null
  return (
    <div className="render-panel" data-folded={folded ? '' : undefined}>
      <div className="render-panel-header">
        <button
          type="button"
          className="render-panel-fold"
          aria-expanded={!folded}
          aria-label={folded ? 'Show render queue' : 'Hide render queue'}
          title={folded ? 'Show render queue' : 'Hide render queue'}
          onClick={() => setFolded((current) => !current)}
        >
          {folded ? <ChevronUpIcon className="h-3.5 w-3.5" /> : <ChevronDownIcon className="h-3.5 w-3.5" />}
        </button>
        <h3>Render Queue</h3>
        {finished.length > 0 && (
          <button type="button" className="link" onClick={onClearCompleted}>
            Clear completed
          </button>
        )}
      </div>
      {!folded && (
        <div className="render-jobs">
          {active.map((job) => (
            <RenderJobItem key={job.id} job={job} onCancel={() => onCancelJob(job.id)} />
          ))}
          {finished.map((job) => (
            <RenderJobItem key={job.id} job={job} />
          ))}
        </div>
      )}
    </div>
  )
}
