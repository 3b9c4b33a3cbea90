// One Escape closes one thing: the open thing the user met last (a menu, a
// popover, a dialog, the presentation). Each registers here while it is open;
// a single document listener hands the key to the newest and marks the key as
// handled, so that nothing under it (an older menu, the editor's own Escape,
// which clears the selection) acts on the same press. A field that handles
// Escape itself and marks it so keeps it from every layer.

import { useEffect, useRef } from 'react'

const layers: { close: () => void }[] = []

function onKeyDown(event: KeyboardEvent) {
  if (event.key !== 'Escape' || event.defaultPrevented) return
  const top = layers[layers.length - 1]
  if (!top) return
  event.preventDefault()
  top.close()
}

/** While `open`, Escape calls `close`, unless something opened later is still open. */
export function useEscapeLayer(open: boolean, close: () => void): void {
  const latestClose = useRef(close)
  useEffect(() => {
    latestClose.current = close
  })

  useEffect(() => {
    if (!open) return
    const layer = { close: () => latestClose.current() }
    layers.push(layer)
    if (layers.length === 1) document.addEventListener('keydown', onKeyDown)
    return () => {
      layers.splice(layers.indexOf(layer), 1)
      if (layers.length === 0) document.removeEventListener('keydown', onKeyDown)
    }
  }, [open])
}
