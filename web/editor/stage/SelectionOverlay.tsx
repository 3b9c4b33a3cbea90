import { memo, type PointerEvent as ReactPointerEvent } from 'react'
import type { ResizeHandle } from './dragGeometry'

export type StartResize = (elementId: string, event: ReactPointerEvent, handle: ResizeHandle, shiftKey: boolean) => void
export type StartRotate = (elementId: string, event: ReactPointerEvent) => void

const HANDLES: readonly ResizeHandle[] = ['nw', 'ne', 'sw', 'se']

export interface SelectionOverlayProps {
  elementId: string
  onStartResize: StartResize
  onStartRotate: StartRotate
}

/**
 * Corner handles and the rotation knob of one element, placed over its box by the
 * selection layer. Its inputs stay the same while a selected element plays, so it
 * is memoised.
 */
export const SelectionOverlay = memo(function SelectionOverlay({ elementId, onStartResize, onStartRotate }: SelectionOverlayProps) {
  return (
    <div className="selection-outline" data-selection-for={elementId}>
      {HANDLES.map((handle) => (
        <div
          key={handle}
          className={`resize-handle handle-${handle}`}
          data-handle={handle}
          onPointerDown={(event) => {
            // A handle press resizes only: it neither selects nor moves the element.
            event.stopPropagation()
            onStartResize(elementId, event, handle, event.shiftKey)
          }}
        />
      ))}
      <div
        className="rotation-handle"
        data-handle="rotate"
        onPointerDown={(event) => {
          event.stopPropagation()
          onStartRotate(elementId, event)
        }}
      />
    </div>
  )
})
