// Listens for the host's "open-project-file" from the shell's mount to its
// unmount. Answers whether the subscription is in place (or there is no host),
// which is when the shell counts as ready. Other host events the shell follows
// use the same subscription.

import { useEffect, useRef, useState } from 'react'
import { hasHost, listen } from '../host'

export const OPEN_PROJECT_FILE_EVENT = 'open-project-file'

export function useProjectFileEvent(onPayload: (payload: unknown) => void): boolean {
  return useHostEvent(OPEN_PROJECT_FILE_EVENT, onPayload)
}

/**
 * Listens for a host event from the mount to the unmount, with the latest
 * handler; answers whether the subscription is in place (or there is no host).
 */
export function useHostEvent(event: string, onPayload: (payload: unknown) => void): boolean {
  const handler = useRef(onPayload)
  handler.current = onPayload
  const [isListening, setIsListening] = useState(false)

  useEffect(() => {
    if (!hasHost()) {
      setIsListening(true)
      return
    }
    let active = true
    const subscription = listen(event, (payload) => {
      if (active) handler.current(payload)
    })
    subscription.then(
      () => active && setIsListening(true),
      (error: unknown) => {
        console.error(`Failed to listen for ${event}:`, error)
        if (active) setIsListening(true)
      },
    )
    return () => {
      active = false
      subscription.then((unlisten) => unlisten(), () => {})
    }
  }, [event])

  return isListening
}

export const EDITOR_READY_MARK = 'vorlane:editor-ready'

/**
 * Marks the page's timeline, and says on the console, once the ready editor has
 * reached the screen; the start-up benchmark watches for it.
 */
export function useReadyMark(isReady: boolean): void {
  useEffect(() => {
    if (!isReady || typeof performance === 'undefined' || typeof requestAnimationFrame === 'undefined') return
    if (performance.getEntriesByName(EDITOR_READY_MARK).length > 0) return
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        const mark = performance.mark(EDITOR_READY_MARK)
        console.info('[EditorShell] ready:', Math.round(mark.startTime))
      })
    })
    return () => cancelAnimationFrame(frame)
  }, [isReady])
}
