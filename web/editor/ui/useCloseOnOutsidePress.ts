// Menus that close when the user presses elsewhere: a mouse press outside the
// menu's area (its trigger included in the area, so the trigger's own click
// toggles it), and for some also Escape. An Escape that closes a menu goes no
// further: one Escape closes the topmost open thing only, so the editor's own
// Escape (clearing the selection) waits for the next one.

import { useEffect, useRef, type RefObject } from 'react'

export function useCloseOnOutsidePress(
  area: RefObject<HTMLElement | null>,
  open: boolean,
  close: () => void,
  { escape = false }: { escape?: boolean } = {},
): void {
  const latestClose = useRef(close)
  useEffect(() => {
    latestClose.current = close
  })

  useEffect(() => {
    if (!open) return
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target as Node | null
      if (area.current && target && !area.current.contains(target)) latestClose.current()
    }
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return
      event.stopPropagation()
      latestClose.current()
    }
    document.addEventListener('mousedown', onMouseDown)
    if (escape) document.addEventListener('keydown', onKeyDown)
    return () => {
      document.removeEventListener('mousedown', onMouseDown)
      document.removeEventListener('keydown', onKeyDown)
    }
  }, [area, open, escape])
}
