// What the benchmarks print: the same statistics in the same words everywhere.

/** The value below which `share` (0 to 1) of the values lie. */
export function percentile(values: number[], share: number): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)]
}

/** The frames of a playback once it is steady: the first ones mount what it shows. */
export const steadyFrames = (values: number[]) => values.slice(10)

/** A line with the median and 95th percentile of the steady frames' times. */
export function steadyFrameLine(label: string, values: number[]): string {
  const steady = steadyFrames(values)
  return `${label}: median ${percentile(steady, 0.5).toFixed(2)} ms, p95 ${percentile(steady, 0.95).toFixed(2)} ms`
}
