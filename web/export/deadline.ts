// Every wait of an export ends: on its answer, at its deadline with a message
// that says what did not come, or at once when the export is cancelled.

/**
 * Waits for `work`; past `ms` (none when null) fails with `message`. An abort
 * of `signal` ends the wait at once with the signal's reason.
 */
export function withDeadline<T>(work: Promise<T>, ms: number | null, message: string, signal?: AbortSignal): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const abort = () => finish(() => reject(abortReason(signal!)))
    const timer = ms === null ? undefined : setTimeout(() => finish(() => reject(new Error(message))), ms)
    function finish(settle: () => void) {
      clearTimeout(timer)
      signal?.removeEventListener('abort', abort)
      settle()
    }
    if (signal?.aborted) return abort()
    signal?.addEventListener('abort', abort)
    work.then(
      (value) => finish(() => resolve(value)),
      (error: unknown) => finish(() => reject(error)),
    )
  })
}

/** Waits for `work` until `signal` aborts, then fails with the signal's reason. */
export function untilAborted<T>(work: Promise<T>, signal: AbortSignal): Promise<T> {
  return withDeadline(work, null, '', signal)
}

function abortReason(signal: AbortSignal): Error {
  return signal.reason instanceof Error ? signal.reason : new Error(String(signal.reason ?? 'Aborted'))
}
