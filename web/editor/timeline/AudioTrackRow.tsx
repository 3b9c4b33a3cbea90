import { useEffect, useRef, useState, type HTMLAttributes, type PointerEvent as ReactPointerEvent } from 'react'
import { SpeakerWaveIcon, SpeakerXMarkIcon } from '@heroicons/react/24/outline'
import { XMarkIcon } from '@heroicons/react/24/solid'
import type { AudioTrack, Marker, Scene } from '../../model/types'
import { resampleWaveform } from '../audio/audioEngine'
import {
  AUDIO_CONTROLS_INSET_PX,
  applyAudioDrag,
  audioControlsPlace,
  audioSnapPoints,
  beginAudioDrag,
  effectiveTrimEnd,
  waveformBarCount,
  type AudioDragKind,
  type AudioDragStart,
} from './audioTrackDrag'
import { formatPlaybackTime } from './timelineFormat'
import { primaryButtonUp } from './timelineDrag'

export interface AudioTrackRowProps {
  track: AudioTrack
  /** Length of the decoded audio in ms; 0 until it is known. */
  audioDurationMs: number
  /** Peaks of the whole file, each 0..1. */
  waveformData?: readonly number[]
  /** The document's total duration: the row's width. */
  totalDuration: number
  globalPlayheadPercent: number
  onUpdate: (track: AudioTrack) => void
  onRemove?: (trackId: string) => void
  onToggleMute: (trackId: string) => void
  isSnapping?: boolean
  scenes?: readonly Scene[]
  markers?: readonly Marker[]
}

interface RowDrag extends AudioDragStart {
  pointerId: number
  pointerX: number
  /** Width of the reference (row or clip) at the press, in px. */
  referencePx: number
}

const CLIP_GREEN = 'oklch(62.7% 0.194 149.214)'
const BORDER_GREEN = 'oklch(72.3% 0.219 149.579)'
const WAVE_GREEN = 'oklch(87.1% 0.15 154.449)'
const CLIP_GRAY = 'oklch(44.6% 0.03 256.802)'
const BORDER_GRAY = 'oklch(55.1% 0.027 264.364)'
const WAVE_GRAY = 'oklch(70.7% 0.022 261.325)'

const mix = (color: string, percent: number) => `color-mix(in oklab, ${color} ${percent}%, transparent)`

/** Least width of a clip whose length is not known yet. */
const UNKNOWN_CLIP_MIN_PX = 60

const seconds = (ms: number) => `${(ms / 1000).toFixed(1)}s`

type ClipEdge = 'start' | 'end'
const CLIP_EDGES: readonly ClipEdge[] = ['start', 'end']

// The clip's two ends mirror each other. Tailwind finds class names in the source,
// so each end's classes are written out whole.
const EDGE = {
  start: { side: 'left', inset: 'left-0', towards: 'to right', trim: 'trim-start', fade: 'fade-in', fadeWord: 'in' },
  end: { side: 'right', inset: 'right-0', towards: 'to left', trim: 'trim-end', fade: 'fade-out', fadeWord: 'out' },
} as const

type DragHandlers = Pick<
  HTMLAttributes<HTMLDivElement>,
  'onPointerDown' | 'onPointerMove' | 'onPointerUp' | 'onPointerCancel'
>

/** The shading of a fade over the clip, from its end inwards. */
function FadeShade({ edge, share, muted }: { edge: ClipEdge; share: number; muted: boolean }) {
  return (
    <div
      className={`pointer-events-none absolute inset-y-0 ${EDGE[edge].inset}`}
      style={{
        width: `${share}%`,
        background: `linear-gradient(${EDGE[edge].towards}, ${muted ? 'rgba(75, 85, 99, 0.7)' : 'rgba(16, 185, 129, 0.8)'}, transparent)`,
      }}
    />
  )
}

function TrimHandle({ edge, tone, handlers }: { edge: ClipEdge; tone: string; handlers: DragHandlers }) {
  return (
    <div
      title={edge === 'start' ? 'Trim start' : 'Trim end'}
      data-testid={`audio-${EDGE[edge].trim}`}
      className={`group/trim absolute inset-y-0 ${EDGE[edge].inset} z-20 flex w-2 items-center justify-center hover:bg-[oklch(79.2%_0.209_151.711)]/30 ${tone}`}
      {...handlers}
    >
      <div className="h-4 w-0.5 rounded-full bg-[oklch(87.1%_0.15_154.449)]/50 group-hover/trim:bg-[oklch(87.1%_0.15_154.449)]" />
    </div>
  )
}

/** A fade's handle: at the fade's inner edge, or faint beside the trim handle while there is no fade. */
function FadeHandle({ edge, fadeMs, share, tone, handlers }: { edge: ClipEdge; fadeMs: number; share: number; tone: string; handlers: DragHandlers }) {
  const { side, fade, fadeWord } = EDGE[edge]
  return (
    <div
      title={fadeMs > 0 ? `Fade ${fadeWord}: ${seconds(fadeMs)}` : `Drag to add fade ${fadeWord}`}
      data-testid={`audio-${fade}`}
      className={`group/fade absolute inset-y-0 z-30 flex w-3 items-center justify-center hover:bg-[oklch(85.2%_0.199_91.936)]/40 ${tone} ${fadeMs > 0 ? '' : 'opacity-0 hover:opacity-100'}`}
      style={fadeMs > 0 ? { [side]: `calc(${share}% - 6px)` } : { [side]: 8 }}
      {...handlers}
    >
      <div
        className={`h-3 w-0.5 rounded-full group-hover/fade:bg-[oklch(85.2%_0.199_91.936)] ${fadeMs > 0 ? 'bg-[oklch(85.2%_0.199_91.936)]/70' : 'bg-[oklch(85.2%_0.199_91.936)]/50'}`}
      />
    </div>
  )
}

/** One audio track as a clip on the global timeline: move, trims, fades, mute and remove. */
export function AudioTrackRow({
  track,
  audioDurationMs,
  waveformData = [],
  totalDuration,
  globalPlayheadPercent,
  onUpdate,
  onRemove,
  onToggleMute,
  isSnapping = true,
  scenes = [],
  markers = [],
}: AudioTrackRowProps) {
  const rowRef = useRef<HTMLDivElement>(null)
  const clipRef = useRef<HTMLDivElement>(null)
  const drag = useRef<RowDrag | null>(null)
  const [moving, setMoving] = useState(false)
  const [clipInnerPx, setClipInnerPx] = useState<number | null>(null)
  const [rowInnerPx, setRowInnerPx] = useState<number | null>(null)

  useEffect(() => {
    const clip = clipRef.current
    const row = rowRef.current
    if (!clip || !row || typeof ResizeObserver === 'undefined') return
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) (entry.target === clip ? setClipInnerPx : setRowInnerPx)(entry.contentRect.width)
    })
    observer.observe(clip)
    observer.observe(row)
    return () => observer.disconnect()
  }, [])

  // A release that the pressed handle never saw (let go outside the window, or a lost
  // capture) must still end the drag: a later move would otherwise go on trimming.
  const endDrag = useRef(() => {})
  useEffect(() => () => endDrag.current(), [])

  const trimEnd = effectiveTrimEnd(track, audioDurationMs)
  const length = trimEnd - track.trimStartMs
  // Trims and fades need the file's length; until it is decoded they would write made-up values.
  const lengthKnown = audioDurationMs > 0
  const fadeMs = { start: track.fadeInMs, end: track.fadeOutMs }
  const fadeShare = (edge: ClipEdge) => (length > 0 ? (fadeMs[edge] / length) * 100 : 0)
  const clipLeft = totalDuration > 0 ? (track.startTimeMs / totalDuration) * 100 : 0
  const clipWidth = totalDuration > 0 ? (length / totalDuration) * 100 : 0
  const muted = track.muted

  const bars =
    waveformData.length > 0 && audioDurationMs > 0
      ? resampleWaveform(waveformData, audioDurationMs, track.trimStartMs, trimEnd, waveformBarCount(length, clipInnerPx))
      : []

  const press = (kind: AudioDragKind) => (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return
    event.stopPropagation()
    if (kind !== 'move' && !lengthKnown) return
    const reference = kind === 'fade-in' || kind === 'fade-out' ? clipRef.current : rowRef.current
    if (kind === 'fade-in' && track.fadeInMs === 0) onUpdate({ ...track, fadeInMs: 100 })
    else if (kind === 'fade-out' && track.fadeOutMs === 0) onUpdate({ ...track, fadeOutMs: 100 })
    const start = beginAudioDrag(kind, track, audioDurationMs)
    endDrag.current()
    drag.current = {
      ...start,
      pointerId: event.pointerId,
      pointerX: event.clientX,
      referencePx: reference?.getBoundingClientRect().width ?? 0,
    }
    const pointerId = event.pointerId
    const onRelease = (released: PointerEvent) => {
      if (released.pointerId === pointerId) endDrag.current()
    }
    endDrag.current = () => {
      window.removeEventListener('pointerup', onRelease, true)
      window.removeEventListener('pointercancel', onRelease, true)
      endDrag.current = () => {}
      if (drag.current?.pointerId === pointerId) drag.current = null
      setMoving(false)
    }
    window.addEventListener('pointerup', onRelease, true)
    window.addEventListener('pointercancel', onRelease, true)
    event.currentTarget.setPointerCapture?.(event.pointerId)
    if (kind === 'move') setMoving(true)
  }

  const move = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current
    if (current === null || event.pointerId !== current.pointerId) return
    if (primaryButtonUp(event)) {
      // The drag is over; this move is not part of it.
      endDrag.current()
      return
    }
    if (current.referencePx <= 0) return
    const fade = current.kind === 'fade-in' || current.kind === 'fade-out'
    const deltaMs = ((event.clientX - current.pointerX) / current.referencePx) * (fade ? length : totalDuration)
    onUpdate(
      applyAudioDrag(track, audioDurationMs, current, deltaMs, {
        totalDuration,
        snapping: isSnapping && !event.shiftKey,
        points: audioSnapPoints(totalDuration, scenes, markers),
      }),
    )
  }

  const release = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current
    if (current === null || event.pointerId !== current.pointerId) return
    endDrag.current()
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId)
  }

  const dragHandlers = (kind: AudioDragKind): DragHandlers => ({
    onPointerDown: press(kind),
    onPointerMove: move,
    onPointerUp: release,
    onPointerCancel: release,
  })

  const handleTone = lengthKnown ? 'cursor-ew-resize' : 'cursor-not-allowed opacity-40'
  const exactWidth = track.trimEndMs > 0 || lengthKnown
  // A clip too narrow for its controls (a second in ten minutes is 2 px) still draws
  // at its exact width, and one past the document's end where the document puts it;
  // their controls then stand inside the row, beside the clip or over its shown part.
  const besidePlace =
    rowInnerPx === null
      ? null
      : audioControlsPlace(
          (clipLeft / 100) * rowInnerPx,
          exactWidth ? (clipWidth / 100) * rowInnerPx : Math.max(0.02 * rowInnerPx, UNKNOWN_CLIP_MIN_PX),
          rowInnerPx,
        )
  const clipTitle = `${besidePlace?.pastEnd ? 'Past the end of the document\n' : ''}${track.name}\nStart: ${formatPlaybackTime(track.startTimeMs)}\nDuration: ${formatPlaybackTime(length)}`
  const clipTint = {
    background: mix(muted ? CLIP_GRAY : CLIP_GREEN, muted ? 50 : 70),
    borderColor: mix(muted ? BORDER_GRAY : BORDER_GREEN, 50),
  }

  const controls = (
    <div
      data-testid="audio-move"
      data-past-end={besidePlace?.pastEnd ? '' : undefined}
      title={besidePlace ? clipTitle : undefined}
      className={`absolute z-10 flex items-center gap-1 px-3 ${moving ? 'cursor-grabbing' : 'cursor-grab'} ${
        besidePlace ? `top-1 bottom-1 rounded-md border ${besidePlace.pastEnd ? 'border-dashed' : ''}` : 'inset-y-0'
      }`}
      style={
        besidePlace
          ? { left: besidePlace.leftPx, width: besidePlace.widthPx, ...clipTint }
          : { left: AUDIO_CONTROLS_INSET_PX, right: AUDIO_CONTROLS_INSET_PX }
      }
      {...dragHandlers('move')}
    >
      <button
        type="button"
        title={muted ? 'Unmute' : 'Mute'}
        aria-label={muted ? 'Unmute' : 'Mute'}
        className={`shrink-0 rounded-sm p-0.5 ${muted ? 'text-[oklch(70.7%_0.022_261.325)] hover:text-[oklch(87.2%_0.01_258.338)]' : 'text-[oklch(87.1%_0.15_154.449)] hover:text-[oklch(92.5%_0.084_155.995)]'}`}
        onPointerDown={(event) => event.stopPropagation()}
        onClick={(event) => {
          event.stopPropagation()
          onToggleMute(track.id)
        }}
      >
        {muted ? <SpeakerXMarkIcon className="h-3 w-3" /> : <SpeakerWaveIcon className="h-3 w-3" />}
      </button>
      <span className={`min-w-0 flex-1 truncate text-[10px] ${muted ? 'text-[oklch(70.7%_0.022_261.325)]' : 'text-[oklch(92.5%_0.084_155.995)]'}`}>
        {track.name}
      </span>
      <span className="shrink-0 text-[10px]" style={{ color: muted ? BORDER_GRAY : mix(WAVE_GREEN, 70) }}>
        {Math.round(track.volume * 100)}%
      </span>
      {onRemove && (
        <button
          type="button"
          title="Remove track"
          aria-label="Remove track"
          className="shrink-0 rounded-sm p-0.5 text-[oklch(70.4%_0.191_22.216)] hover:bg-[oklch(63.7%_0.237_25.331)]/20 hover:text-[oklch(80.8%_0.114_19.571)]"
          onPointerDown={(event) => event.stopPropagation()}
          onClick={(event) => {
            event.stopPropagation()
            onRemove(track.id)
          }}
        >
          <XMarkIcon className="h-3 w-3" />
        </button>
      )}
    </div>
  )

  return (
    <div
      ref={rowRef}
      data-testid="audio-track-row"
      data-track-id={track.id}
      className="relative h-10 overflow-hidden rounded-lg border border-panel-border bg-surface-2"
      onPointerDown={(event) => event.stopPropagation()}
    >
      <div
        ref={clipRef}
        data-testid="audio-clip"
        className="group/clip absolute top-1 bottom-1 rounded-md border"
        data-past-end={besidePlace?.pastEnd ? '' : undefined}
        title={clipTitle}
        style={{
          // Exactly where the document puts the clip, however short: a drawn end that is
          // not the clip's end would make trims look as if they did nothing. Only a clip
          // whose length nobody knows yet (untrimmed, not decoded) gets a stand-in width.
          left: `${clipLeft}%`,
          ...(exactWidth ? { width: `${clipWidth}%` } : { width: '2%', minWidth: UNKNOWN_CLIP_MIN_PX }),
          ...clipTint,
          cursor: moving ? 'grabbing' : undefined,
        }}
      >
        {bars.length > 0 && (
          <div className="pointer-events-none absolute inset-0 flex items-center justify-between gap-px px-1" data-testid="audio-waveform">
            {bars.map((value, index) => (
              <div
                key={index}
                className="w-px shrink-0"
                style={{ height: `${Math.max(value * 90, 2)}%`, background: mix(muted ? WAVE_GRAY : WAVE_GREEN, muted ? 60 : 70) }}
              />
            ))}
          </div>
        )}
        {CLIP_EDGES.map((edge) => fadeMs[edge] > 0 && <FadeShade key={edge} edge={edge} share={fadeShare(edge)} muted={muted} />)}

        {!besidePlace && controls}

        {CLIP_EDGES.map((edge) => (
          <TrimHandle key={edge} edge={edge} tone={handleTone} handlers={dragHandlers(EDGE[edge].trim)} />
        ))}

        {CLIP_EDGES.map((edge) => (
          <FadeHandle key={edge} edge={edge} fadeMs={fadeMs[edge]} share={fadeShare(edge)} tone={handleTone} handlers={dragHandlers(EDGE[edge].fade)} />
        ))}
      </div>

      {besidePlace && controls}

      {totalDuration > 0 && (
        <div
          className="pointer-events-none absolute inset-y-0 z-40 w-0.5 bg-white/50"
          style={{ left: `${globalPlayheadPercent}%` }}
          data-testid="audio-row-playhead"
        />
      )}
    </div>
  )
}

