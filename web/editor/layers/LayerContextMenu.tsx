import type { ComponentType, SVGProps } from 'react'
import {
  ClipboardDocumentListIcon,
  ClipboardIcon,
  DocumentDuplicateIcon,
  RectangleGroupIcon,
  ScissorsIcon,
  SparklesIcon,
  Square2StackIcon,
  TrashIcon,
} from '@heroicons/react/24/outline'
import { formatShortcut, useEscapeLayer } from '../ui'

export interface LayerMenuItem {
  label: string
  icon: ComponentType<SVGProps<SVGSVGElement>>
  shortcut: string
  enabled: boolean
  danger?: boolean
  action: () => void
}

export type LayerMenuEntry = LayerMenuItem | 'separator'

export interface LayerMenuInput {
  selectedIds: readonly string[]
  /** The single selected element is a top-level group. */
  canUngroup: boolean
  onCopy?: () => void
  onCut?: () => void
  onPaste?: () => void
  onDuplicate?: () => void
  hasClipboard: boolean
  onCopyAnimations?: () => void
  onPasteAnimations?: () => void
  canCopyAnimations: boolean
  hasAnimationClipboard: boolean
  onGroup?: () => void
  onUngroup?: () => void
  onRemoveElement: (id: string) => void
}

const counted = (label: string, n: number) => (n > 1 ? `${label} (${n} items)` : label)
const noop = () => {}

/** The menu's entries for the current selection, in order. */
export function layerMenuEntries(input: LayerMenuInput): LayerMenuEntry[] {
  const n = input.selectedIds.length
  const entries: LayerMenuEntry[] = []
  if (input.onCopy && n > 0) entries.push({ label: counted('Copy', n), icon: ClipboardIcon, shortcut: formatShortcut({ key: 'c', command: true }), enabled: true, action: input.onCopy })
  if (input.onCut && n > 0) entries.push({ label: counted('Cut', n), icon: ScissorsIcon, shortcut: formatShortcut({ key: 'x', command: true }), enabled: true, action: input.onCut })
  if (input.onPaste)
    entries.push({ label: 'Paste', icon: ClipboardDocumentListIcon, shortcut: formatShortcut({ key: 'v', command: true }), enabled: input.hasClipboard, action: input.onPaste })
  if (input.onDuplicate && n > 0)
    entries.push({ label: 'Duplicate', icon: DocumentDuplicateIcon, shortcut: formatShortcut({ key: 'd', command: true }), enabled: true, action: input.onDuplicate })
  if ((input.onCopyAnimations || input.onPasteAnimations) && n === 1) entries.push('separator')
  if (input.onCopyAnimations && n === 1)
    entries.push({ label: 'Copy Animations', icon: SparklesIcon, shortcut: formatShortcut({ key: 'c', command: true, shift: true }), enabled: input.canCopyAnimations, action: input.onCopyAnimations })
  if (input.onPasteAnimations && n === 1)
    entries.push({ label: 'Paste Animations', icon: SparklesIcon, shortcut: formatShortcut({ key: 'v', command: true, shift: true }), enabled: input.hasAnimationClipboard, action: input.onPasteAnimations })
  if ((input.onCopy || input.onPaste || input.onDuplicate) && n > 0) entries.push('separator')
  entries.push({ label: 'Group', icon: RectangleGroupIcon, shortcut: formatShortcut({ key: 'g', command: true }), enabled: n >= 2, action: input.onGroup ?? noop })
  entries.push({ label: 'Ungroup', icon: Square2StackIcon, shortcut: formatShortcut({ key: 'g', command: true, shift: true }), enabled: n === 1 && input.canUngroup, action: input.onUngroup ?? noop })
  if (n > 0) {
    entries.push('separator')
    const ids = [...input.selectedIds]
    entries.push({
      label: counted('Delete', n),
      icon: TrashIcon,
      shortcut: formatShortcut({ key: 'Delete' }),
      enabled: true,
      danger: true,
      action: () => ids.forEach((id) => input.onRemoveElement(id)),
    })
  }
  return entries
}

export interface LayerContextMenuProps {
  position: { x: number; y: number }
  entries: LayerMenuEntry[]
  onClose: () => void
}

/** Mounted only while open: Escape closes it and leaves the selection it acts on. */
export function LayerContextMenu({ position, entries, onClose }: LayerContextMenuProps) {
  useEscapeLayer(true, onClose)
  return (
    <>
      <div
        data-testid="layer-menu-backdrop"
        className="fixed inset-0 z-[60]"
        onClick={onClose}
        onContextMenu={(event) => {
          event.preventDefault()
          onClose()
        }}
      />
      <div
        role="menu"
        data-testid="layer-menu"
        className="fixed z-[61] min-w-[180px] rounded-lg border border-panel-border bg-panel py-1 shadow-xl"
        style={{ left: position.x, top: position.y }}
      >
        {entries.map((entry, index) => {
          if (entry === 'separator') return <div key={index} role="separator" className="my-1 h-px bg-panel-border" />
          const Icon = entry.icon
          const colour = !entry.enabled
            ? 'cursor-not-allowed text-text-secondary opacity-50'
            : entry.danger
              ? 'cursor-pointer text-red-500 hover:bg-surface hover:text-red-400'
              : 'cursor-pointer text-text-primary hover:bg-surface'
          return (
            <button
              key={index}
              type="button"
              role="menuitem"
              aria-disabled={!entry.enabled}
              onClick={() => {
                if (!entry.enabled) return
                onClose()
                entry.action()
              }}
              className={`flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm ${colour}`}
            >
              <Icon className="h-4 w-4 shrink-0" />
              <span className="flex-1">{entry.label}</span>
              <span className="text-xs text-text-secondary">{entry.shortcut}</span>
            </button>
          )
        })}
      </div>
    </>
  )
}
