// The page's own title bar: the window has no system decorations, so the bar
// carries the window buttons (outside macOS), the file tools, the project's
// name with its edited mark, and export, presentation, theme and settings.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react'
import {
  ArrowDownTrayIcon,
  Cog6ToothIcon,
  MoonIcon,
  PlayIcon,
  PlusIcon,
  Squares2X2Icon,
  SunIcon,
} from '@heroicons/react/24/outline'
import { DRAG_REGION_ATTRIBUTE, WINDOW_MAXIMIZED_CHANGED, WINDOW_RESIZED, hasHost, invoke, listen, type Unlisten } from '../host'
import { isMacPlatform } from '../editor/ui'
import { RecentProjectsMenu } from './RecentProjectsMenu'
import type { RecentProject } from './recentProjects'

export interface TitleBarProps {
  projectName: string
  isEdited: boolean
  recentProjects: readonly RecentProject[]
  onOpenProject: () => void
  onOpenRecent: (path: string) => void
  onClearHistory: () => void
  onSave: () => void
  onNewProject: () => void
  onExportVideo: () => void
  onPresent: () => void
  isDarkMode: boolean
  onToggleTheme: () => void
}

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: '' }

export function TitleBarButton({ icon, label, onClick }: { icon: ReactNode; label: string; onClick?: () => void }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className="flex h-7 w-7 items-center justify-center rounded text-text-secondary hover:bg-surface hover:text-text-primary"
    >
      {icon}
    </button>
  )
}

export function WindowControlButton({
  icon,
  onClick,
  variant = 'default',
  label,
}: {
  icon: ReactNode
  onClick: () => void
  variant?: 'default' | 'close'
  label: string
}) {
  const hover = variant === 'close' ? 'hover:bg-[oklch(63.7%_0.237_25.331)] hover:text-white' : 'hover:bg-surface hover:text-text-primary'
  return (
    <button type="button" aria-label={label} onClick={onClick} className={`flex h-full w-11 items-center justify-center text-text-secondary ${hover}`}>
      {icon}
    </button>
  )
}

export function TitleBarDivider() {
  return <div className="h-4 w-px bg-panel-border" />
}

export function AppLogoIcon({ className = '' }: { className?: string }) {
  return (
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.5} strokeLinecap="round" className={className} aria-hidden="true">
      <rect x={2} y={4} width={20} height={16} rx={2} />
      <circle cx={12} cy={12} r={4} />
      <path d="M12 8v8M8 12h8" />
    </svg>
  )
}

// Window operations may fail (no host in a plain browser, a refused grant): each is swallowed.
function windowCommand(command: string): Promise<unknown> {
  if (!hasHost()) return Promise.resolve(undefined)
  return invoke(`plugin:window|${command}`).catch(() => undefined)
}

function useWindowMaximized(): boolean {
  const [isMaximized, setIsMaximized] = useState(false)
  useEffect(() => {
    if (!hasHost()) return
    let alive = true
    const ask = () =>
      invoke<boolean>('plugin:window|is_maximized').then(
        (value) => alive && typeof value === 'boolean' && setIsMaximized(value),
        () => {},
      )
    void ask()
    const subscriptions: Promise<Unlisten>[] = [WINDOW_RESIZED, WINDOW_MAXIMIZED_CHANGED].map((event) => listen(event, () => void ask()))
    return () => {
      alive = false
      for (const subscription of subscriptions) subscription.then((unlisten) => unlisten(), () => {})
    }
  }, [])
  return isMaximized
}

const CloseGlyph = (
  <svg viewBox="0 0 14 14" className="h-3.5 w-3.5" stroke="currentColor" strokeWidth={1.2} aria-hidden="true">
    <path d="M2 2l10 10M12 2L2 12" />
  </svg>
)
const MinimiseGlyph = (
  <svg viewBox="0 0 14 14" className="h-3.5 w-3.5" stroke="currentColor" strokeWidth={1.2} aria-hidden="true">
    <path d="M2 7h10" />
  </svg>
)
const MaximiseGlyph = (
  <svg viewBox="0 0 12 12" className="h-3 w-3" fill="none" stroke="currentColor" strokeWidth={1.2} aria-hidden="true">
    <rect x={1} y={1} width={10} height={10} />
  </svg>
)
const RestoreGlyph = (
  <svg viewBox="0 0 12 12" className="h-3 w-3" fill="none" stroke="currentColor" strokeWidth={1.2} aria-hidden="true" data-restore="">
    <rect x={1} y={3} width={8} height={8} />
    <path d="M3 3V1h8v8H9" />
  </svg>
)

const TEXT_BUTTON = 'flex items-center gap-1.5 rounded px-2.5 py-1.5 text-xs text-text-secondary hover:bg-surface hover:text-text-primary'

/** Room kept between the project's name and the side groups, in px. */
const TITLE_GAP_PX = 8

/**
 * The width of the wider side group, followed as the groups change (the window
 * buttons come and go, the theme button changes its icon). The centred name may
 * take the bar's width less twice that: it stays centred and never reaches a button.
 */
function useWiderSide(left: RefObject<HTMLElement | null>, right: RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0)
  useLayoutEffect(() => {
    const sides = [left.current, right.current].filter((side): side is HTMLElement => side !== null)
    const measure = () => setWidth(Math.max(0, ...sides.map((side) => side.getBoundingClientRect().width)))
    measure()
    if (typeof ResizeObserver === 'undefined') return
    const observer = new ResizeObserver(measure)
    for (const side of sides) observer.observe(side)
    return () => observer.disconnect()
  }, [left, right])
  return width
}

export function TitleBar(props: TitleBarProps) {
  const isMaximized = useWindowMaximized()
  const leftGroup = useRef<HTMLDivElement>(null)
  const rightGroup = useRef<HTMLDivElement>(null)
  const widerSide = useWiderSide(leftGroup, rightGroup)
  return (
    <header
      {...dragRegion}
      data-testid="title-bar"
      className="fixed inset-x-0 top-0 z-[60] flex h-10 select-none items-center justify-between border-b border-white/10 bg-panel/60 backdrop-blur-xl"
    >
      <div ref={leftGroup} className="flex h-full items-center">
        {isMacPlatform ? (
          <div className="w-[78px]" />
        ) : (
          <>
            <WindowControlButton label="Close" variant="close" icon={CloseGlyph} onClick={() => void windowCommand('close')} />
            <WindowControlButton label="Minimise" icon={MinimiseGlyph} onClick={() => void windowCommand('minimize')} />
            <WindowControlButton
              label={isMaximized ? 'Restore' : 'Maximise'}
              icon={isMaximized ? RestoreGlyph : MaximiseGlyph}
              onClick={() => void windowCommand('toggle_maximize')}
            />
            <div className="mx-2">
              <TitleBarDivider />
            </div>
          </>
        )}
        <div className="flex items-center gap-1 px-2">
          <TitleBarButton label="Layout" icon={<Squares2X2Icon className="h-4 w-4" />} />
          <RecentProjectsMenu
            recentProjects={props.recentProjects}
            onOpenProject={props.onOpenProject}
            onOpenRecent={props.onOpenRecent}
            onClearHistory={props.onClearHistory}
          />
          <TitleBarButton label="Save" icon={<ArrowDownTrayIcon className="h-4 w-4" />} onClick={props.onSave} />
          <TitleBarButton label="New Project" icon={<PlusIcon className="h-4 w-4" />} onClick={props.onNewProject} />
        </div>
      </div>

      {/* A long name is cut with an ellipsis before it reaches the side groups; the whole name shows on hover. */}
      <div
        {...dragRegion}
        data-testid="project-title"
        title={props.projectName}
        className="absolute left-1/2 flex min-w-0 -translate-x-1/2 cursor-default items-center gap-2 rounded px-2 py-1 text-sm text-text-secondary"
        style={{ maxWidth: `calc(100% - ${2 * (widerSide + TITLE_GAP_PX)}px)` }}
      >
        <AppLogoIcon className="pointer-events-none h-4 w-4 shrink-0" />
        <span className="pointer-events-none min-w-0 truncate" data-testid="project-name">
          {props.projectName}
        </span>
        {props.isEdited && (
          <span className="pointer-events-none -ml-2 shrink-0 whitespace-pre opacity-60" data-testid="edited-mark">
            {' — Edited'}
          </span>
        )}
      </div>

      <div ref={rightGroup} className="flex items-center gap-1 px-2">
        <button type="button" className={TEXT_BUTTON} onClick={props.onExportVideo}>
          <span>{'<>'}</span>
          <span>Export</span>
        </button>
        <TitleBarDivider />
        <button type="button" className={TEXT_BUTTON} onClick={props.onPresent}>
          <PlayIcon className="h-3.5 w-3.5" />
          <span>Present</span>
        </button>
        <TitleBarDivider />
        <TitleBarButton
          label={props.isDarkMode ? 'Light mode' : 'Dark mode'}
          icon={props.isDarkMode ? <SunIcon className="h-4 w-4" /> : <MoonIcon className="h-4 w-4" />}
          onClick={props.onToggleTheme}
        />
        <TitleBarButton label="Settings" icon={<Cog6ToothIcon className="h-4 w-4" />} />
      </div>
    </header>
  )
}
