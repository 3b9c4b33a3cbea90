import { useRef, useState, type PointerEvent } from 'react'
import { useInPlaceEdit } from '../ui/useInPlaceEdit'
import { clampNumber, formatNumber, parseTypedNumber } from './numberFormat'

/** Horizontal travel before a press on a number box becomes a scrub. */
export const SCRUB_THRESHOLD_PX = 3

export interface DraggableNumberInputProps {
  label: string
  value: number
  onChange: (value: number) => void
  onChangeComplete?: (value: number) => void
  min?: number
  max?: number
  step?: number
  fineStep?: number
  coarseStep?: number
  suffix?: string
  precision?: number
  className?: string
}

/** A labelled number changed by dragging sideways, or by typing after a double-click. */
export function DraggableNumberInput({
  label,
  value,
  onChange,
  onChangeComplete,
  min,
  max,
  step = 1,
  fineStep = 0.1,
  coarseStep = 10,
  suffix,
  precision = 2,
  className = '',
}: DraggableNumberInputProps) {
  const [scrubbing, setScrubbing] = useState(false)
  const press = useRef<{ x: number; value: number; started: boolean } | null>(null)
  // The value as last rendered, for the report at the end of a scrub.
  const latestValue = useRef(value)
  latestValue.current = value
  // Escape only cancels the typing: the editor's own Escape would also drop the selection.
  const edit = useInPlaceEdit(
    (text) => {
      const typed = parseTypedNumber(text)
      if (typed === null) return
      const next = clampNumber(typed, min, max)
      onChange(next)
      onChangeComplete?.(next)
    },
    { keepEscape: true },
  )
  const typing = edit.editing

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (typing) return
    event.preventDefault()
    press.current = { x: event.clientX, value, started: false }
    event.currentTarget.setPointerCapture?.(event.pointerId)
  }

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = press.current
    if (!current) return
    const dx = event.clientX - current.x
    if (!current.started && Math.abs(dx) < SCRUB_THRESHOLD_PX) return
    if (!current.started) {
      current.started = true
      setScrubbing(true)
    }
    const perPixel = event.shiftKey ? fineStep : event.altKey ? coarseStep : step
    const next = clampNumber(current.value + dx * perPixel, min, max)
    onChange(Number(formatNumber(next, precision)))
  }

  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const current = press.current
    if (!current) return
    if (current.started) onChangeComplete?.(latestValue.current)
    press.current = null
    setScrubbing(false)
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId)
  }

  return (
    <div
      data-number-field={label}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onDoubleClick={() => {
        if (typing) return
        edit.begin(formatNumber(value, precision))
      }}
      className={`flex items-center gap-1 rounded-md border border-panel-border bg-surface-2 px-1.5 py-1 ${scrubbing ? 'cursor-ew-resize' : ''} ${className}`}
    >
      <span className="min-w-3 select-none text-[11px] text-panel-muted">{label}</span>
      {typing ? (
        <input
          {...edit.inputProps}
          type="text"
          aria-label={label || 'Value'}
          className="draggable-input-field min-w-0 flex-1 border-0 bg-transparent text-right text-xs text-text-primary outline-none"
        />
      ) : (
        <span className="min-w-0 flex-1 cursor-ew-resize select-none truncate text-right text-xs text-text-primary">
          {formatNumber(value, precision)}
        </span>
      )}
      {suffix && <span className="text-[11px] text-panel-muted">{suffix}</span>}
    </div>
  )
}
