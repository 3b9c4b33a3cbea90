import { PLAYHEAD_HANDLE_SIZE } from './timeModel'

/** The playhead's line across a track, which clips it; `percent` is its place along the track. */
export function PlayheadLine({ testId, percent, raised = false }: { testId: string; percent: number; raised?: boolean }) {
  return (
    <div
      data-testid={testId}
      className={`pointer-events-none absolute inset-y-0 ${raised ? 'z-40 ' : ''}w-0.5 -translate-x-1/2 bg-white shadow`}
      style={{ left: `${percent}%` }}
    />
  )
}

/** The playhead's head, which stands above the track outside its clipping. */
export function PlayheadHead({ percent, top }: { percent: number; top: 'top-3' | 'top-4' }) {
  return (
    <div
      className={`pointer-events-none absolute ${top} -translate-x-1/2 rounded bg-white shadow`}
      style={{ left: `${percent}%`, width: PLAYHEAD_HANDLE_SIZE, height: PLAYHEAD_HANDLE_SIZE }}
    />
  )
}
