import { useRef, type PointerEvent } from 'react'
import { useInPlaceEdit } from '../ui/useInPlaceEdit'
import { formatTimecode, readTimecode } from './timeModel'

export interface TimecodeInputProps {
  /** Milliseconds. */
  value: number
  /** Called with a whole, non-negative number of milliseconds. */
  onChange: (valueMs: number) => void
  className?: string
}

interface Drag {
  pointerId: number
  startX: number
  startValue: number
}

/** Milliseconds per pixel of horizontal drag: Shift fine, Alt (Option) coarse. */
function dragStep(event: PointerEvent): number {
  if (event.shiftKey) return 10
  if (event.altKey) return 1000
  return 100
}

/**
 * A time field shown as a time code: drag sideways to scrub it, double-click
 * to type one in (Enter or leaving the field commits, Escape cancels).
 */
export function TimecodeInput({ value, onChange, className = '' }: TimecodeInputProps) {
  const drag = useRef<Drag | null>(null)
  // Text that is no time code keeps the current value rather than zeroing it.
  const edit = useInPlaceEdit(
    (text) => {
      const typed = readTimecode(text)
      if (typed !== null) onChange(typed)
    },
    { keepEscape: true },
  )
  const editing = edit.editing

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (editing) return
    event.preventDefault()
    drag.current = { pointerId: event.pointerId, startX: event.clientX, startValue: value }
    event.currentTarget.setPointerCapture?.(event.pointerId)
  }

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current
    if (current === null || event.pointerId !== current.pointerId) return
    const next = current.startValue + (event.clientX - current.startX) * dragStep(event)
    onChange(Math.round(Math.max(0, next)))
  }

  const endDrag = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current
    if (current === null || event.pointerId !== current.pointerId) return
    drag.current = null
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId)
  }

  return (
    <div
      className={`flex flex-1 select-none items-center gap-2 rounded border border-panel-border bg-surface-2 px-2 py-1 ${
        editing ? 'cursor-text' : 'cursor-ew-resize'
      } ${className}`}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      onDoubleClick={() => {
        if (editing) return
        drag.current = null
        edit.begin(formatTimecode(value))
      }}
    >
      {editing ? (
        <input
          {...edit.inputProps}
          type="text"
          spellCheck={false}
          aria-label="Time code"
          className="w-full min-w-0 bg-transparent font-mono text-[12px] text-text-primary outline-none"
        />
      ) : (
        <span className="font-mono text-[12px] text-text-primary">{formatTimecode(value)}</span>
      )}
    </div>
  )
}
