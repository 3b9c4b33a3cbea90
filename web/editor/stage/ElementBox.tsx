import type { CSSProperties, ReactNode } from 'react'
import { effectsToStyle, transformToBoxStyle } from './stageStyles'
import type { StageElementProps } from './stageTypes'

const KIND_CLASSES: ReadonlySet<string> = new Set(['text', 'shape', 'ellipse', 'line', 'arrow', 'polygon', 'path', 'image', 'frame', 'group'])

export function elementClassName(type: string, isSelected: boolean): string {
  let name = 'canvas-element'
  if (KIND_CLASSES.has(type)) name += ` ${type}`
  if (isSelected) name += ' selected'
  return name
}

/** Box style, then the effects, then the caller's entries, then the kind's own. */
export function outerStyle(props: StageElementProps, extra?: CSSProperties): CSSProperties {
  return { ...transformToBoxStyle(props.node.transform), ...effectsToStyle(props.node.effects), ...props.style, ...extra }
}

export interface ElementBoxProps {
  props: StageElementProps
  style: CSSProperties
  children?: ReactNode
  /** Drawn last inside the box; the handles of a selected element live in the stage's selection layer. */
  overlay?: ReactNode
}

export function ElementBox({ props, style, children, overlay }: ElementBoxProps) {
  const { node, isSelected } = props
  return (
    <div
      className={elementClassName(node.element.type, isSelected)}
      data-element-id={node.id}
      style={style}
      onPointerDown={props.onPointerDown}
      onDoubleClick={props.onDoubleClick}
    >
      {children}
      {overlay}
    </div>
  )
}

