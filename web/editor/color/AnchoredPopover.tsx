import { useRef, type ReactNode, type RefObject } from 'react'
import { createPortal } from 'react-dom'
import { usePopoverDismiss, usePopoverPosition } from './popover'

export interface AnchoredPopoverProps {
  anchorRef: RefObject<HTMLElement | null> | undefined
  /** The size assumed when placing it. */
  width: number
  placementHeight: number
  /** Asked for on Escape or a click outside the popover and its anchor. */
  onClose: () => void
  label: string
  testId: string
  className: string
  /** Set on the popover beside its place, e.g. a width. */
  style?: { width?: number }
  children: ReactNode
}

/**
 * The frame of the colour and font popovers: placed beside its anchor and hidden
 * until placed. Presses inside stay inside, so no panel under it reacts.
 */
export function AnchoredPopover({ anchorRef, width, placementHeight, onClose, label, testId, className, style, children }: AnchoredPopoverProps) {
  const popover = useRef<HTMLDivElement>(null)
  const position = usePopoverPosition(anchorRef, width, placementHeight)
  usePopoverDismiss(popover, anchorRef, onClose)

  // In the page's body: a panel's backdrop blur would otherwise become the fixed layer's frame.
  return createPortal(
    <div
      ref={popover}
      role="dialog"
      aria-label={label}
      data-testid={testId}
      onMouseDown={(event) => event.stopPropagation()}
      className={className}
      style={{ ...style, top: position?.top ?? 0, right: position?.right ?? 0, visibility: position ? 'visible' : 'hidden' }}
    >
      {children}
    </div>,
    document.body,
  )
}
