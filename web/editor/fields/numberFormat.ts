/** An integer as it is; anything else with exactly `precision` decimals. */
export function formatNumber(value: number, precision: number): string {
  return Number.isInteger(value) ? String(value) : value.toFixed(precision)
}

/**
 * The number at the start of a typed text ("12px" is 12, "1e3" is 1000), or null
 * when there is none. Infinity, and numbers too large to hold (1e400), are
 * refused: the document would store them as null.
 */
export function parseTypedNumber(text: string): number | null {
  const value = Number.parseFloat(text)
  return Number.isFinite(value) ? value : null
}

export function clampNumber(value: number, min?: number, max?: number): number {
  let result = value
  if (min !== undefined) result = Math.max(min, result)
  if (max !== undefined) result = Math.min(max, result)
  return result
}
