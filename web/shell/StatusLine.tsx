// The one-line outcome of the last flow, at the bottom of the stage above the
// timeline (above the timeline's pill while it is collapsed). It keeps to the
// stage's free stretch between the layers panel and the zoom pill, however
// long the message: a longer one is cut with an ellipsis and shows in full on
// hover.
import { ZOOM_CONTROL_WIDTH_PX, zoomControlRightPx } from '../editor/stage/ZoomControl'
import { cutText } from './statusText'

/** Room kept between the status pill and its neighbours, in px. */
const GAP_PX = 16
const LAYERS_PANEL_PX = 240

export interface StatusLineProps {
  message: string
  isTimelineCollapsed: boolean
  isLayersCollapsed?: boolean
  isInspectorCollapsed?: boolean
}

export function StatusLine({ message, isTimelineCollapsed, isLayersCollapsed = false, isInspectorCollapsed = false }: StatusLineProps) {
  const text = cutText(message)
  return (
    <div
      className={`pointer-events-none fixed z-[55] flex justify-center ${isTimelineCollapsed ? 'bottom-20' : 'bottom-[248px]'}`}
      style={{
        left: (isLayersCollapsed ? 0 : LAYERS_PANEL_PX) + GAP_PX,
        right: zoomControlRightPx(!isInspectorCollapsed) + ZOOM_CONTROL_WIDTH_PX + GAP_PX,
      }}
    >
      <div
        role="status"
        data-testid="status-line"
        title={text}
        className="pointer-events-auto min-w-0 max-w-full truncate rounded-full border border-white/10 bg-panel/70 px-3 py-1 text-xs text-text-secondary backdrop-blur-xl"
      >
        {text}
      </div>
    </div>
  )
}
