// The export state the editor shell keeps for the render queue panel and the
// dialog: jobs in the order they were added, and what is known of FFmpeg.
import type { RenderJob, RenderProgress } from './exportTypes'

export interface ExportState {
  jobs: RenderJob[]
  ffmpegAvailable: boolean | null
  ffmpegVersion: string | null
}

export type ExportAction =
  | { type: 'job:add'; job: RenderJob }
  | { type: 'job:update'; jobId: string; updates: Partial<RenderJob> }
  | { type: 'job:progress'; jobId: string; progress: RenderProgress }
  | { type: 'job:clear-completed' }
  | { type: 'ffmpeg:set-status'; available: boolean; version: string | null }

const FINISHED = new Set(['completed', 'failed', 'cancelled'])

export function isJobFinished(job: RenderJob): boolean {
  return FINISHED.has(job.status)
}

export function createExportState(): ExportState {
  return { jobs: [], ffmpegAvailable: null, ffmpegVersion: null }
}

function replaceJob(state: ExportState, jobId: string, change: (job: RenderJob) => RenderJob): ExportState {
  const index = state.jobs.findIndex((job) => job.id === jobId)
  if (index === -1) return state
  const jobs = state.jobs.slice()
  jobs[index] = change(jobs[index])
  return { ...state, jobs }
}

export function exportReducer(state: ExportState, action: ExportAction): ExportState {
  switch (action.type) {
    case 'job:add':
      return { ...state, jobs: [...state.jobs, action.job] }
    case 'job:update':
      return replaceJob(state, action.jobId, (job) => ({ ...job, ...action.updates }))
    case 'job:progress':
      return replaceJob(state, action.jobId, (job) => ({ ...job, progress: action.progress }))
    case 'job:clear-completed': {
      const jobs = state.jobs.filter((job) => !isJobFinished(job))
      return jobs.length === state.jobs.length ? state : { ...state, jobs }
    }
    case 'ffmpeg:set-status':
      return { ...state, ffmpegAvailable: action.available, ffmpegVersion: action.version }
    default:
      return state
  }
}
