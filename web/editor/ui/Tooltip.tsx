import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react'
import { createPortal } from 'react-dom'

export type TooltipPosition = 'top' | 'bottom' | 'left' | 'right'

const BOX_POSITION: Record<TooltipPosition, string> = {
  top: 'bottom-full left-1/2 -translate-x-1/2 mb-2',
  bottom: 'top-full left-1/2 -translate-x-1/2 mt-2',
  left: 'right-full top-1/2 -translate-y-1/2 mr-2',
  right: 'left-full top-1/2 -translate-y-1/2 ml-2',
}

// The arrow sits on the edge that faces the wrapped content, half inside the box.
const ARROW_POSITION: Record<TooltipPosition, string> = {
  top: '-bottom-1 left-1/2 -translate-x-1/2',
  bottom: '-top-1 left-1/2 -translate-x-1/2',
  left: '-right-1 top-1/2 -translate-y-1/2',
  right: '-left-1 top-1/2 -translate-y-1/2',
}

const GAP_PX = 8

/** Where a detached tooltip stands beside its content's on-screen box. */
function detachedPlace(position: TooltipPosition, box: DOMRect): CSSProperties {
  const centreX = box.left + box.width / 2
  const centreY = box.top + box.height / 2
  switch (position) {
    case 'bottom':
      return { left: centreX, top: box.bottom + GAP_PX, transform: 'translateX(-50%)' }
    case 'left':
      return { left: box.left - GAP_PX, top: centreY, transform: 'translate(-100%, -50%)' }
    case 'right':
      return { left: box.right + GAP_PX, top: centreY, transform: 'translateY(-50%)' }
    default:
      return { left: centreX, top: box.top - GAP_PX, transform: 'translate(-50%, -100%)' }
  }
}

export interface TooltipProps {
  content: ReactNode
  children: ReactNode
  position?: TooltipPosition
  delay?: number
  /**
   * Draws the tooltip in the page's body, placed from its content's box when it
   * shows, for content inside a scrolling container that would clip it.
   */
  detached?: boolean
}

/**
 * A bubble that shows after the pointer rests on its content for `delay`. It is
 * in the page only while it shows: the layer rows and the panels' buttons each
 * have one, and the web view's software painting redrew the hidden ones (kept
 * at opacity 0), with the side panel's blurred backdrop under them, whenever
 * the page updated its picture. While an export drew its frames, that was
 * about a third of the page's thread.
 */
export function Tooltip({ content, children, position = 'top', delay = 500, detached = false }: TooltipProps) {
  const [visible, setVisible] = useState(false)
  const [place, setPlace] = useState<CSSProperties | null>(null)
  const wrapper = useRef<HTMLSpanElement>(null)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)

  const cancel = () => {
    if (timer.current !== null) {
      clearTimeout(timer.current)
      timer.current = null
    }
  }

  useEffect(() => cancel, [])

  const arrow = ARROW_POSITION[position] ?? ARROW_POSITION.top
  const looks = 'pointer-events-none z-50 whitespace-nowrap rounded-md bg-gray-900 px-2 py-1 text-xs font-medium text-white shadow-lg animate-[fadeIn_150ms_ease-out]'
  const bubble = (
    <span
      role="tooltip"
      className={detached ? `fixed ${looks}` : `absolute ${looks} ${BOX_POSITION[position] ?? BOX_POSITION.top}`}
      style={detached ? (place ?? undefined) : undefined}
    >
      {content}
      <span className={`absolute h-2 w-2 rotate-45 bg-gray-900 ${arrow}`} />
    </span>
  )
  return (
    <span
      ref={wrapper}
      className="relative inline-flex"
      onMouseEnter={() => {
        cancel()
        timer.current = setTimeout(() => {
          timer.current = null
          if (detached && wrapper.current) setPlace(detachedPlace(position, wrapper.current.getBoundingClientRect()))
          setVisible(true)
        }, delay)
      }}
      onMouseLeave={() => {
        cancel()
        setVisible(false)
      }}
    >
      {children}
      {visible && (detached ? createPortal(bubble, document.body) : bubble)}
    </span>
  )
}
