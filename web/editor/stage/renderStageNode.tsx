// Decides for each evaluated node whether it is drawn, which renderer draws it and
// what a press or double-click on it does. A press on an unselected child of a
// group or frame falls through to its parent, so the group moves as a whole; a
// double-click reaches the child, and once selected the child drags alone.

import type { ComponentType, ReactNode } from 'react'
import { elementEffects, filterReach } from '../../model/drawing'
import type { RenderNode } from '../../model/sceneEvaluation'
import { EVERYWHERE, regionInBox } from '../../model/shownRegion'
import type { Asset } from '../../model/types'
import {
  StageArrowElement,
  StageEllipseElement,
  StageFrameElement,
  StageGroupElement,
  StageLineElement,
  StagePathElement,
  StagePolygonElement,
  StageShapeElement,
  StageTextElement,
  StageUnknownElement,
} from './StageElements'
import { StageImageElement } from './StageImageElement'
import { modifiersOf, type StageElementProps, type StageNodeHandlers, type StageNodeOptions } from './stageTypes'

const RENDERERS: Record<string, ComponentType<StageElementProps>> = {
  text: StageTextElement,
  shape: StageShapeElement,
  ellipse: StageEllipseElement,
  polygon: StagePolygonElement,
  line: StageLineElement,
  arrow: StageArrowElement,
  path: StagePathElement,
  image: StageImageElement,
  frame: StageFrameElement,
  group: StageGroupElement,
}

export function renderStageNode(
  node: RenderNode,
  assets: readonly Asset[],
  selectedIds: readonly string[],
  handlers: StageNodeHandlers,
  options: StageNodeOptions = {},
): ReactNode {
  const element = node.element
  if (!element.visible) return null
  const isSelected = selectedIds.includes(node.id)
  const inside = options.isInsideGroup === true

  const onPointerDown: StageElementProps['onPointerDown'] = (event) => {
    if (inside) {
      // An unselected child lets the press reach its parent's box.
      if (!isSelected) return
      event.stopPropagation()
    }
    handlers.onSelect(node.id, modifiersOf(event))
    handlers.onStartDrag(node.id, event)
  }

  const onDoubleClick: StageElementProps['onDoubleClick'] = inside
    ? (event) => {
        event.stopPropagation()
        handlers.onSelect(node.id, modifiersOf(event))
      }
    : undefined

  const style = inside ? { ...options.style, cursor: isSelected ? 'move' : 'default' } : options.style
  // What the scene shows of this box, and so of its children's: filters carry what lies just outside into it.
  const shown = regionInBox(options.shown ?? EVERYWHERE, node.transform, filterReach(elementEffects(node.effects).filters))

  const renderChildren = (children: readonly RenderNode[]) =>
    children.map((child) =>
      renderStageNode(child, assets, selectedIds, handlers, {
        isInsideGroup: true,
        isPlaying: options.isPlaying,
        currentTimeMs: options.currentTimeMs,
        shown,
      }),
    )

  const Renderer = RENDERERS[element.type] ?? StageUnknownElement
  return (
    <Renderer
      key={node.id}
      node={node}
      assets={assets}
      isSelected={isSelected}
      isPlaying={options.isPlaying ?? false}
      currentTimeMs={options.currentTimeMs ?? 0}
      onPointerDown={onPointerDown}
      onDoubleClick={onDoubleClick}
      onStartResize={handlers.onStartResize}
      onStartRotate={handlers.onStartRotate}
      style={style}
      renderChildren={renderChildren}
      shown={shown}
    />
  )
}
