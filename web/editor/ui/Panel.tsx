import type { ReactNode } from 'react'
import { ChevronDownIcon, ChevronUpIcon, XMarkIcon } from '@heroicons/react/24/outline'
import { IconButton } from './IconButton'

export interface PanelProps {
  children?: ReactNode
  className?: string
  isCollapsed?: boolean
}

/** The translucent frame of a side panel; the caller places it and picks its bordered sides. */
export function Panel({ children, className = '', isCollapsed = false }: PanelProps) {
  return (
    <div
      data-collapsed={String(isCollapsed)}
      className={`flex flex-col border-white/10 bg-panel/60 backdrop-blur-xl transition-all ${isCollapsed ? 'h-[52px]' : ''} ${className}`}
    >
      {children}
    </div>
  )
}

// The side panels (layers on the left, the inspector over the stage on the right),
// written out whole for Tailwind.
const SIDE = {
  left: { place: 'left-0', layer: 'z-40', border: 'border-r', reopen: 'left-4' },
  right: { place: 'right-0', layer: 'z-50', border: 'border-l', reopen: 'right-4' },
} as const
type Side = keyof typeof SIDE

/** A side panel along the editor's edge, down to the timeline (to the bottom while it is collapsed). */
export function SidePanel({ side, testId, isTimelineCollapsed = false, children }: { side: Side; testId: string; isTimelineCollapsed?: boolean; children: ReactNode }) {
  const { place, layer, border } = SIDE[side]
  return (
    <aside data-testid={testId} className={`fixed ${place} top-10 ${layer} w-60 transition-all duration-200 ${isTimelineCollapsed ? 'bottom-0' : 'bottom-[240px]'}`}>
      <Panel className={`h-full w-60 ${border}`}>{children}</Panel>
    </aside>
  )
}

/** What a collapsed side panel leaves on screen: a round button in its top corner that opens it again. */
export function PanelReopenButton({ label, side, icon, onClick }: { label: string; side: Side; icon: ReactNode; onClick?: () => void }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className={`fixed ${SIDE[side].reopen} top-14 z-50 flex h-10 w-10 cursor-pointer items-center justify-center rounded-full border border-white/10 bg-panel/60 text-text-primary shadow-lg backdrop-blur-xl transition-all duration-150 hover:scale-105 hover:bg-white/10`}
    >
      {icon}
    </button>
  )
}

export interface PanelHeaderProps {
  title: ReactNode
  children?: ReactNode
  onToggle?: () => void
  isCollapsed?: boolean
  collapsible?: boolean
  useCloseIcon?: boolean
}

export function PanelHeader({
  title,
  children,
  onToggle,
  isCollapsed = false,
  collapsible = false,
  useCloseIcon = false,
}: PanelHeaderProps) {
  let glyph = <ChevronUpIcon className="h-4 w-4" />
  if (useCloseIcon) glyph = <XMarkIcon className="h-4 w-4" />
  else if (isCollapsed) glyph = <ChevronDownIcon className="h-4 w-4" />
  return (
    <div className="flex items-center justify-between border-b border-panel-border/50 px-3 py-2">
      <h2 className="text-xs font-semibold text-text-primary">{title}</h2>
      <div className="flex items-center gap-1">
        {children}
        {collapsible && onToggle && (
          <IconButton size="sm" icon={glyph} label={isCollapsed ? 'Expand' : 'Close'} onClick={onToggle} />
        )}
      </div>
    </div>
  )
}

export interface PanelBodyProps {
  children?: ReactNode
  className?: string
}

export function PanelBody({ children, className = '' }: PanelBodyProps) {
  return <div className={`min-h-0 flex-1 overflow-y-auto ${className}`}>{children}</div>
}
