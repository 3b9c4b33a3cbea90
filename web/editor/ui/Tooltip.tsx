import { useEffect, useRef, useState, type ReactNode } from 'react'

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

export interface TooltipProps {
  content: ReactNode
  children: ReactNode
  position?: TooltipPosition
  delay?: number
}

export function Tooltip({ content, children, position = 'top', delay = 500 }: TooltipProps) {
  const [visible, setVisible] = useState(false)
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null)

  const cancel = () => {
    if (timer.current !== null) {
      clearTimeout(timer.current)
      timer.current = null
    }
  }

  useEffect(() => cancel, [])

  const place = BOX_POSITION[position] ?? BOX_POSITION.top
  const arrow = ARROW_POSITION[position] ?? ARROW_POSITION.top
  return (
    <span
      className="relative inline-flex"
      onMouseEnter={() => {
        cancel()
        timer.current = setTimeout(() => {
          timer.current = null
          setVisible(true)
        }, delay)
      }}
      onMouseLeave={() => {
        cancel()
        setVisible(false)
      }}
    >
      {children}
      <span
        role="tooltip"
        data-visible={visible}
        className={`pointer-events-none absolute z-50 whitespace-nowrap rounded-md bg-gray-900 px-2 py-1 text-xs font-medium text-white shadow-lg transition-opacity duration-150 ${place} ${visible ? 'opacity-100' : 'opacity-0'}`}
      >
        {content}
        <span className={`absolute h-2 w-2 rotate-45 bg-gray-900 ${arrow}`} />
      </span>
    </span>
  )
}
