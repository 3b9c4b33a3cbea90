// Placeholder for the render queue panel until the real one lands: the same props.

export interface RenderJobSummary {
  id: string
  status: string
}

export interface RenderQueuePanelProps {
  jobs: readonly RenderJobSummary[]
  onCancelJob: (jobId: string) => void
  onClearCompleted: () => void
}

export function RenderQueuePanel({ jobs }: RenderQueuePanelProps) {
  if (jobs.length === 0) return null
  return <aside data-testid="render-queue-panel" className="fixed bottom-64 right-4 z-50 h-24 w-72 rounded-lg border border-white/10 bg-panel/60" />
}
