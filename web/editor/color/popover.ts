// Placement and dismissal shared by the colour and font popovers: the popover
// opens to the left of its anchor (to its right when there is no room), stays
// inside the window's height, and asks to close on Escape or on a click outside
// both itself and its anchor.

import { useEffect, useLayoutEffect, useState, type RefObject } from 'react'
import { useEscapeLayer } from '../ui/useEscapeLayer'

export const POPOVER_GAP = 8

export interface PopoverPosition {
  top: number
  /** Distance of the popover's right edge from the window's right edge. */
  right: number
}

export interface AnchorBox {
  left: number
  right: number
  top: number
}

export function placePopover(
  anchor: AnchorBox,
  windowWidth: number,
  windowHeight: number,
  width: number,
  height: number,
): PopoverPosition {
  let right = windowWidth - anchor.left + POPOVER_GAP
  let top = anchor.top
  if (right + width > windowWidth - POPOVER_GAP) right = windowWidth - anchor.right - width - POPOVER_GAP
  if (top + height > windowHeight) top = windowHeight - height - POPOVER_GAP
  if (top < POPOVER_GAP) top = POPOVER_GAP
  return { top, right }
}

/** The popover's place, worked out once when it mounts; null until then or without an anchor. */
export function usePopoverPosition(
  anchorRef: RefObject<HTMLElement | null> | undefined,
  width: number,
  height: number,
): PopoverPosition | null {
  const [position, setPosition] = useState<PopoverPosition | null>(null)
  useLayoutEffect(() => {
    const anchor = anchorRef?.current
    if (!anchor) return
    setPosition(placePopover(anchor.getBoundingClientRect(), window.innerWidth, window.innerHeight, width, height))
  }, [anchorRef, width, height])
  return position
}

/**
 * Calls onClose on Escape and on a click outside the popover and its anchor. The
 * anchor's own clicks are left to its owner (it toggles the popover), so the click
 * that opened the popover can never close it, whether or not it reaches this
 * listener.
 */
export function usePopoverDismiss(
  popoverRef: RefObject<HTMLElement | null>,
  anchorRef: RefObject<HTMLElement | null> | undefined,
  onClose: () => void,
  active = true,
): void {
  useEscapeLayer(active, onClose)
  useEffect(() => {
    if (!active) return
    const onClick = (event: MouseEvent) => {
      const target = event.target as Node | null
      if (!target) return
      if (popoverRef.current?.contains(target)) return
      if (anchorRef?.current?.contains(target)) return
      onClose()
    }
    document.addEventListener('click', onClick)
    return () => document.removeEventListener('click', onClick)
  }, [popoverRef, anchorRef, onClose, active])
}
