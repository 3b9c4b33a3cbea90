// Menus that close when the user presses elsewhere: a mouse press outside the
// menu's area (its trigger included in the area, so the trigger's own click
// toggles it), or Escape, which closes only the newest open thing
// (useEscapeLayer) and so never also clears the selection under the menu.

import { useEffect, useRef, type RefObject } from 'react'
import { useEscapeLayer } from './useEscapeLayer'

export function useCloseOnOutsidePress(
  area: RefObject<HTMLElement | null>,
  open: boolean,
  close: () => void,
): void {
  const latestClose = useRef(close)
  useEffect(() => {
    latestClose.current = close
  })

  useEscapeLayer(open, close)

  useEffect(() => {
    if (!open) return
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target as Node | null
      if (area.current && target && !area.current.contains(target)) latestClose.current()
    }
    document.addEventListener('mousedown', onMouseDown)
    return () => document.removeEventListener('mousedown', onMouseDown)
  }, [area, open])
}
