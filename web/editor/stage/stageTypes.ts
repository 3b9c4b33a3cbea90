import type { CSSProperties, PointerEvent as ReactPointerEvent, MouseEvent as ReactMouseEvent, ReactNode } from 'react'
import type { RenderNode } from '../../model/sceneEvaluation'
import type { Region } from '../../model/shownRegion'
import type { Asset } from '../../model/types'
import type { StartResize, StartRotate } from './SelectionOverlay'

export interface SelectModifiers {
  shift: boolean
  meta: boolean
}

export interface StageNodeHandlers {
  onSelect: (elementId: string, modifiers: SelectModifiers) => void
  onStartDrag: (elementId: string, event: ReactPointerEvent) => void
  onStartResize: StartResize
  onStartRotate: StartRotate
}

export interface StageNodeOptions {
  style?: CSSProperties
  /** What can show of the space the node lies in (the scene's box clips the rest away); everywhere when not given. */
  shown?: Region
  isInsideGroup?: boolean
  isPlaying?: boolean
  currentTimeMs?: number
}

export interface StageElementProps {
  node: RenderNode
  assets: readonly Asset[]
  isSelected: boolean
  isPlaying?: boolean
  currentTimeMs?: number
  onPointerDown: (event: ReactPointerEvent) => void
  onDoubleClick?: (event: ReactMouseEvent) => void
  onStartResize: StartResize
  onStartRotate: StartRotate
  style?: CSSProperties
  renderChildren?: (children: readonly RenderNode[]) => ReactNode
  /** What can show of the element's own box; a renderer may leave out what lies elsewhere. */
  shown?: Region
}

export function modifiersOf(event: { shiftKey: boolean; metaKey: boolean; ctrlKey: boolean }): SelectModifiers {
  return { shift: event.shiftKey, meta: event.metaKey || event.ctrlKey }
}
