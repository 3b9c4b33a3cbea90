import type { ReactNode } from 'react'
import { LinkIcon } from '@heroicons/react/24/outline'

export function UnlinkIcon({ className = '' }: { className?: string }) {
  return (
    <svg
      className={className}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M13.5 6H16a4 4 0 0 1 0 8h-2.5M10.5 18H8a4 4 0 0 1 0-8h2.5" />
      <path d="M3 3l18 18" />
    </svg>
  )
}

export interface PropertyGroupProps {
  title?: ReactNode
  children?: ReactNode
  className?: string
  showLock?: boolean
  isLocked?: boolean
  onToggleLock?: () => void
}

/** A titled block of fields in two columns, optionally with the aspect-ratio lock. */
export function PropertyGroup({
  title,
  children,
  className = '',
  showLock = false,
  isLocked = false,
  onToggleLock,
}: PropertyGroupProps) {
  const hasHeader = Boolean(title) || showLock
  return (
    <div className={`flex flex-col gap-1 ${className}`}>
      {hasHeader && (
        <div className="flex items-center justify-between">
          <span className="text-[10px] uppercase tracking-wider text-panel-muted">{title}</span>
          {showLock && (
            <button
              type="button"
              onClick={onToggleLock}
              title={isLocked ? 'Unlock aspect ratio' : 'Lock aspect ratio'}
              className={`rounded p-1 transition-colors ${isLocked ? 'text-accent hover:text-accent/80' : 'text-panel-muted hover:text-text-primary'}`}
            >
              {isLocked ? <LinkIcon className="h-3.5 w-3.5" /> : <UnlinkIcon className="h-3.5 w-3.5" />}
            </button>
          )}
        </div>
      )}
      <div className="grid grid-cols-2 gap-1.5">{children}</div>
    </div>
  )
}
