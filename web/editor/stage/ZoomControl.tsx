import { memo } from 'react'
import { MagnifyingGlassMinusIcon, MagnifyingGlassPlusIcon } from '@heroicons/react/24/outline'
import { IconButton } from '../ui/IconButton'
import { Tooltip } from '../ui/Tooltip'
import { STAGE_MAX_ZOOM, STAGE_MIN_ZOOM } from './dragGeometry'

/** The zoom pill's fixed width, so that what shares the stage's bottom edge can keep clear of it. */
export const ZOOM_CONTROL_WIDTH_PX = 136

/** The pill's distance from the window's right edge: clear of the inspector while it is open. */
export function zoomControlRightPx(isInspectorOpen: boolean): number {
  return isInspectorOpen ? 260 + 16 : 16
}

export interface ZoomControlProps {
  zoom: number
  isInspectorOpen: boolean
  onZoomOut: () => void
  onZoomIn: () => void
  onReset: () => void
}

// Memoised: the stage re-renders on every frame of playback, the zoom pill only when the zoom changes.
export const ZoomControl = memo(function ZoomControl({ zoom, isInspectorOpen, onZoomOut, onZoomIn, onReset }: ZoomControlProps) {
  return (
    <div
      data-testid="zoom-control"
      className="absolute bottom-4 z-20 flex items-center justify-center gap-2 rounded-full border border-white/10 bg-panel/60 px-2 py-1 shadow-lg backdrop-blur-xl transition-[right] duration-200"
      style={{ right: zoomControlRightPx(isInspectorOpen), width: ZOOM_CONTROL_WIDTH_PX }}
    >
      <Tooltip content="Zoom Out (Ctrl+Scroll)" position="top">
        <IconButton
          size="sm"
          icon={<MagnifyingGlassMinusIcon className="h-4 w-4" />}
          label="Zoom out"
          disabled={zoom <= STAGE_MIN_ZOOM}
          onClick={onZoomOut}
        />
      </Tooltip>
      <button
        type="button"
        data-testid="zoom-percentage"
        onClick={onReset}
        className="min-w-12 rounded px-1 font-mono text-xs text-text-primary hover:bg-surface"
      >
        {Math.round(zoom * 100)}%
      </button>
      <Tooltip content="Zoom In (Ctrl+Scroll)" position="top">
        <IconButton
          size="sm"
          icon={<MagnifyingGlassPlusIcon className="h-4 w-4" />}
          label="Zoom in"
          disabled={zoom >= STAGE_MAX_ZOOM}
          onClick={onZoomIn}
        />
      </Tooltip>
    </div>
  )
})
