// The title bar's Open menu: "Open Project...", the recent files and "Clear History".

import { useRef, useState } from 'react'
import { DocumentIcon, FolderOpenIcon, TrashIcon } from '@heroicons/react/24/outline'
import { formatShortcut, useCloseOnOutsidePress } from '../editor/ui'
import { formatRelativeDate, type RecentProject } from './recentProjects'

export interface RecentProjectsMenuProps {
  recentProjects: readonly RecentProject[]
  onOpenProject: () => void
  onOpenRecent: (path: string) => void
  onClearHistory: () => void
}

const ROW = 'flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs text-text-primary hover:bg-surface-2'
const DIVIDER = <div className="mx-2 my-1 h-px bg-panel-border" />

export function RecentProjectsMenu({ recentProjects, onOpenProject, onOpenRecent, onClearHistory }: RecentProjectsMenuProps) {
  const [isOpen, setIsOpen] = useState(false)
  const menu = useRef<HTMLDivElement>(null)

  useCloseOnOutsidePress(menu, isOpen, () => setIsOpen(false))

  const choose = (action: () => void) => {
    setIsOpen(false)
    action()
  }

  return (
    <div ref={menu} className="relative">
      <button
        type="button"
        title="Open"
        aria-label="Open"
        className="flex h-7 w-7 items-center justify-center rounded text-text-secondary hover:bg-surface-2 hover:text-text-primary"
        onClick={() => setIsOpen((open) => !open)}
      >
        <FolderOpenIcon className="h-4 w-4" />
      </button>
      {isOpen && (
        <div
          role="menu"
          data-testid="recent-projects-menu"
          className="absolute left-0 top-full z-[60] mt-1 w-56 overflow-hidden rounded-md border border-panel-border bg-surface py-1 text-text-primary shadow-lg"
        >
          <button type="button" role="menuitem" className={ROW} onClick={() => choose(onOpenProject)}>
            <FolderOpenIcon className="h-3.5 w-3.5 text-text-secondary" />
            <span className="flex-1">Open Project...</span>
            <span className="text-[10px]">{formatShortcut({ key: 'o', command: true })}</span>
          </button>
          {recentProjects.length > 0 && (
            <>
              {DIVIDER}
              <div className="px-3 py-1 text-[10px] uppercase tracking-[0.05em]">Recent</div>
              <div className="max-h-48 overflow-y-auto">
                {recentProjects.map((project) => (
                  <button
                    key={project.path}
                    type="button"
                    role="menuitem"
                    title={project.path}
                    data-testid="recent-project"
                    className={ROW}
                    onClick={() => choose(() => onOpenRecent(project.path))}
                  >
                    <DocumentIcon className="h-3.5 w-3.5 shrink-0 text-text-secondary" />
                    <span className="min-w-0 flex-1 truncate">{project.name}</span>
                    <span className="shrink-0 text-[10px]">{formatRelativeDate(project.lastOpenedAt)}</span>
                  </button>
                ))}
              </div>
              {DIVIDER}
              <button type="button" role="menuitem" className={ROW} onClick={() => choose(onClearHistory)}>
                <TrashIcon className="h-3.5 w-3.5" />
                <span>Clear History</span>
              </button>
            </>
          )}
        </div>
      )}
    </div>
  )
}
