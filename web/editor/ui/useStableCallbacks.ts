// Callbacks that keep their identity across renders. A component that builds
// its handlers on every render (each closing over the state it was drawn with)
// would hand a memoised child new functions every time, and the child would
// redraw with them (the shell does so on every frame of playback). This hands
// out one set of functions for the component's life, each calling the handler
// of the last committed render — the one on screen.

import { useLayoutEffect, useRef, useState } from 'react'

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyFunction = (...args: any[]) => any

/** The function-valued entries of an object. */
export type CallbacksOf<T> = { [K in keyof T as T[K] extends AnyFunction ? K : never]: T[K] }

/**
 * Stable stand-ins for the function entries of `handlers` (other entries are
 * left out). The set of keys is taken from the first render; a key whose
 * handler is missing later is a no-op.
 */
export function useStableCallbacks<T extends object>(handlers: T): CallbacksOf<T> {
  const latest = useRef(handlers)
  useLayoutEffect(() => {
    latest.current = handlers
  })
  const [stable] = useState(() => {
    const result: Record<string, AnyFunction> = {}
    for (const [key, value] of Object.entries(handlers)) {
      if (typeof value !== 'function') continue
      result[key] = (...args: unknown[]) => {
        const handler = (latest.current as Record<string, unknown>)[key]
        return typeof handler === 'function' ? handler(...args) : undefined
      }
    }
    return result
  })
  return stable as CallbacksOf<T>
}
