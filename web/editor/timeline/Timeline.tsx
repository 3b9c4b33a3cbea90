import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react'
import {
  ArrowPathIcon,
  ArrowsPointingOutIcon,
  ChevronDownIcon,
  GlobeAltIcon,
  MagnifyingGlassMinusIcon,
  MagnifyingGlassPlusIcon,
} from '@heroicons/react/24/outline'
import { PauseIcon, PlayIcon } from '@heroicons/react/24/solid'
import { IconButton, Tooltip } from '../ui'
import { GlobalTimelineView } from './GlobalTimelineView'
import { SceneTimelineView } from './SceneTimelineView'
import { TimelineAnimationPanel } from './TimelineAnimationPanel'
import {
  PLAYBACK_SPEEDS,
  TIMELINE_MAX_ZOOM,
  TIMELINE_MIN_ZOOM,
  TIMELINE_WHEEL_ZOOM_FACTOR,
  TIMELINE_ZOOM_STEP,
  getTotalDuration,
  sceneToGlobalTime,
} from './timeModel'
import { clamp, formatPlaybackTime } from './timelineFormat'
import type { SnapIndicator, TimelineMode, TimelineProps } from './timelineTypes'
import './timeline.css'

export type { TimelineProps, TimelineMode, LoopRegion } from './timelineTypes'

// The views the header switches between; the layer view needs a selected element.
const VIEW_SWITCHES = [
  { view: 'layer', label: 'Layer' },
  { view: 'global', label: 'Global' },
] as const

// The play button's look in the open panel and in the collapsed pill, written out whole for Tailwind.
const PLAY_BUTTON = {
  panel: { shape: 'h-10 w-10 rounded-xl', idle: 'bg-surface', icon: 'h-5 w-5' },
  pill: { shape: 'h-8 w-8 rounded-full', idle: 'bg-white/10', icon: 'h-4 w-4' },
} as const

/** Play or pause; without an active scene there is nothing to play. */
function PlayButton({ place, isPlaying, disabled, onToggle }: { place: keyof typeof PLAY_BUTTON; isPlaying: boolean; disabled: boolean; onToggle: () => void }) {
  const look = PLAY_BUTTON[place]
  const label = isPlaying ? 'Pause' : 'Play'
  return (
    <Tooltip content={label}>
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        className={`flex ${look.shape} items-center justify-center ${disabled ? `cursor-not-allowed ${look.idle} text-panel-muted` : 'bg-accent text-gray-900'}`}
        onClick={onToggle}
      >
        {isPlaying ? <PauseIcon className={look.icon} /> : <PlayIcon className={look.icon} />}
      </button>
    </Tooltip>
  )
}

/** A switch in the header (Loop, Snap): pressed in its own colour, with its key in the tooltip. */
function HeaderToggle({
  label,
  shortcut,
  pressed,
  pressedClassName,
  onToggle,
}: {
  label: string
  shortcut: string
  pressed: boolean
  pressedClassName: string
  onToggle: () => void
}) {
  const name = label.toLowerCase()
  return (
    <Tooltip content={pressed ? `Disable ${name} (${shortcut})` : `Enable ${name} (${shortcut})`}>
      <button
        type="button"
        aria-pressed={pressed}
        className={`rounded-md border px-2 py-1 text-xs font-medium ${pressed ? pressedClassName : 'border-panel-border bg-surface-2 text-panel-muted'}`}
        onClick={onToggle}
      >
        {label}
      </button>
    </Tooltip>
  )
}

const given = <T,>(value: T | null | undefined): value is T => value !== undefined && value !== null

/** The panel along the bottom of the editor: transport, zoom, and the global or scene view. */
export function Timeline(props: TimelineProps) {
  const {
    scenes,
    activeScene,
    currentTimeMs,
    isPlaying,
    activeElement,
    isCollapsed = false,
    playbackSpeed = 1,
    isLooping = false,
    loopRegion = null,
    isSnapping = true,
  } = props

  const [ownView, setOwnView] = useState<TimelineMode>('global')
  const [ownZoom, setOwnZoom] = useState(TIMELINE_MIN_ZOOM)
  const [scrollOffset, setScrollOffset] = useState(0)
  const [ownAnimationId, setOwnAnimationId] = useState<string | null>(null)
  const [snapIndicator, setSnapIndicator] = useState<SnapIndicator | null>(null)
  const [animationPanelExpanded, setAnimationPanelExpanded] = useState(false)
  const [addMenuOpen, setAddMenuOpen] = useState(false)
  const [markerFormOpen, setMarkerFormOpen] = useState(false)
  const [markerName, setMarkerName] = useState('')

  const view: TimelineMode = given(props.timelineMode) ? props.timelineMode : ownView
  const zoom = given(props.zoomLevel) ? props.zoomLevel : ownZoom
  const selectedAnimationId = given(props.selectedAnimationId) ? props.selectedAnimationId : ownAnimationId

  const { onTimelineModeChange, onZoomChange, onSelectAnimation } = props
  const changeView = useCallback(
    (next: TimelineMode) => (onTimelineModeChange ? onTimelineModeChange(next) : setOwnView(next)),
    [onTimelineModeChange],
  )
  const setZoom = useCallback(
    (next: number) => {
      const limited = clamp(next, TIMELINE_MIN_ZOOM, TIMELINE_MAX_ZOOM)
      if (onZoomChange) onZoomChange(limited)
      else setOwnZoom(limited)
    },
    [onZoomChange],
  )
  const selectAnimation = useCallback(
    (id: string | null) => (onSelectAnimation ? onSelectAnimation(id) : setOwnAnimationId(id)),
    [onSelectAnimation],
  )

  // A newly selected (or newly edited) element shows its own view; no element, the whole project.
  // Only a change of the element decides here, not a new callback from the parent.
  const changeViewRef = useRef(changeView)
  changeViewRef.current = changeView
  useEffect(() => {
    changeViewRef.current(activeElement ? 'layer' : 'global')
  }, [activeElement])

  useEffect(() => {
    if (!selectedAnimationId) return
    setAnimationPanelExpanded(true)
    setAddMenuOpen(false)
  }, [selectedAnimationId])

  const setPanelExpanded = (expanded: boolean) => {
    setAnimationPanelExpanded(expanded)
    setAddMenuOpen(false)
  }

  const activeIndex = activeScene ? scenes.findIndex((scene) => scene.id === activeScene.id) : -1
  const sceneDuration = activeScene?.durationMs ?? 0
  const total = getTotalDuration(scenes)
  const globalPlayhead = sceneToGlobalTime(scenes, Math.max(activeIndex, 0), currentTimeMs)
  const viewTotal = view === 'global' ? total : sceneDuration
  const visibleSpan = viewTotal > 0 ? (viewTotal * 100) / zoom : 0
  const sceneWindowSpan = sceneDuration > 0 ? (sceneDuration * 100) / zoom : 0
  const maxOffset = Math.max(0, viewTotal - visibleSpan)
  // Zooming out, switching the view or choosing a shorter scene shrinks the room to
  // scroll: the offset is drawn limited at once and stored limited after the render.
  const offset = Math.min(scrollOffset, maxOffset)

  useEffect(() => {
    if (zoom <= TIMELINE_MIN_ZOOM) setScrollOffset(0)
    else if (scrollOffset > maxOffset) setScrollOffset(maxOffset)
  }, [zoom, scrollOffset, maxOffset])

  // Follow the playhead while playing: recentre it once it leaves the visible window.
  const playhead = view === 'global' ? globalPlayhead : currentTimeMs
  useEffect(() => {
    if (!isPlaying || zoom <= TIMELINE_MIN_ZOOM) return
    if (playhead < offset || playhead > offset + visibleSpan) {
      setScrollOffset(clamp(playhead - visibleSpan / 2, 0, maxOffset))
    }
  }, [isPlaying, zoom, playhead, offset, visibleSpan, maxOffset])

  // The wheel handler reads the latest values through a ref; it is registered
  // natively so that it may cancel the web view's own scrolling.
  const wheelState = useRef({ zoom, viewTotal, visibleSpan, maxOffset, setZoom })
  wheelState.current = { zoom, viewTotal, visibleSpan, maxOffset, setZoom }
  const wheelTarget = useRef<HTMLDivElement | null>(null)
  const onWheel = useCallback((event: WheelEvent) => {
    const current = wheelState.current
    if (event.altKey || event.metaKey) {
      event.preventDefault()
      current.setZoom(current.zoom + ((-event.deltaY * TIMELINE_WHEEL_ZOOM_FACTOR) * current.zoom) / 100)
    } else if (current.zoom > TIMELINE_MIN_ZOOM) {
      event.preventDefault()
      setScrollOffset((stored) => clamp(Math.min(stored, current.maxOffset) + (event.deltaY * current.viewTotal) / 1000, 0, current.maxOffset))
    }
  }, [])
  const contentRef = useCallback(
    (node: HTMLDivElement | null) => {
      wheelTarget.current?.removeEventListener('wheel', onWheel)
      wheelTarget.current = node
      node?.addEventListener('wheel', onWheel, { passive: false })
    },
    [onWheel],
  )

  if (isCollapsed) {
    return (
      <CollapsedPill
        props={props}
        view={view}
        changeView={changeView}
        playhead={playhead}
        viewTotal={viewTotal}
        total={total}
        sceneDuration={sceneDuration}
      />
    )
  }

  return (
    <div
      data-testid="timeline"
      data-view={view}
      className="fixed inset-x-0 bottom-0 z-50 flex h-60 flex-col border-t border-panel-border bg-panel"
    >
      <div className="flex h-12 shrink-0 items-center justify-between border-b border-panel-border/50 px-4">
        <div className="flex items-center gap-4">
          <IconButton size="sm" label="Collapse timeline" icon={<ChevronDownIcon className="h-4 w-4" />} onClick={props.onToggleCollapse} />
          <div className="flex rounded-lg bg-surface-2 p-0.5 text-xs font-medium">
            {VIEW_SWITCHES.filter((item) => item.view === 'global' || activeElement).map((item) => (
              <button
                key={item.view}
                type="button"
                className={`rounded-md px-2 py-1 ${view === item.view ? 'bg-accent text-gray-900' : 'text-panel-muted hover:text-text-primary'}`}
                onClick={() => changeView(item.view)}
              >
                {item.label}
              </button>
            ))}
          </div>
          <PlayButton place="panel" isPlaying={isPlaying} disabled={!activeScene} onToggle={props.onTogglePlay} />
          <div className="flex gap-2 font-mono text-sm" data-testid="time-readout">
            <span className="text-text-primary">{formatPlaybackTime(view === 'global' ? globalPlayhead : currentTimeMs)}</span>
            <span className="text-panel-muted">/</span>
            <span className="text-panel-muted">{formatPlaybackTime(view === 'global' ? total : sceneDuration)}</span>
          </div>
          {props.onPlaybackSpeedChange && (
            <Tooltip content="Playback speed (preview only)">
              <select
                aria-label="Playback speed"
                value={playbackSpeed}
                className="rounded border border-panel-border bg-surface-2 px-1 py-0.5 text-xs text-text-primary"
                onChange={(event) => props.onPlaybackSpeedChange?.(Number(event.target.value))}
              >
                {PLAYBACK_SPEEDS.map((speed) => (
                  <option key={speed} value={speed}>
                    {speed}x
                  </option>
                ))}
              </select>
            </Tooltip>
          )}
          {props.onToggleLoop && (
            <HeaderToggle
              label="Loop"
              shortcut="L"
              pressed={isLooping}
              pressedClassName="border-yellow-500 bg-yellow-500 text-gray-900"
              onToggle={props.onToggleLoop}
            />
          )}
          {props.onSetLoopRegion && sceneDuration > 0 && (
            <Tooltip content={loopRegion ? 'Clear loop region' : 'Set loop region (current scene)'}>
              <button
                type="button"
                className="rounded-md border border-panel-border bg-surface-2 px-2 py-1 text-xs font-medium text-panel-muted"
                onClick={() => props.onSetLoopRegion?.(loopRegion ? null : { startMs: 0, endMs: sceneDuration })}
              >
                {loopRegion ? 'Clear' : 'Set Region'}
              </button>
            </Tooltip>
          )}
          {props.onToggleSnap && (
            <HeaderToggle
              label="Snap"
              shortcut="S"
              pressed={isSnapping}
              pressedClassName="border-blue-500 bg-blue-500 text-white hover:bg-blue-400"
              onToggle={props.onToggleSnap}
            />
          )}
        </div>
        <div className="flex items-center gap-3">
          <div className="flex items-center gap-1">
            <Tooltip content="Zoom out (Cmd -)">
              <button
                type="button"
                aria-label="Zoom out"
                disabled={zoom <= TIMELINE_MIN_ZOOM}
                className="p-1 text-panel-muted disabled:cursor-not-allowed disabled:opacity-30"
                onClick={() => setZoom(zoom - TIMELINE_ZOOM_STEP)}
              >
                <MagnifyingGlassMinusIcon className="h-4 w-4" />
              </button>
            </Tooltip>
            <Tooltip content="Double-click to reset zoom">
              <div className="flex flex-col items-center">
                <input
                  type="range"
                  aria-label="Zoom"
                  min={TIMELINE_MIN_ZOOM}
                  max={TIMELINE_MAX_ZOOM}
                  step={1}
                  value={zoom}
                  className="w-20 accent-[var(--accent)]"
                  onChange={(event) => setZoom(Number(event.target.value))}
                  onDoubleClick={() => {
                    setZoom(TIMELINE_MIN_ZOOM)
                    setScrollOffset(0)
                  }}
                />
                <span className="text-[9px] text-panel-muted" data-testid="zoom-label">
                  {Math.round(zoom)}%
                </span>
              </div>
            </Tooltip>
            <Tooltip content="Zoom in (Cmd +)">
              <button
                type="button"
                aria-label="Zoom in"
                disabled={zoom >= TIMELINE_MAX_ZOOM}
                className="p-1 text-panel-muted disabled:cursor-not-allowed disabled:opacity-30"
                onClick={() => setZoom(zoom + TIMELINE_ZOOM_STEP)}
              >
                <MagnifyingGlassPlusIcon className="h-4 w-4" />
              </button>
            </Tooltip>
          </div>
          {view === 'layer' && activeElement && (
            <div className="flex items-center gap-1 text-sm">
              <span className="text-panel-muted">Element:</span>
              <span className="font-medium text-text-primary">{activeElement.name}</span>
            </div>
          )}
          {view === 'global' && (
            <div className="flex items-center gap-1 text-sm">
              <span className="text-panel-muted">Scenes:</span>
              <span className="font-medium text-text-primary">{scenes.length}</span>
            </div>
          )}
        </div>
      </div>

      {view === 'global' ? (
        <GlobalTimelineView
          props={props}
          total={total}
          globalPlayhead={globalPlayhead}
          markerFormOpen={markerFormOpen}
          setMarkerFormOpen={setMarkerFormOpen}
          markerName={markerName}
          setMarkerName={setMarkerName}
          contentRef={contentRef}
        />
      ) : (
        <div className="flex min-h-0 flex-1">
          <SceneTimelineView
            props={props}
            zoom={zoom}
            scrollOffset={offset}
            sceneDuration={sceneDuration}
            sceneWindowSpan={sceneWindowSpan}
            selectedAnimationId={selectedAnimationId}
            selectAnimation={selectAnimation}
            snapIndicator={snapIndicator}
            setSnapIndicator={setSnapIndicator}
            contentRef={contentRef}
          />
          <TimelineAnimationPanel
            props={props}
            selectedAnimationId={selectedAnimationId}
            selectAnimation={selectAnimation}
            expanded={animationPanelExpanded}
            setExpanded={setPanelExpanded}
            addMenuOpen={addMenuOpen}
            setAddMenuOpen={setAddMenuOpen}
          />
        </div>
      )}
    </div>
  )
}

function CollapsedPill({
  props,
  view,
  changeView,
  playhead,
  viewTotal,
  total,
  sceneDuration,
}: {
  props: TimelineProps
  view: TimelineMode
  changeView: (view: TimelineMode) => void
  playhead: number
  viewTotal: number
  total: number
  sceneDuration: number
}) {
  const scrubbing = useRef<number | null>(null)
  const position = viewTotal > 0 ? clamp((playhead / viewTotal) * 100, 0, 100) : 0

  const scrub = (event: ReactPointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect()
    if (rect.width <= 0) return
    const f = clamp((event.clientX - rect.left) / rect.width, 0, 1)
    if (view === 'global') props.onGlobalScrub?.(f * total)
    else props.onScrub(f * sceneDuration)
  }

  return (
    <div
      data-testid="timeline-pill"
      className="fixed bottom-6 left-1/2 z-40 flex -translate-x-1/2 items-center gap-1.5 rounded-full border border-white/10 bg-panel/60 p-1.5 shadow-2xl backdrop-blur-[24px] transition-transform duration-150 hover:scale-[1.02] active:scale-[0.98]"
    >
      <Tooltip content="Expand timeline">
        <button
          type="button"
          aria-label="Expand timeline"
          className="flex h-7 w-7 items-center justify-center rounded-full text-panel-muted hover:text-text-primary"
          onClick={props.onToggleCollapse}
        >
          <ArrowsPointingOutIcon className="h-4 w-4" />
        </button>
      </Tooltip>
      <Tooltip content={view === 'global' ? 'Global timeline' : 'Scene timeline'}>
        <button
          type="button"
          aria-label={view === 'global' ? 'Global timeline' : 'Scene timeline'}
          className={`flex h-7 w-7 items-center justify-center rounded-full ${view === 'global' ? 'bg-accent text-gray-900' : 'text-panel-muted'}`}
          onClick={() => changeView(view === 'global' ? 'layer' : 'global')}
        >
          <GlobeAltIcon className="h-4 w-4" />
        </button>
      </Tooltip>
      <PlayButton place="pill" isPlaying={props.isPlaying} disabled={!props.activeScene} onToggle={props.onTogglePlay} />
      <div
        data-testid="pill-scrubber"
        className="group/scrub relative h-6 w-[180px] cursor-pointer overflow-hidden rounded-full bg-white/10"
        onPointerDown={(event) => {
          if (event.button !== 0) return
          scrubbing.current = event.pointerId
          event.currentTarget.setPointerCapture?.(event.pointerId)
          scrub(event)
        }}
        onPointerMove={(event) => {
          if (scrubbing.current === event.pointerId) scrub(event)
        }}
        onPointerUp={(event) => {
          if (scrubbing.current !== event.pointerId) return
          scrubbing.current = null
          if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId)
        }}
      >
        <div className="absolute inset-y-0 left-0 bg-accent/40" style={{ width: `${position}%` }} />
        <div
          className="absolute top-1/2 h-2.5 w-2.5 -translate-x-1/2 -translate-y-1/2 rounded-full bg-accent transition-transform group-hover/scrub:scale-125"
          style={{ left: `${position}%` }}
        />
        <span className="pointer-events-none absolute inset-0 flex items-center justify-center font-mono text-[9px] text-white/60">
          {formatPlaybackTime(playhead)} / {formatPlaybackTime(viewTotal)}
        </span>
      </div>
      {props.onToggleLoop && (
        <Tooltip content={props.isLooping ? 'Loop on' : 'Loop off'}>
          <button
            type="button"
            aria-label={props.isLooping ? 'Loop on' : 'Loop off'}
            className={`flex h-7 w-7 items-center justify-center rounded-full ${props.isLooping ? 'bg-yellow-500 text-gray-900' : 'text-panel-muted'}`}
            onClick={props.onToggleLoop}
          >
            <ArrowPathIcon className="h-4 w-4" />
          </button>
        </Tooltip>
      )}
    </div>
  )
}
