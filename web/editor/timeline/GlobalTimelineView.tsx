import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode, type Ref } from 'react'
import { createPortal } from 'react-dom'
import { XMarkIcon } from '@heroicons/react/24/outline'
import type { AudioTrack, Marker, Scene } from '../../model/types'
import { Tooltip, useEscapeLayer } from '../ui'
import { useRowWindow } from '../ui/useRowWindow'
import { AudioTrackRow } from './AudioTrackRow'
import { DEFAULT_MARKER_COLOR, MarkerChips } from './MarkerChips'
import { PlayheadHead, PlayheadLine, markerLineStyle } from './Playhead'
import { SCENE_RESIZE_HANDLE_WIDTH, globalToSceneTime, sceneToGlobalTime } from './timeModel'
import { clamp, formatPlaybackTime, formatSceneDuration } from './timelineFormat'
import { draggedSceneDuration, primaryButtonUp, travelMs } from './timelineDrag'
import { assetValue, type TimelineProps } from './timelineTypes'

/** How long a marker's label stays after the pointer leaves its line or label. */
const MARKER_LABEL_GRACE_MS = 400

export interface GlobalTimelineViewProps {
  props: TimelineProps
  total: number
  globalPlayhead: number
  markerFormOpen: boolean
  setMarkerFormOpen: (open: boolean) => void
  markerName: string
  setMarkerName: (name: string) => void
  contentRef: Ref<HTMLDivElement>
}

interface SceneDrag {
  sceneId: string
  pointerId: number
  pointerX: number
  durationMs: number
  /** Track width and document total at the press: the scale of the whole drag. */
  trackWidthPx: number
  totalMs: number
}

/** An audio row's height and the space between two rows, in px. */
const AUDIO_ROW_HEIGHT = 40
const AUDIO_ROW_GAP = 4

/**
 * The audio rows, as many as a project holds: only those the view's scrolling
 * body shows are drawn, each at its place in the list's whole height.
 */
function AudioTrackList({ tracks, renderRow }: { tracks: readonly AudioTrack[]; renderRow: (track: AudioTrack) => ReactNode }) {
  const { listRef, rows, listStyle, rowStyle } = useRowWindow({ count: tracks.length, rowHeight: AUDIO_ROW_HEIGHT, gap: AUDIO_ROW_GAP })
  return (
    <div ref={listRef} style={listStyle} data-audio-track-count={tracks.length}>
      {rows.map((index) => (
        <div key={tracks[index].id} style={rowStyle(index)}>
          {renderRow(tracks[index])}
        </div>
      ))}
    </div>
  )
}

const percent = (timeMs: number, total: number) => (total > 0 ? (timeMs / total) * 100 : 0)

/** The whole project on one track: scenes, transitions, markers, loop band, playhead; markers and audio rows below. */
export function GlobalTimelineView({
  props,
  total,
  globalPlayhead,
  markerFormOpen,
  setMarkerFormOpen,
  markerName,
  setMarkerName,
  contentRef,
}: GlobalTimelineViewProps) {
  const { scenes, activeScene, currentTimeMs, loopRegion, onUpdateSceneDuration, onDeleteMarker, onAddMarker } = props
  const markers = props.markers ?? []
  const audioTracks = props.audioTracks ?? []
  const trackRef = useRef<HTMLDivElement>(null)
  const scrubbing = useRef<{ pointerId: number; pointerX: number; marker: Marker | null } | null>(null)
  const [hoveredMarkerId, setHoveredMarkerId] = useState<string | null>(null)
  // The label stands 24 px above the 2 px line: leaving the line keeps it for a
  // moment, so that the pointer can travel up to its "×".
  const hideMarkerLabel = useRef<ReturnType<typeof setTimeout> | null>(null)
  const showMarkerLabel = (markerId: string) => {
    if (hideMarkerLabel.current !== null) clearTimeout(hideMarkerLabel.current)
    hideMarkerLabel.current = null
    setHoveredMarkerId(markerId)
  }
  const leaveMarkerLabel = (markerId: string) => {
    if (hideMarkerLabel.current !== null) clearTimeout(hideMarkerLabel.current)
    hideMarkerLabel.current = setTimeout(() => {
      hideMarkerLabel.current = null
      setHoveredMarkerId((id) => (id === markerId ? null : id))
    }, MARKER_LABEL_GRACE_MS)
  }
  useEffect(() => () => {
    if (hideMarkerLabel.current !== null) clearTimeout(hideMarkerLabel.current)
  }, [])
  const [sceneDrag, setSceneDrag] = useState<SceneDrag | null>(null)
  const activeIndex = activeScene ? scenes.findIndex((scene) => scene.id === activeScene.id) : -1
  const playheadPercent = clamp(percent(globalPlayhead, total), 0, 100)

  const scrubTo = (clientX: number) => {
    const track = trackRef.current
    if (!track || total <= 0) return
    const rect = track.getBoundingClientRect()
    if (rect.width <= 0) return
    const t = clamp((clientX - rect.left) / rect.width, 0, 1) * total
    if (props.onGlobalScrub) {
      props.onGlobalScrub(t)
      return
    }
    const { sceneIndex, localTimeMs } = globalToSceneTime(scenes, t)
    const scene = scenes[sceneIndex]
    if (scene && scene.id !== activeScene?.id && props.onSelectScene) props.onSelectScene(scene.id)
    props.onScrub(localTimeMs)
  }

  const onTrackDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (total <= 0 || event.button !== 0) return
    // The capture below makes the track the target of the release, so a marker's
    // click is recognised here: a press and release on its line without travel.
    const line = (event.target as HTMLElement).closest<HTMLElement>('[data-marker-id]')
    const marker = line ? (markers.find((item) => item.id === line.dataset.markerId) ?? null) : null
    scrubbing.current = { pointerId: event.pointerId, pointerX: event.clientX, marker }
    event.currentTarget.setPointerCapture?.(event.pointerId)
    scrubTo(event.clientX)
  }
  const onTrackMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (scrubbing.current?.pointerId === event.pointerId) scrubTo(event.clientX)
  }
  const onTrackUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const press = scrubbing.current
    if (press?.pointerId !== event.pointerId) return
    scrubbing.current = null
    if (press.marker && event.type === 'pointerup' && Math.abs(event.clientX - press.pointerX) <= 3) {
      props.onNavigateToMarker?.(press.marker.globalTimeMs)
    }
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId)
  }

  const onHandleDown = (scene: Scene) => (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    if (event.button !== 0 || !onUpdateSceneDuration) return
    event.currentTarget.setPointerCapture?.(event.pointerId)
    setSceneDrag({
      sceneId: scene.id,
      pointerId: event.pointerId,
      pointerX: event.clientX,
      durationMs: scene.durationMs,
      trackWidthPx: trackRef.current?.getBoundingClientRect().width ?? 0,
      totalMs: total,
    })
  }
  const onHandleMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    if (!sceneDrag || sceneDrag.pointerId !== event.pointerId || !onUpdateSceneDuration) return
    if (primaryButtonUp(event)) return onHandleUp(event)
    // Converted at the total of the press: the total grows with the scene being dragged.
    const delta = travelMs(event.clientX - sceneDrag.pointerX, sceneDrag.trackWidthPx, sceneDrag.totalMs)
    onUpdateSceneDuration(sceneDrag.sceneId, draggedSceneDuration(sceneDrag.durationMs, delta))
  }
  const onHandleUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.stopPropagation()
    if (!sceneDrag || sceneDrag.pointerId !== event.pointerId) return
    setSceneDrag(null)
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId)
  }

  const markerTime = sceneToGlobalTime(scenes, activeIndex, currentTimeMs)
  const trimmedName = markerName.trim()
  const submitMarker = () => {
    if (!onAddMarker || trimmedName === '') return
    onAddMarker(markerTime, trimmedName)
    setMarkerName('')
    setMarkerFormOpen(false)
  }
  const closeForm = () => {
    setMarkerName('')
    setMarkerFormOpen(false)
  }
  // Escape closes the form wherever the focus is, and only the form.
  useEscapeLayer(markerFormOpen, closeForm)
  const nameField = useRef<HTMLInputElement>(null)
  // The form stands above its button in the page's body: inside the scrolling
  // content area its head line (and the close cross) would be cut off.
  const markerButton = useRef<HTMLDivElement>(null)
  const [formPlace, setFormPlace] = useState<{ right: number; bottom: number } | null>(null)
  useLayoutEffect(() => {
    const button = markerButton.current
    if (!markerFormOpen || !button) return
    const rect = button.getBoundingClientRect()
    setFormPlace({ right: window.innerWidth - rect.right, bottom: window.innerHeight - rect.top + 8 })
  }, [markerFormOpen])
  useEffect(() => {
    if (markerFormOpen) nameField.current?.focus()
  }, [markerFormOpen, formPlace])

  let sceneStart = 0
  const blocks = scenes.map((scene, index) => {
    const left = sceneStart
    sceneStart += scene.durationMs
    return { scene, index, left }
  })
  const loopOffset = activeIndex > 0 ? sceneToGlobalTime(scenes, activeIndex, 0) : 0

  return (
    <div ref={contentRef} className="scrollbar-thin flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-4" data-testid="global-view">
      <div className="relative mt-5">
        <div
          ref={trackRef}
          data-testid="global-track"
          className="relative h-16 cursor-pointer overflow-hidden rounded-xl border border-panel-border bg-surface-2"
          onPointerDown={onTrackDown}
          onPointerMove={onTrackMove}
          onPointerUp={onTrackUp}
          onPointerCancel={onTrackUp}
        >
          {blocks.map(({ scene, index, left }) => {
            const active = scene.id === activeScene?.id
            return (
              <div
                key={scene.id}
                data-testid="scene-block"
                data-scene-id={scene.id}
                className={`absolute inset-y-0 ${index < scenes.length - 1 ? 'border-r border-panel-border/50' : ''} ${
                  active ? 'bg-accent/20' : 'bg-surface hover:bg-surface-2'
                }`}
                style={{ left: `${percent(left, total)}%`, width: `${percent(scene.durationMs, total)}%` }}
              >
                <div
                  className={`absolute inset-1 flex flex-col justify-center overflow-hidden rounded-lg border px-2 ${
                    active ? 'border-accent bg-accent/30' : 'border-panel-border bg-surface-2'
                  }`}
                >
                  <span className={`truncate text-xs font-medium ${active ? 'text-text-primary' : 'text-panel-muted'}`}>{scene.name}</span>
                  <span className="text-[10px] text-panel-muted">{formatSceneDuration(scene.durationMs)}</span>
                </div>
              </div>
            )
          })}
          {blocks.map(({ scene, index, left }) =>
            index > 0 && scene.transition && scene.transition.type !== 'none' ? (
              <div
                key={`badge-${scene.id}`}
                data-testid="transition-badge"
                title={`${scene.transition.type} transition`}
                className="absolute top-1/2 z-10 flex h-4 w-4 -translate-x-1/2 -translate-y-1/2 items-center justify-center rounded-full border border-white bg-purple-500/80 text-[8px] font-bold text-white"
                style={{ left: `${percent(left, total)}%` }}
              >
                T
              </div>
            ) : null,
          )}
          {markers.map((marker) => (
            <div
              key={marker.id}
              data-testid="marker-line"
              data-marker-id={marker.id}
              title={`${marker.name} - ${formatPlaybackTime(marker.globalTimeMs)}`}
              // Above the duration handles: a marker at a scene's end would lie under its handle.
              className="marker-line"
              style={{ ...markerLineStyle(percent(marker.globalTimeMs, total)), background: marker.color || DEFAULT_MARKER_COLOR }}
              onPointerEnter={() => showMarkerLabel(marker.id)}
              onPointerLeave={() => leaveMarkerLabel(marker.id)}
            />
          ))}
          {onUpdateSceneDuration &&
            blocks.map(({ scene, left }) => {
              const dragged = sceneDrag?.sceneId === scene.id
              return (
                <div
                  key={`handle-${scene.id}`}
                  data-testid="scene-duration-handle"
                  data-scene-id={scene.id}
                  className="group/handle absolute inset-y-0 z-30 flex cursor-ew-resize items-center justify-end"
                  style={{ left: `calc(${percent(left + scene.durationMs, total)}% - ${SCENE_RESIZE_HANDLE_WIDTH}px)`, width: SCENE_RESIZE_HANDLE_WIDTH }}
                  onPointerDown={onHandleDown(scene)}
                  onPointerMove={onHandleMove}
                  onPointerUp={onHandleUp}
                  onPointerCancel={onHandleUp}
                >
                  <div
                    className={`h-8 w-1 rounded-full transition-all duration-150 ${
                      dragged ? 'scale-y-110 bg-accent' : 'bg-panel-border group-hover/handle:bg-accent/70'
                    }`}
                  />
                </div>
              )
            })}
          {loopRegion && activeScene && total > 0 && (
            <div
              data-testid="global-loop-band"
              className="pointer-events-none absolute inset-y-0 z-20 border-x border-yellow-500/50 bg-yellow-500/20"
              style={{
                left: `${percent(loopOffset + loopRegion.startMs, total)}%`,
                width: `${percent(loopRegion.endMs - loopRegion.startMs, total)}%`,
              }}
            />
          )}
          <PlayheadLine testId="global-playhead" percent={playheadPercent} raised />
        </div>
        {/* Labels above the track stand outside its clipping. */}
        <div className="pointer-events-none absolute inset-x-0 -top-5 h-5">
          <PlayheadHead percent={playheadPercent} top="top-4" />
          {markers.map((marker) => (
            <div
              key={marker.id}
              className="marker-dot"
              style={{ left: `${percent(marker.globalTimeMs, total)}%`, background: marker.color || DEFAULT_MARKER_COLOR }}
            />
          ))}
          {markers
            .filter((marker) => marker.id === hoveredMarkerId)
            .map((marker) => (
              <div
                key={marker.id}
                className="pointer-events-auto absolute -top-1 flex -translate-x-1/2 items-center whitespace-nowrap rounded bg-gray-900 px-1.5 py-0.5 text-[10px] font-medium text-white"
                style={{ left: `${percent(marker.globalTimeMs, total)}%` }}
                onPointerEnter={() => showMarkerLabel(marker.id)}
                onPointerLeave={() => leaveMarkerLabel(marker.id)}
              >
                {marker.name}
                {onDeleteMarker && (
                  <button
                    type="button"
                    aria-label={`Delete marker ${marker.name}`}
                    className="ml-1 text-red-400 hover:text-red-300"
                    onClick={() => onDeleteMarker(marker.id)}
                  >
                    ×
                  </button>
                )}
              </div>
            ))}
          {sceneDrag &&
            blocks
              .filter(({ scene }) => scene.id === sceneDrag.sceneId)
              .map(({ scene, left }) => (
                <div
                  key={scene.id}
                  data-testid="scene-duration-label"
                  className="absolute -top-2 -translate-x-1/2 whitespace-nowrap rounded bg-accent px-1.5 py-0.5 text-[10px] font-medium text-gray-900 shadow"
                  style={{ left: `${percent(left + scene.durationMs, total)}%` }}
                >
                  {formatSceneDuration(scene.durationMs)}
                </div>
              ))}
        </div>
      </div>

      <div className="flex items-center gap-2">
        <span className="text-xs text-panel-muted">Markers:</span>
        <MarkerChips markers={markers} showEmpty={!markerFormOpen} onNavigate={props.onNavigateToMarker} onDelete={onDeleteMarker} />
        {onAddMarker && (
          <div ref={markerButton} className="relative">
            <Tooltip content="Add marker at current time (M)">
              <button
                type="button"
                className={`rounded-md border px-2 py-1 text-xs font-medium ${
                  markerFormOpen ? 'border-accent bg-accent text-gray-900' : 'border-panel-border bg-surface-2 text-panel-muted'
                }`}
                onClick={() => setMarkerFormOpen(!markerFormOpen)}
              >
                + Marker
              </button>
            </Tooltip>
            {markerFormOpen && formPlace && createPortal(
              <div
                data-testid="marker-form"
                className="fixed z-50 flex min-w-[200px] flex-col gap-2 rounded-lg border border-panel-border bg-surface p-3 shadow-xl"
                style={formPlace}
              >
                <div className="flex items-center justify-between">
                  <span className="text-xs font-medium text-text-primary">Add Marker</span>
                  <button type="button" aria-label="Close" className="text-panel-muted hover:text-text-primary" onClick={closeForm}>
                    <XMarkIcon className="h-3 w-3" />
                  </button>
                </div>
                <input
                  ref={nameField}
                  type="text"
                  value={markerName}
                  placeholder="Enter marker name..."
                  className="w-full rounded border border-panel-border bg-surface-2 px-2 py-1 text-xs text-text-primary outline-none focus:border-accent"
                  onChange={(event) => setMarkerName(event.target.value)}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter') submitMarker()
                  }}
                />
                <span className="text-[10px] text-panel-muted">Time: {formatPlaybackTime(markerTime)}</span>
                <button
                  type="button"
                  disabled={trimmedName === ''}
                  className="w-full rounded bg-accent py-1 text-xs font-medium text-gray-900 disabled:cursor-not-allowed disabled:opacity-50"
                  onClick={submitMarker}
                >
                  Add Marker
                </button>
                <div className="absolute right-4 -bottom-1 h-2 w-2 rotate-45 border-r border-b border-panel-border bg-surface" />
              </div>,
              document.body,
            )}
          </div>
        )}
      </div>

      <div className="flex flex-col gap-1">
        <div className="flex items-center justify-between">
          <span className="text-xs text-panel-muted">Audio Tracks</span>
          {audioTracks.length === 0 && <span className="text-[10px] italic text-panel-muted/50">Drop audio files to add</span>}
        </div>
        {audioTracks.length === 0 ? (
          <div className="flex h-10 items-center justify-center rounded-lg border border-dashed border-panel-border/30 bg-surface-2/50 text-xs text-panel-muted/50">
            No audio tracks
          </div>
        ) : (
          <AudioTrackList
            tracks={audioTracks}
            renderRow={(track) => (
              <AudioTrackRow
                track={track}
                audioDurationMs={assetValue(props.audioDurations, track.assetId) ?? 0}
                waveformData={assetValue(props.audioWaveforms, track.assetId) ?? []}
                totalDuration={total}
                globalPlayheadPercent={playheadPercent}
                onUpdate={props.onUpdateAudioTrack ?? (() => {})}
                onRemove={props.onRemoveAudioTrack}
                onToggleMute={props.onToggleAudioTrackMute ?? (() => {})}
                isSnapping={props.isSnapping ?? true}
                scenes={scenes}
                markers={markers}
              />
            )}
          />
        )}
      </div>
    </div>
  )
}
