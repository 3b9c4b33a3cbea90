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

/** Width of a marker's line across a track, in px. */
const MARKER_LINE_PX = 2

/**
 * Where a marker's line stands on a track that clips it: centred on its time, and
 * kept inside the track at its two ends, so that a marker at the very end of the
 * document (or of a scene) still shows and takes clicks. A marker outside the
 * track's window (scrolled out of view, or past the end) stays outside it.
 */
export function markerLineStyle(percent: number): { left: string; width: number } {
  const centred = `calc(${percent}% - ${MARKER_LINE_PX / 2}px)`
  const inside = percent >= 0 && percent <= 100
  return { left: inside ? `clamp(0px, ${centred}, calc(100% - ${MARKER_LINE_PX}px))` : centred, width: MARKER_LINE_PX }
}
