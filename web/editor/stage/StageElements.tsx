// One renderer per element kind. Each draws an outer box from the evaluated
// transform with the effects, then the kind's content. A selected element's box
// carries the outline; its handles live in the stage's selection layer, where no
// box clips them.

import { memo, useSyncExternalStore, type CSSProperties, type ReactNode } from 'react'
import { EVERYWHERE, growRegion, type Region } from '../../model/shownRegion'
import { fontFamilyCss, lineCrosses, runCrosses, visibleLines, visibleRuns } from '../../model/textLayout'
import type { ArrowElement, FontStyle, FrameElement, LineElement, PathElement, PolygonElement, ShapeElement, EllipseElement, TextElement } from '../../model/types'
import { ElementBox, outerStyle } from './ElementBox'
import { arrowHead, paintColor, POLYGON_SPACE, polygonInSpace, shapeCornerRadius } from '../../model/drawing'
import { strokeToStyle, transformToBoxStyle } from './stageStyles'
import { fontChangeCount, subscribeFontChanges, textLayouts } from './textMeasure'
import type { StageElementProps } from './stageTypes'

function colorFor(props: StageElementProps, target: 'fill' | 'stroke' | 'textColor', own: string | null | undefined) {
  return paintColor(props.node, target, own)
}

// The lines come from the text layout that the export draws too, each run of a
// line (a word, or a stretch of one direction) as one piece of page text at the
// layout's place, as the export's canvas draws it. They stay put while a text
// element plays (only its box and colour move), so they are laid out again only
// when the words, the font, the box size or the loaded fonts change. Only the
// runs in the region given (what the scene shows of the box) are drawn: a line
// far wider than the scene costs what shows of it.
const TextLines = memo(function TextLines({ text, font, width, height, left, top, right, bottom }: TextLinesProps) {
  const layout = textLayouts.layout(text, font, width, height)
  const shown = { left, top, right, bottom }
  // A long text runs far past its box, which clips it: only what shows is drawn.
  const lines = visibleLines(layout, height)
  return lines.flatMap((line, index) => {
    if (!lineCrosses(layout, line, shown)) return []
    const runs = visibleRuns(line, width)
    return runs.flatMap((run, part) => {
      if (!runCrosses(run, shown)) return []
      // The layout draws no blanks, only the distance they take. A blank of page
      // text where one stood keeps the stage's text reading as its words (to the
      // page's own text, selection and assistive tools); it paints nothing. After a
      // left-to-right run it ends the run's own piece (its glyphs keep their place);
      // a right-to-left piece would move its glyphs by it, so it stands apart.
      const next = runs[part + 1]
      const blankAfter = next ? next.x - (run.x + run.width) > BLANK_GAP * font.size : index < lines.length - 1
      const blankInside = blankAfter && run.direction === 'ltr'
      const piece = (
        <div key={`${index}:${part}`} className="element-text-line" dir={run.direction} style={{ left: run.x, top: line.y, height: layout.lineHeight }}>
          {blankInside ? `${run.text} ` : run.text}
        </div>
      )
      if (!blankAfter || blankInside) return [piece]
      return [
        piece,
        <div key={`${index}:${part}:blank`} className="element-text-line" style={{ left: run.x + run.width, top: line.y, height: layout.lineHeight }}>
          {' '}
        </div>,
      ]
    })
  })
})

interface TextLinesProps extends Region {
  text: string
  font: FontStyle
  width: number
  height: number
  fontsVersion: number
}

/** A gap between two runs of a line wider than this share of the font size was blanks. */
const BLANK_GAP = 0.1

/**
 * What shows of a text's box is rounded out to whole steps of this many units,
 * so that a text moving while it plays draws its runs again only now and then.
 */
const SHOWN_STEP = 256

/** The region of a text's box whose runs the stage draws: a glyph may reach about an em past its advance. */
function textRegion(shown: Region, fontSize: number): Region {
  const grown = growRegion(shown, fontSize)
  const out = (value: number, round: (x: number) => number) => round(value / SHOWN_STEP) * SHOWN_STEP
  return { left: out(grown.left, Math.floor), top: out(grown.top, Math.floor), right: out(grown.right, Math.ceil), bottom: out(grown.bottom, Math.ceil) }
}

export function StageTextElement(props: StageElementProps) {
  const element = props.node.element as TextElement
  const font = element.font
  const { reveal, width, height } = props.node.transform
  const fontsVersion = useSyncExternalStore(subscribeFontChanges, fontChangeCount, fontChangeCount)
  const style: CSSProperties = {
    fontFamily: fontFamilyCss(font?.family ?? ''),
    fontSize: `${font?.size}px`,
    fontWeight: font?.weight,
    color: colorFor(props, 'textColor', font?.color) ?? undefined,
  }
  if (reveal < 1) style.clipPath = `inset(0 ${(1 - reveal) * 100}% 0 0)`
  return (
    <ElementBox props={props} style={outerStyle(props)}>
      <div className="element-text" style={style}>
        {font && <TextLines text={element.text} font={font} width={Math.max(width, 0)} height={Math.max(height, 0)} fontsVersion={fontsVersion} {...textRegion(props.shown ?? EVERYWHERE, font.size)} />}
      </div>
    </ElementBox>
  )
}

export function StageShapeElement(props: StageElementProps) {
  const element = props.node.element as ShapeElement
  const corner = shapeCornerRadius(element)
  const radius = corner === 'ellipse' ? '50%' : `${corner}px`
  const style: CSSProperties = {
    background: colorFor(props, 'fill', element.fill) ?? undefined,
    borderRadius: radius,
    ...strokeToStyle(colorFor(props, 'stroke', element.stroke), element.strokeWidth, element.strokeAlignment),
  }
  return (
    <ElementBox props={props} style={outerStyle(props)}>
      <div className="element-shape" style={style} />
    </ElementBox>
  )
}

export function StageEllipseElement(props: StageElementProps) {
  const element = props.node.element as EllipseElement
  const style: CSSProperties = {
    borderRadius: '50%',
    background: colorFor(props, 'fill', element.fill) ?? undefined,
    ...strokeToStyle(colorFor(props, 'stroke', element.stroke), element.strokeWidth, element.strokeAlignment),
  }
  return (
    <ElementBox props={props} style={outerStyle(props)}>
      <div className="element-ellipse" style={style} />
    </ElementBox>
  )
}

// A line's box is often 0 high (new lines are made so), and an SVG of no height
// draws nothing: the drawing is at least 1 px high and places the line by the box's
// own height.
const LINE_DRAWING_STYLE: CSSProperties = { overflow: 'visible', minHeight: 1, minWidth: 1 }

function LineDrawing({ element, height, color, marker }: { element: LineElement | ArrowElement; height: number; color: string | null; marker?: ReactNode }) {
  const markerId = marker ? `arrow-head-${element.id}` : undefined
  const y = Math.max(height, 0) / 2
  return (
    <svg className="element-drawing" style={LINE_DRAWING_STYLE}>
      {marker && <defs>{marker}</defs>}
      <line
        x1="0"
        y1={y}
        x2="100%"
        y2={y}
        stroke={color ?? undefined}
        strokeWidth={element.strokeWidth}
        strokeLinecap={(element as LineElement).strokeCap as 'round' | 'butt' | 'square' | undefined}
        markerEnd={markerId ? `url(#${markerId})` : undefined}
      />
    </svg>
  )
}

export function StageLineElement(props: StageElementProps) {
  const element = props.node.element as LineElement
  return (
    <ElementBox props={props} style={outerStyle(props)}>
      <LineDrawing element={element} height={props.node.transform.height} color={colorFor(props, 'stroke', element.stroke)} />
    </ElementBox>
  )
}

export function StageArrowElement(props: StageElementProps) {
  const element = props.node.element as ArrowElement
  const color = colorFor(props, 'stroke', element.stroke)
  const head = arrowHead(element.headSize, element.headStyle)
  let marker: ReactNode = null
  if (head) {
    // Marker units are the line's stroke width, so the head measures headSize x strokeWidth.
    marker = (
      <marker id={`arrow-head-${element.id}`} markerWidth={head.size} markerHeight={head.size} refX={head.refX} refY={head.refY} orient="auto">
        <polygon
          points={head.points.map(([x, y]) => `${x},${y}`).join(' ')}
          fill={head.filled ? (color ?? 'none') : 'none'}
          stroke={head.outlined ? (color ?? 'none') : 'none'}
          strokeWidth={head.outlineWidth}
        />
      </marker>
    )
  }
  return (
    <ElementBox props={props} style={outerStyle(props)}>
      <LineDrawing element={element} height={props.node.transform.height} color={color} marker={marker} />
    </ElementBox>
  )
}

export function StagePolygonElement(props: StageElementProps) {
  const element = props.node.element as PolygonElement
  return (
    <ElementBox props={props} style={outerStyle(props)}>
      <svg className="element-drawing" viewBox={`0 0 ${POLYGON_SPACE} ${POLYGON_SPACE}`} preserveAspectRatio="none">
        <polygon
          points={polygonInSpace(element.sides, element.innerRadius)
            .map(([x, y]) => `${x},${y}`)
            .join(' ')}
          fill={colorFor(props, 'fill', element.fill) ?? 'none'}
          stroke={colorFor(props, 'stroke', element.stroke) ?? 'none'}
          strokeWidth={element.strokeWidth}
        />
      </svg>
    </ElementBox>
  )
}

export function StagePathElement(props: StageElementProps) {
  const element = props.node.element as PathElement
  return (
    <ElementBox props={props} style={outerStyle(props)}>
      <svg className="element-drawing" style={{ overflow: 'visible' }}>
        <path
          d={element.d}
          fill={colorFor(props, 'fill', element.fill) ?? 'none'}
          stroke={colorFor(props, 'stroke', element.stroke) ?? 'none'}
          strokeWidth={element.strokeWidth}
          fillRule={element.fillRule}
        />
      </svg>
    </ElementBox>
  )
}

export function StageFrameElement(props: StageElementProps) {
  const element = props.node.element as FrameElement
  const extra: CSSProperties = {
    backgroundColor: colorFor(props, 'fill', element.background?.color) ?? undefined,
    overflow: element.layout?.clip ? 'hidden' : 'visible',
  }
  return (
    <ElementBox props={props} style={outerStyle(props, extra)}>
      {props.renderChildren?.(props.node.children)}
    </ElementBox>
  )
}

export function StageGroupElement(props: StageElementProps) {
  // A selected group shows its outline only: it is moved as a whole, never resized here.
  return (
    <ElementBox
      props={props}
      style={outerStyle(props, { overflow: 'visible', cursor: 'move' })}
      overlay={props.isSelected ? <div className="selection-outline" /> : null}
    >
      {props.renderChildren?.(props.node.children)}
    </ElementBox>
  )
}

/** An element type without a renderer: a grey dashed box that can still be selected and moved. */
export function StageUnknownElement(props: StageElementProps) {
  const style: CSSProperties = {
    ...transformToBoxStyle(props.node.transform),
    ...props.style,
    background: 'rgba(128, 128, 128, 0.2)',
    border: '1px dashed rgba(128, 128, 128, 0.5)',
  }
  return <ElementBox props={props} style={style} />
}
