// The one-line outcome of the last flow, at the bottom left above the timeline.
import { cutText } from './statusText'

export function StatusLine({ message, isTimelineCollapsed }: { message: string; isTimelineCollapsed: boolean }) {
  return (
    <div
      role="status"
      data-testid="status-line"
      className={`pointer-events-none fixed left-1/2 z-[55] max-w-[60vw] -translate-x-1/2 truncate rounded-full border border-white/10 bg-panel/70 px-3 py-1 text-xs text-text-secondary backdrop-blur-xl ${
        isTimelineCollapsed ? 'bottom-12' : 'bottom-[248px]'
      }`}
    >
      {cutText(message)}
    </div>
  )
}
