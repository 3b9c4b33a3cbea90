// Placeholder for the inspector until the real one lands: the same props, an
// empty panel box at the right edge.

import type { Element, Scene } from '../../model/types'

export interface InspectorPanelProps {
  element: Element | null
  selectedElements?: readonly Element[]
  scene: Scene | null
  onUpdateElement: (element: Element) => void
  onUpdateScene?: (scene: Scene) => void
  isCollapsed?: boolean
  onToggleCollapse?: () => void
  isTimelineCollapsed?: boolean
}

export function InspectorPanel({ isCollapsed = false, isTimelineCollapsed = false }: InspectorPanelProps) {
  if (isCollapsed) return null
  return (
    <aside
      data-testid="inspector-panel"
      className={`absolute right-0 top-10 z-50 w-60 border-l border-white/10 bg-panel/60 backdrop-blur-xl ${isTimelineCollapsed ? 'bottom-0' : 'bottom-60'}`}
    />
  )
}
