import { useMemo, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type Ref } from 'react'
import type { Animation, Element, Marker } from '../../model/types'
import { getAnimationColor, getAnimationLabel, getAnimationSpan } from './animationBars'
import {
  buildSnapPoints,
  getGridIntervalMs,
  nearestGridSnapPoint,
  snapThresholdMs,
  snapWithPriority,
  type SnapPoint,
} from './snapping'
import { PlayheadHead, PlayheadLine, markerLineStyle } from './Playhead'
import { sceneToGlobalTime } from './timeModel'
import { clamp } from './timelineFormat'
import {
  animationDragKeyframes,
  elementDragReport,
  primaryButtonUp,
  toHundred,
  travelMs,
  type BarDragKind,
} from './timelineDrag'
import type { SnapIndicator, TimelineProps } from './timelineTypes'

const DEFAULT_MARKER_COLOR = '#FBBF24'

// A marker on the scene bar is drawn faint and full under the pointer. The
// faintness is in its colours (through --marker-mix), not an opacity: a layer of
// its own for each of hundreds of markers made every paint of the timeline
// slower. The line leaves the chip's height to the chip, as one faint layer would.
const markerColor = (color: string) => ({ '--marker': color || DEFAULT_MARKER_COLOR }) as CSSProperties
const MARKER_FILL = 'color-mix(in srgb, var(--marker) var(--marker-mix), transparent)'
const MARKER_LINE = `linear-gradient(transparent 8px, ${MARKER_FILL} 8px)`
const MARKER_CHIP: CSSProperties = { background: MARKER_FILL, borderColor: 'rgb(255 255 255 / calc(var(--marker-mix) / 2))' }

export interface SceneTimelineViewProps {
  props: TimelineProps
  zoom: number
  scrollOffset: number
  sceneDuration: number
  sceneWindowSpan: number
  selectedAnimationId: string | null
  selectAnimation: (id: string | null) => void
  snapIndicator: SnapIndicator | null
  setSnapIndicator: (indicator: SnapIndicator | null) => void
  contentRef: Ref<HTMLDivElement>
}

/** What a press remembers; travel is converted at the span and track width of the press. */
interface PressScale {
  pointerId: number
  pointerX: number
  trackWidthPx: number
  spanMs: number
}

interface ElementDrag extends PressScale {
  kind: BarDragKind
  element: Element
  startMs: number
  durationMs: number
}

interface AnimationDrag extends PressScale {
  kind: BarDragKind
  animation: Animation
  moved: boolean
}

interface LoopDrag extends PressScale {
  edge: 'start' | 'end'
  timeMs: number
}

const seconds2 = (ms: number) => (ms / 1000).toFixed(2)

function snapLabel(point: SnapPoint): string {
  switch (point.type) {
    case 'playhead':
      return '⏵ Playhead'
    case 'scene-start':
      return '▸ Scene start'
    case 'scene-end':
      return '◂ Scene end'
    case 'grid':
      return `⫶ ${(point.timeMs / 1000).toFixed(1)}s`
    default:
      return point.label ?? 'Snap'
  }
}

function capture(event: ReactPointerEvent<HTMLElement>) {
  event.currentTarget.setPointerCapture?.(event.pointerId)
}

function release(event: ReactPointerEvent<HTMLElement>) {
  if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId)
}

const NO_ANIMATIONS: Animation[] = []

/** Marks closer than this share of the bar (in per cent) are drawn as one. */
const KEYFRAME_MARK_STEP_PERCENT = 0.25

/** Share of the bar (in per cent) outside the window where a mark or a marker's chip still shows at its edge. */
const EDGE_PERCENT = 1

/**
 * Where the keyframe marks stand, in per cent of the bar: one mark for all the
 * keyframes that fall on the same spot, and none outside the visible window.
 * The marks take no action of their own, so an element with thousands of
 * keyframes draws at most a few hundred marks, which look the same.
 */
export function keyframeMarkPercents(animations: readonly Animation[], percentOf: (timeMs: number) => number): number[] {
  const spots = new Set<number>()
  for (const animation of animations) {
    for (const keyframe of animation.keyframes) {
      const percent = percentOf(keyframe.timeMs)
      // The 8 px mark of a keyframe just outside the window still shows at its edge.
      if (!(percent >= -EDGE_PERCENT && percent <= 100 + EDGE_PERCENT)) continue
      spots.add(Math.round(percent / KEYFRAME_MARK_STEP_PERCENT) * KEYFRAME_MARK_STEP_PERCENT)
    }
  }
  return [...spots]
}

/**
 * The markers the scene's scrub bar shows: those of the scene inside the
 * visible window, or just outside it where their chip still shows at its edge.
 * The bar clips the rest, and each would still be laid out and painted on every
 * change of the timeline: a thousand of them cost a drag's every move.
 */
export function sceneMarkersInView<M extends Marker>(markers: readonly M[], sceneGlobalStartMs: number, sceneDurationMs: number, scrollOffsetMs: number, spanMs: number): M[] {
  if (!(sceneDurationMs > 0)) return []
  const edgeMs = (spanMs * EDGE_PERCENT) / 100
  const from = Math.max(sceneGlobalStartMs, sceneGlobalStartMs + scrollOffsetMs - edgeMs)
  const to = Math.min(sceneGlobalStartMs + sceneDurationMs, sceneGlobalStartMs + scrollOffsetMs + spanMs + edgeMs)
  return markers.filter((marker) => marker.globalTimeMs >= from && marker.globalTimeMs <= to)
}

/** The active scene on its own, zoomable: scrub bar, the active element's window and its animations. */
export function SceneTimelineView({
  props,
  zoom,
  scrollOffset,
  sceneDuration,
  sceneWindowSpan: span,
  selectedAnimationId,
  selectAnimation,
  snapIndicator,
  setSnapIndicator,
  contentRef,
}: SceneTimelineViewProps) {
  const { activeScene, activeElement, currentTimeMs, loopRegion, isLooping, onSetLoopRegion, onUpdateAnimation } = props
  const scenes = props.scenes
  const markers = props.markers ?? []
  const isSnapping = props.isSnapping ?? true

  const scrubRef = useRef<HTMLDivElement>(null)
  const elementTrackRef = useRef<HTMLDivElement>(null)
  const animationBoxRef = useRef<HTMLDivElement>(null)
  const scrubbing = useRef<{ pointerId: number; pointerX: number; markerTimeMs: number | null } | null>(null)
  const elementDrag = useRef<ElementDrag | null>(null)
  const animationDrag = useRef<AnimationDrag | null>(null)
  const lastAnimationDragMoved = useRef(false)
  const loopDrag = useRef<LoopDrag | null>(null)
  const [draggedLoopEdge, setDraggedLoopEdge] = useState<'start' | 'end' | null>(null)
  const [grabbedAnimationId, setGrabbedAnimationId] = useState<string | null>(null)
  const [elementGrabbed, setElementGrabbed] = useState(false)

  const pos = (timeMs: number) => (span > 0 ? ((timeMs - scrollOffset) / span) * 100 : 0)
  const len = (ms: number) => (span > 0 ? (ms / span) * 100 : 0)
  const playheadPercent = span > 0 ? clamp(pos(currentTimeMs), 0, 100) : 0

  const widthOf = (element: HTMLElement | null) => element?.getBoundingClientRect().width ?? 0

  /** Snaps a scene time against the scene's points and grid; keeps the indicator in step. */
  const snap = (timeMs: number, trackWidthPx: number, sceneEndMs: number, excludeId: string | null, shift: boolean): number => {
    if (!isSnapping || shift) {
      setSnapIndicator(null)
      return timeMs
    }
    if (trackWidthPx <= 0) return timeMs
    const threshold = snapThresholdMs(trackWidthPx, span > 0 ? span : sceneEndMs)
    const points = activeScene ? buildSnapPoints(activeScene.elements, excludeId, currentTimeMs, sceneEndMs) : []
    const grid = nearestGridSnapPoint(timeMs, sceneEndMs, getGridIntervalMs(zoom))
    if (grid) points.push(grid)
    const result = snapWithPriority(timeMs, points, threshold)
    if (result.didSnap && result.snapTarget) {
      setSnapIndicator({ timeMs: result.snappedTimeMs, point: result.snapTarget })
      return result.snappedTimeMs
    }
    setSnapIndicator(null)
    return timeMs
  }

  // ---- scrub bar
  const scrubTo = (clientX: number) => {
    const bar = scrubRef.current
    if (!bar) return
    const rect = bar.getBoundingClientRect()
    if (rect.width <= 0) return
    props.onScrub(scrollOffset + clamp((clientX - rect.left) / rect.width, 0, 1) * span)
  }
  const onScrubDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (sceneDuration <= 0 || event.button !== 0) return
    const line = (event.target as HTMLElement).closest<HTMLElement>('[data-marker-time]')
    scrubbing.current = {
      pointerId: event.pointerId,
      pointerX: event.clientX,
      markerTimeMs: line ? Number(line.dataset.markerTime) : null,
    }
    capture(event)
    scrubTo(event.clientX)
  }
  const onScrubMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (scrubbing.current?.pointerId === event.pointerId) scrubTo(event.clientX)
  }
  const onScrubUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const press = scrubbing.current
    if (press?.pointerId !== event.pointerId) return
    scrubbing.current = null
    release(event)
    // The capture makes the bar the release's target: a marker's click is a press and release on its line.
    if (press.markerTimeMs !== null && event.type === 'pointerup' && Math.abs(event.clientX - press.pointerX) <= 3) {
      props.onNavigateToMarker?.(press.markerTimeMs)
    }
  }

  // ---- loop edges
  const onLoopDown = (edge: 'start' | 'end') => (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    if (!loopRegion || event.button !== 0) return
    capture(event)
    loopDrag.current = {
      edge,
      pointerId: event.pointerId,
      pointerX: event.clientX,
      trackWidthPx: widthOf(scrubRef.current),
      spanMs: span,
      timeMs: edge === 'start' ? loopRegion.startMs : loopRegion.endMs,
    }
    setDraggedLoopEdge(edge)
  }
  const onLoopMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    const drag = loopDrag.current
    if (!drag || drag.pointerId !== event.pointerId || !loopRegion || !onSetLoopRegion) return
    if (primaryButtonUp(event)) return onLoopUp(event)
    const v = toHundred(Math.max(0, Math.round(drag.timeMs + travelMs(event.clientX - drag.pointerX, drag.trackWidthPx, drag.spanMs))))
    if (drag.edge === 'start') onSetLoopRegion({ ...loopRegion, startMs: Math.max(0, Math.min(v, loopRegion.endMs - 100)) })
    else onSetLoopRegion({ ...loopRegion, endMs: Math.min(sceneDuration, Math.max(v, loopRegion.startMs + 100)) })
  }
  const onLoopUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    if (loopDrag.current?.pointerId !== event.pointerId) return
    loopDrag.current = null
    setDraggedLoopEdge(null)
    release(event)
  }

  // ---- element bar
  const onElementDown = (kind: BarDragKind) => (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    if (!activeElement || sceneDuration <= 0 || event.button !== 0) return
    capture(event)
    elementDrag.current = {
      kind,
      element: activeElement,
      startMs: activeElement.timing.startMs,
      durationMs: activeElement.timing.durationMs,
      pointerId: event.pointerId,
      pointerX: event.clientX,
      trackWidthPx: widthOf(elementTrackRef.current),
      spanMs: span,
    }
    setElementGrabbed(true)
  }
  const onElementMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    const drag = elementDrag.current
    if (!drag || drag.pointerId !== event.pointerId) return
    if (primaryButtonUp(event)) return onElementUp(event)
    const delta = travelMs(event.clientX - drag.pointerX, drag.trackWidthPx, drag.spanMs)
    const report = elementDragReport(drag, delta, sceneDuration, (t, sceneEnd) =>
      snap(t, drag.trackWidthPx, sceneEnd, drag.element.id, event.shiftKey),
    )
    if (report.sceneDurationMs !== null && props.onUpdateSceneDuration && activeScene) {
      props.onUpdateSceneDuration(activeScene.id, report.sceneDurationMs)
    }
    props.onUpdateElementTiming(drag.element, { ...drag.element.timing, ...report.timing })
  }
  const onElementUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    if (elementDrag.current?.pointerId !== event.pointerId) return
    elementDrag.current = null
    setElementGrabbed(false)
    setSnapIndicator(null)
    release(event)
  }

  // ---- animation bars
  const onAnimationDown = (animation: Animation, kind: BarDragKind) => (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    if (!activeElement || sceneDuration <= 0 || !onUpdateAnimation || event.button !== 0) return
    capture(event)
    animationDrag.current = {
      kind,
      animation,
      moved: false,
      pointerId: event.pointerId,
      pointerX: event.clientX,
      trackWidthPx: widthOf(animationBoxRef.current),
      spanMs: span,
    }
    setGrabbedAnimationId(animation.id)
  }
  const onAnimationMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    const drag = animationDrag.current
    if (!drag || drag.pointerId !== event.pointerId || !activeElement || !onUpdateAnimation) return
    if (primaryButtonUp(event)) return onAnimationUp(event)
    const dx = event.clientX - drag.pointerX
    if (Math.abs(dx) > 2) drag.moved = true
    const elementStart = activeElement.timing.startMs
    const keyframes = animationDragKeyframes(drag.animation.keyframes, drag.kind, travelMs(dx, drag.trackWidthPx, drag.spanMs), (t) =>
      !isSnapping || event.shiftKey
        ? (setSnapIndicator(null), t)
        : snap(elementStart + t, drag.trackWidthPx, sceneDuration, activeElement.id, false) - elementStart,
    )
    if (keyframes) onUpdateAnimation(drag.animation.id, { keyframes })
  }
  const onAnimationUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    const drag = animationDrag.current
    if (!drag || drag.pointerId !== event.pointerId) return
    lastAnimationDragMoved.current = drag.moved
    animationDrag.current = null
    setGrabbedAnimationId(null)
    setSnapIndicator(null)
    release(event)
  }
  const onAnimationClick = (animation: Animation) => (event: ReactMouseEvent) => {
    event.stopPropagation()
    if (lastAnimationDragMoved.current) selectAnimation(animation.id)
    else selectAnimation(selectedAnimationId === animation.id ? null : animation.id)
    lastAnimationDragMoved.current = false
  }

  const sceneIndex = activeScene ? scenes.findIndex((scene) => scene.id === activeScene.id) : -1
  const sceneGlobalStart = sceneIndex > 0 ? sceneToGlobalTime(scenes, sceneIndex, 0) : 0
  const visibleMarkers = activeScene && span > 0 ? sceneMarkersInView(markers, sceneGlobalStart, sceneDuration, scrollOffset, span) : []
  const showLoop = loopRegion && span > 0 && onSetLoopRegion
  const animations = activeElement?.animations ?? NO_ANIMATIONS
  const elementStart = activeElement?.timing.startMs ?? 0
  // Worked out again only when the keyframes or the window change, not on every playback frame.
  const keyframeMarks = useMemo(
    () => keyframeMarkPercents(animations, (timeMs) => (span > 0 ? ((elementStart + timeMs - scrollOffset) / span) * 100 : 0)),
    [animations, elementStart, scrollOffset, span],
  )

  return (
    <div ref={contentRef} className="scrollbar-thin flex min-h-0 min-w-0 flex-1 flex-col gap-3 overflow-y-auto p-4" data-testid="scene-view">
      <div className="sticky top-0 z-10 -mt-4 bg-panel pt-4">
        <div
          ref={scrubRef}
          data-testid="scrub-bar"
          className="relative h-10 cursor-pointer overflow-hidden rounded-xl border border-panel-border bg-surface-2"
          onPointerDown={onScrubDown}
          onPointerMove={onScrubMove}
          onPointerUp={onScrubUp}
          onPointerCancel={onScrubUp}
        >
          {Array.from({ length: 9 }, (_, i) => (
            <div key={i} className="pointer-events-none absolute inset-y-0 w-px bg-panel-border/30" style={{ left: `${(i + 1) * 10}%` }} />
          ))}
          {activeElement && (
            <div
              className="pointer-events-none absolute top-1 bottom-1 rounded-lg border border-accent/50 bg-accent/30"
              style={{ left: `${pos(activeElement.timing.startMs)}%`, width: `${len(activeElement.timing.durationMs)}%` }}
            />
          )}
          {showLoop && (
            <div
              data-testid="loop-band"
              className={`pointer-events-none absolute inset-y-0 ${
                isLooping ? 'border-y-2 border-yellow-500/50 bg-yellow-500/20' : 'border-y border-yellow-500/30 bg-yellow-500/10'
              }`}
              style={{ left: `${pos(loopRegion.startMs)}%`, width: `${len(loopRegion.endMs - loopRegion.startMs)}%` }}
            >
              {(['start', 'end'] as const).map((edge) => (
                <div
                  key={edge}
                  data-testid={`loop-${edge}`}
                  title={edge === 'start' ? 'Drag to resize loop start' : 'Drag to resize loop end'}
                  className={`pointer-events-auto absolute inset-y-0 z-10 w-2 cursor-ew-resize ${edge === 'start' ? 'left-0' : 'right-0'} ${
                    draggedLoopEdge === edge ? 'bg-yellow-400' : 'bg-yellow-500 hover:bg-yellow-400'
                  }`}
                  onPointerDown={onLoopDown(edge)}
                  onPointerMove={onLoopMove}
                  onPointerUp={onLoopUp}
                  onPointerCancel={onLoopUp}
                />
              ))}
            </div>
          )}
          {keyframeMarks.map((percent) => (
            <div
              key={percent}
              data-testid="keyframe-mark"
              className="pointer-events-none absolute top-1/2 h-2 w-2 -translate-y-1/2 rounded border border-white bg-accent shadow-sm"
              style={{ left: `${percent}%` }}
            />
          ))}
          {visibleMarkers.map((marker) => (
            <div
              key={marker.id}
              data-marker-time={marker.globalTimeMs}
              title={marker.name}
              className="absolute inset-y-0 cursor-pointer [--marker-mix:60%] hover:[--marker-mix:100%]"
              style={{ ...markerLineStyle(pos(marker.globalTimeMs - sceneGlobalStart)), ...markerColor(marker.color), background: MARKER_LINE }}
            >
              <div className="absolute top-0 left-1/2 -ml-1 h-2 w-2 rounded-full border" style={MARKER_CHIP} />
            </div>
          ))}
          <PlayheadLine testId="scene-playhead" percent={playheadPercent} />
        </div>
        {/* The head stands above the bar, outside its clipping. */}
        <PlayheadHead percent={playheadPercent} top="top-3" />
      </div>

      {activeElement && activeScene ? (
        <div className="flex flex-col gap-2">
          <div className="flex items-center justify-between">
            <div className="flex min-w-0 items-center gap-2">
              <span className="max-w-[120px] truncate text-xs font-medium text-text-primary">{activeElement.name}</span>
              <span className="text-[10px] text-panel-muted">
                {animations.length} animation{animations.length === 1 ? '' : 's'}
              </span>
            </div>
            <div className="flex items-center gap-2 text-[10px] text-panel-muted" data-testid="element-times">
              <span>{seconds2(activeElement.timing.startMs)}s</span>
              <span>→</span>
              <span>{seconds2(activeElement.timing.startMs + activeElement.timing.durationMs)}s</span>
              <span className="text-accent">({seconds2(activeElement.timing.durationMs)}s)</span>
            </div>
          </div>

          <div ref={elementTrackRef} data-testid="element-track" className="relative h-6 cursor-pointer overflow-hidden rounded-lg border border-panel-border bg-surface-2">
            <div
              data-testid="element-bar"
              title="Drag to move, edges to resize"
              className={`group/bar absolute top-1 bottom-1 rounded border border-accent/50 bg-accent/30 ${elementGrabbed ? 'cursor-grabbing' : 'cursor-grab'}`}
              style={{
                left: `${pos(activeElement.timing.startMs)}%`,
                width: `max(${len(activeElement.timing.durationMs)}%, 2%, 24px)`,
              }}
              onPointerDown={onElementDown('move')}
              onPointerMove={onElementMove}
              onPointerUp={onElementUp}
              onPointerCancel={onElementUp}
            >
              {(['resize-start', 'resize-end'] as const).map((kind) => (
                <div
                  key={kind}
                  data-testid={`element-${kind}`}
                  title={kind === 'resize-start' ? 'Drag to resize start' : 'Drag to resize end'}
                  className={`absolute inset-y-0 w-2 cursor-ew-resize bg-accent/40 opacity-0 group-hover/bar:opacity-100 hover:bg-accent/60 ${
                    kind === 'resize-start' ? 'left-0' : 'right-0'
                  }`}
                  onPointerDown={onElementDown(kind)}
                  onPointerMove={onElementMove}
                  onPointerUp={onElementUp}
                  onPointerCancel={onElementUp}
                />
              ))}
            </div>
            <div className="pointer-events-none absolute inset-y-0 w-0.5 bg-white/70" style={{ left: `${playheadPercent}%` }} />
          </div>

          <div
            ref={animationBoxRef}
            data-testid="animation-tracks"
            className="relative rounded-lg border border-panel-border bg-surface"
            style={{ height: animations.length === 0 ? 36 : animations.length * 28 + 8 }}
            onClick={() => {
              if (selectedAnimationId) selectAnimation(null)
            }}
          >
            {animations.length === 0 ? (
              <div className="flex h-full items-center justify-center text-xs text-panel-muted">
                No animations. Use the + at the right to add fade, slide, scale, or type.
              </div>
            ) : (
              <div className="absolute inset-0 overflow-x-clip">
                {animations.map((animation, index) => {
                  const animationSpan = getAnimationSpan(animation)
                  const color = getAnimationColor(animation)
                  const label = getAnimationLabel(animation)
                  const selected = animation.id === selectedAnimationId
                  const widthPercent = len(animationSpan.durationMs)
                  return (
                    <div key={animation.id} className="absolute inset-x-0 h-7 border-b border-panel-border/30" style={{ top: 4 + 28 * index }}>
                      <div
                        data-testid="animation-bar"
                        data-animation-id={animation.id}
                        title={`${label}: ${seconds2(animationSpan.startMs)}s - ${seconds2(animationSpan.endMs)}s\nDrag to move, edges to resize`}
                        className={`group/anim absolute top-1 bottom-1 rounded ${selected ? 'opacity-100 ring-2 ring-white ring-offset-1 ring-offset-surface' : 'opacity-80 hover:brightness-110'} ${
                          grabbedAnimationId === animation.id ? 'cursor-grabbing' : 'cursor-grab'
                        }`}
                        style={{
                          left: `${pos(elementStart + animationSpan.startMs)}%`,
                          width: `max(${widthPercent}%, 2%, 40px)`,
                          background: color,
                        }}
                        onPointerDown={onAnimationDown(animation, 'move')}
                        onPointerMove={onAnimationMove}
                        onPointerUp={onAnimationUp}
                        onPointerCancel={onAnimationUp}
                        onClick={onAnimationClick(animation)}
                      >
                        {widthPercent > 8 && (
                          <span className="pointer-events-none absolute inset-0 flex select-none items-center justify-center text-[9px] font-medium text-white">
                            {(animationSpan.durationMs / 1000).toFixed(1)}s
                          </span>
                        )}
                        {(['resize-start', 'resize-end'] as const).map((kind) => (
                          <div
                            key={kind}
                            data-testid={`animation-${kind}`}
                            title={kind === 'resize-start' ? 'Drag to resize start' : 'Drag to resize end'}
                            className={`absolute inset-y-0 z-10 w-2 cursor-ew-resize bg-black/20 opacity-0 group-hover/anim:opacity-100 hover:bg-black/40 ${
                              kind === 'resize-start' ? 'left-0 rounded-l' : 'right-0 rounded-r'
                            }`}
                            onPointerDown={onAnimationDown(animation, kind)}
                            onPointerMove={onAnimationMove}
                            onPointerUp={onAnimationUp}
                            onPointerCancel={onAnimationUp}
                          />
                        ))}
                      </div>
                      <div className="pointer-events-none absolute top-1/2 left-1 z-10 flex -translate-y-1/2 items-center gap-1">
                        <span className="h-2 w-2 rounded-full" style={{ background: color }} />
                        <span className="text-[10px] font-medium text-panel-muted">{label}</span>
                      </div>
                    </div>
                  )
                })}
              </div>
            )}
            <div className="pointer-events-none absolute inset-y-0 z-20 w-0.5 bg-white shadow" style={{ left: `${playheadPercent}%` }} />
            {snapIndicator && span > 0 && (
              <div
                data-testid="snap-indicator"
                className="pointer-events-none absolute inset-y-0 z-30 w-0.5 bg-green-400"
                style={{ left: `${pos(snapIndicator.timeMs)}%` }}
              >
                <span className="absolute -top-5 left-1/2 -translate-x-1/2 whitespace-nowrap rounded bg-green-500 px-1 py-0.5 text-[9px] font-medium text-white shadow-sm">
                  {snapLabel(snapIndicator.point)}
                </span>
              </div>
            )}
          </div>
        </div>
      ) : (
        <div className="flex h-12 items-center justify-center text-sm text-panel-muted">Select an element to view animation tracks</div>
      )}
    </div>
  )
}

