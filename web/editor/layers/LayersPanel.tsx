// Placeholder for the layers panel until the real one lands: the same props,
// an empty panel box at the left edge.

import type { Element } from '../../model/types'
import type { SelectModifiers } from '../stage/stageTypes'

export interface LayersPanelProps {
  elements: readonly Element[]
  selectedElementIds: readonly string[]
  onSelectElement: (elementId: string | null, modifiers?: SelectModifiers) => void
  onAddText: () => void
  onAddShape: () => void
  onAddAsset: () => void
  onAddLine?: () => void
  onAddArrow?: () => void
  onAddEllipse?: () => void
  onAddPolygon?: () => void
  onRemoveElement: (elementId: string) => void
  onToggleVisibility?: (elementId: string) => void
  onGroup?: () => void
  onUngroup?: () => void
  onCopy?: () => void
  onCut?: () => void
  onPaste?: () => void
  onDuplicate?: () => void
  hasClipboard?: boolean
  onCopyAnimations?: () => void
  onPasteAnimations?: () => void
  hasAnimationClipboard?: boolean
  canCopyAnimations?: boolean
  onRenameElement?: (elementId: string, name: string) => void
  onReorderElement?: (elementId: string, toIndex: number, parentId: string | null) => void
  isCollapsed?: boolean
  onToggleCollapse?: () => void
  isTimelineCollapsed?: boolean
}

export function LayersPanel({ elements, isCollapsed = false, isTimelineCollapsed = false }: LayersPanelProps) {
  if (isCollapsed) return null
  return (
    <aside
      data-testid="layers-panel"
      className={`absolute left-0 top-10 z-50 w-60 border-r border-white/10 bg-panel/60 px-3 py-2 text-sm text-text-secondary backdrop-blur-xl ${isTimelineCollapsed ? 'bottom-0' : 'bottom-60'}`}
    >
      {elements.map((element) => (
        <div key={element.id} className="truncate py-1">
          {element.name}
        </div>
      ))}
    </aside>
  )
}
