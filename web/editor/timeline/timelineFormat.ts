// Small helpers shared by the timeline panel and its audio rows: pointer to
// time, clamping and the two ways the timeline writes a time.

export function clamp(value: number, minimum: number, maximum: number): number {
  return Math.min(Math.max(value, minimum), maximum)
}

/** The pointer's place over an element as a fraction of its width (0..1), times the duration. */
export function pointerToTimeMs(event: { clientX: number }, element: Element, durationMs: number): number {
  const rect = element.getBoundingClientRect()
  if (rect.width <= 0) return 0
  return clamp((event.clientX - rect.left) / rect.width, 0, 1) * durationMs
}

/** "M:SS.s", rounded to the nearest tenth of a second (59,960 ms reads 1:00.0). */
export function formatPlaybackTime(ms: number): string {
  const tenths = Math.round(Math.max(0, Number.isFinite(ms) ? ms : 0) / 100)
  const minutes = Math.floor(tenths / 600)
  const seconds = ((tenths % 600) / 10).toFixed(1).padStart(4, '0')
  return `${minutes}:${seconds}`
}

/** Under a minute "5.0s"; from a minute on whole seconds as "1:05". */
export function formatSceneDuration(ms: number): string {
  const time = Math.max(0, Number.isFinite(ms) ? ms : 0)
  if (time < 60_000) return `${(Math.round(time / 100) / 10).toFixed(1)}s`
  const seconds = Math.round(time / 1000)
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`
}
