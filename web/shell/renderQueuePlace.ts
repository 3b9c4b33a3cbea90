// Where the render queue panel stands: at the stage's right edge over the zoom pill,
// clear of the inspector, and above the status line and the timeline (or its pill),
// so that it covers none of their controls. It grows upwards to below the scene strip
// and scrolls its jobs beyond that.
import type { CSSProperties } from 'react'
import { zoomControlRightPx } from '../editor/stage/ZoomControl'

/** Its lower edge: above the zoom pill, beside the status line (timeline open), or above the status line (timeline collapsed). */
const BOTTOM_PX = { timelineOpen: 304, timelineCollapsed: 112 }
/** Its highest top: under the title bar and the floating scene strip. */
const TOP_PX = 120

export function renderQueuePlace(isTimelineCollapsed: boolean, isInspectorOpen: boolean): CSSProperties {
  return {
    top: TOP_PX,
    bottom: isTimelineCollapsed ? BOTTOM_PX.timelineCollapsed : BOTTOM_PX.timelineOpen,
    right: zoomControlRightPx(isInspectorOpen),
  }
}
