// The strip of marker chips under the global track. A project may hold a
// thousand markers, of which the strip shows a few dozen at a time: each chip's
// width is worked out from its name, so only the chips in view (and a few on
// either side) are drawn, each at its place along the strip's whole width.

import { useEffect, useMemo, useState } from 'react'
import type { Marker } from '../../model/types'
import { subscribeFontChanges } from '../stage/textMeasure'
import { spanStarts, spanWindow } from '../ui/rowWindow'
import { formatPlaybackTime } from './timelineFormat'

export const DEFAULT_MARKER_COLOR = '#FBBF24'

/** The parts of a chip around its texts, in px: border and padding (1 + 8 each side), dot, and the gaps after the dot and the name. */
const CHIP_FRAME = 2 + 16
const CHIP_DOT = 8
const CHIP_GAP_INSIDE = 4
/** Space between two chips, and a chip's height, in px. */
const CHIP_GAP = 4
const CHIP_HEIGHT = 22
/** Chips drawn beyond each edge of the view. */
const OVERSCAN = 8
const DELETE_GLYPH = '×'

type Measure = (text: string) => number

/**
 * Measures texts in the chips' font (the page's family, text-xs), keeping each
 * name's width until a font finishes loading; an estimate where the page has no
 * canvas. The family is read off the page once: reading a style in the middle of
 * drawing would make the page work out every style of the panels just added.
 */
let chipMeasure: { measure: Measure; widths: Map<string, number> } | null = null
let watchingFonts = false

function chipTextMeasure(): Measure {
  if (chipMeasure) return chipMeasure.measure
  if (!watchingFonts) {
    watchingFonts = true
    subscribeFontChanges(() => {
      chipMeasure = null
    })
  }
  const root = typeof document === 'undefined' ? null : document.documentElement
  const rootSize = root ? Number.parseFloat(getComputedStyle(root).fontSize) || 16 : 16
  const size = rootSize * 0.75
  let context: OffscreenCanvasRenderingContext2D | null = null
  try {
    if (root && typeof OffscreenCanvas !== 'undefined') context = new OffscreenCanvas(1, 1).getContext('2d')
  } catch {
    context = null
  }
  const widths = new Map<string, number>()
  let measureText: Measure = (text) => text.length * size * 0.6
  if (context && document.body) {
    const body = getComputedStyle(document.body)
    context.font = `${body.fontStyle} 400 ${size}px ${body.fontFamily}`
    const measuring = context
    measureText = (text) => measuring.measureText(text).width
  }
  const measure: Measure = (text) => {
    let width = widths.get(text)
    if (width === undefined) widths.set(text, (width = measureText(text)))
    return width
  }
  chipMeasure = { measure, widths }
  return measure
}

/** A chip's whole width: its frame, dot, name and, where markers can be deleted, the delete glyph. Rounded up to a whole pixel. */
export function chipWidth(name: string, measure: Measure, deletable: boolean): number {
  const texts = measure(name) + (deletable ? CHIP_GAP_INSIDE + measure(DELETE_GLYPH) : 0)
  return Math.ceil(CHIP_FRAME + CHIP_DOT + CHIP_GAP_INSIDE + texts)
}

export interface MarkerChipsProps {
  markers: readonly Marker[]
  /** Shows "No markers" where there are none. */
  showEmpty: boolean
  onNavigate?: (globalTimeMs: number) => void
  onDelete?: (markerId: string) => void
}

export function MarkerChips({ markers, showEmpty, onNavigate, onDelete }: MarkerChipsProps) {
  const [strip, stripRef] = useState<HTMLDivElement | null>(null)
  const [view, setView] = useState({ left: 0, width: typeof window === 'undefined' ? 0 : window.innerWidth })
  // A font that finishes loading changes every name's width.
  const [fonts, setFonts] = useState(0)
  useEffect(() => subscribeFontChanges(() => setFonts((count) => count + 1)), [])

  const deletable = onDelete !== undefined
  const widths = useMemo(() => {
    void fonts
    const measure = chipTextMeasure()
    return markers.map((marker) => chipWidth(marker.name, measure, deletable))
  }, [markers, deletable, fonts])
  const starts = useMemo(() => spanStarts(widths, CHIP_GAP), [widths])

  // Follows the strip's scrolling and size; a strip not laid out (no width) draws a window's width from its start.
  // Its first size comes with the observer's first report, after the page's layout:
  // measuring as the strip comes would force that layout in the middle of drawing.
  useEffect(() => {
    if (!strip) return
    const measure = () => {
      const next = { left: strip.scrollLeft, width: strip.clientWidth > 0 ? strip.clientWidth : window.innerWidth }
      setView((current) => (current.left === next.left && current.width === next.width ? current : next))
    }
    strip.addEventListener('scroll', measure, { passive: true })
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure)
    observer?.observe(strip)
    return () => {
      strip.removeEventListener('scroll', measure)
      observer?.disconnect()
    }
  }, [strip])

  const range = spanWindow(starts, widths, view.left, view.width, OVERSCAN)
  const last = widths.length - 1
  const stripWidth = last >= 0 ? starts[last] + widths[last] : 0
  const chips = markers.slice(range.first, range.last)

  return (
    <div ref={stripRef} className="no-scrollbar min-w-0 flex-1 overflow-x-auto text-xs" data-testid="marker-chips">
      {markers.length === 0 ? (
        showEmpty && <span className="italic text-panel-muted/50">No markers</span>
      ) : (
        <div className="relative" style={{ width: stripWidth, height: CHIP_HEIGHT }}>
          {chips.map((marker, offset) => {
            const index = range.first + offset
            const color = marker.color || DEFAULT_MARKER_COLOR
            return (
              <button
                key={marker.id}
                type="button"
                data-testid="marker-chip"
                title={`Go to ${formatPlaybackTime(marker.globalTimeMs)}`}
                className="absolute top-0 flex items-center gap-1 whitespace-nowrap rounded-full border px-2 py-0.5 text-xs hover:bg-surface-2"
                style={{ left: starts[index], width: widths[index], height: CHIP_HEIGHT, borderColor: color }}
                onClick={() => onNavigate?.(marker.globalTimeMs)}
              >
                <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: color }} />
                <span className="text-text-primary">{marker.name}</span>
                {onDelete && (
                  <span
                    role="button"
                    aria-label={`Delete marker ${marker.name}`}
                    className="text-panel-muted hover:text-red-400"
                    onClick={(event) => {
                      event.stopPropagation()
                      onDelete(marker.id)
                    }}
                  >
                    {DELETE_GLYPH}
                  </span>
                )}
              </button>
            )
          })}
        </div>
      )}
    </div>
  )
}
