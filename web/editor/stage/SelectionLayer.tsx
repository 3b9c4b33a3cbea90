// The handles and rotation knobs of the selected elements, drawn in a layer above
// the scene box instead of inside each element's box. Boxes clip what lies in
// them (an image with rounded corners, a clipping frame, and the scene box itself),
// so a handle or the knob 24 px above an element at the scene's top edge would be
// cut away and the element could no longer be resized or rotated. Each overlay sits
// in boxes that repeat the transforms of its element and the element's parents, so
// it still turns and scales with the element.

import { memo, type CSSProperties, type ReactNode } from 'react'
import type { RenderNode, RenderTransform } from '../../model/sceneEvaluation'
import { SelectionOverlay, type StartResize, type StartRotate } from './SelectionOverlay'
import { transformToBoxStyle } from './stageStyles'

export interface SelectionLayerProps {
  nodes: readonly RenderNode[]
  selectedIds: readonly string[]
  onStartResize: StartResize
  onStartRotate: StartRotate
}

/** The element box's placement without its look: a fading element keeps solid handles. */
function placementOf(transform: RenderTransform): CSSProperties {
  const { opacity: _opacity, ...placement } = transformToBoxStyle(transform)
  return placement
}

function overlaysOf(nodes: readonly RenderNode[], selected: ReadonlySet<string>, props: SelectionLayerProps): ReactNode[] {
  const out: ReactNode[] = []
  for (const node of nodes) {
    // Hidden elements are not drawn, nor are their children, so nothing of theirs is pressed.
    if (!node.element.visible) continue
    const inner = node.children.length > 0 ? overlaysOf(node.children, selected, props) : []
    // A selected group shows its outline only: it is moved as a whole, never resized on the stage.
    const own = selected.has(node.id) && node.element.type !== 'group'
    if (!own && inner.length === 0) continue
    out.push(
      <div key={node.id} className="selection-box" style={placementOf(node.transform)}>
        {inner}
        {own && <SelectionOverlay elementId={node.id} onStartResize={props.onStartResize} onStartRotate={props.onStartRotate} />}
      </div>,
    )
  }
  return out
}

export const SelectionLayer = memo(function SelectionLayer(props: SelectionLayerProps) {
  if (props.selectedIds.length === 0) return null
  return <div className="selection-layer">{overlaysOf(props.nodes, new Set(props.selectedIds), props)}</div>
})
