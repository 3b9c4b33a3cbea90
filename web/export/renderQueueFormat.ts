// Texts of the render queue panel.
import type { RenderProgress } from './exportTypes'

const STATUS_TEXT: Record<string, string> = {
  queued: 'Queued',
  rendering: 'Rendering',
  encoding: 'Encoding',
  completed: 'Completed',
  failed: 'Failed',
  cancelled: 'Cancelled',
}

const PHASE_TEXT: Record<string, string> = {
  queued: 'Waiting...',
  initializing: 'Initializing...',
  rendering: 'Rendering frames...',
  encoding: 'Encoding video...',
  finalizing: 'Finalizing...',
}

export function formatJobStatus(status: string): string {
  return Object.hasOwn(STATUS_TEXT, status) ? STATUS_TEXT[status] : status
}

export function formatRenderPhase(phase: string): string {
  return Object.hasOwn(PHASE_TEXT, phase) ? PHASE_TEXT[phase] : phase
}

export function formatJobProgress(progress: RenderProgress): string {
  if (progress.phase === 'rendering') return `Frame ${progress.currentFrame} / ${progress.totalFrames}`
  if (progress.phase === 'encoding') return `Encoding ${Math.round(progress.percentage)}%`
  return ''
}

export function formatRemainingTime(ms: number): string {
  const seconds = Math.round(ms / 1000)
  if (seconds < 60) return `${seconds}s`
  return `${Math.floor(seconds / 60)}m ${seconds % 60}s`
}
