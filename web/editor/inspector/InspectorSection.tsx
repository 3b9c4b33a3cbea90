import type { ReactNode } from 'react'
import { ChevronDownIcon, ChevronUpIcon } from '@heroicons/react/24/outline'

export interface InspectorSectionProps {
  title: string
  expanded: boolean
  onToggle: () => void
  children?: ReactNode
}

export function InspectorSection({ title, expanded, onToggle, children }: InspectorSectionProps) {
  const Chevron = expanded ? ChevronUpIcon : ChevronDownIcon
  return (
    <section data-section={title} className="border-b border-panel-border last:border-b-0">
      <button
        type="button"
        aria-expanded={expanded}
        onClick={onToggle}
        className="flex w-full cursor-pointer items-center justify-between px-2.5 py-1.5 hover:bg-surface"
      >
        <span className="text-[10px] font-medium uppercase tracking-wider text-panel-muted">{title}</span>
        <Chevron className="h-3 w-3 text-panel-muted" />
      </button>
      {expanded && <div className="flex flex-col gap-2 px-2.5 pb-2">{children}</div>}
    </section>
  )
}
