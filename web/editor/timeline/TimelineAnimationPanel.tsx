import { useRef, useState } from 'react'
import { ChevronLeftIcon, ChevronRightIcon, PlusIcon, XMarkIcon } from '@heroicons/react/24/outline'
import type { Animation, ColorTarget, Keyframe } from '../../model/types'
import { getAnimationColor, getAnimationLabel, getAnimationSpan } from './animationBars'
import { TimecodeInput } from './TimecodeInput'
import { colorParts } from '../../model/colorParts'
import { shiftKeyframesTo, stretchKeyframesTo } from './timelineDrag'
import type { TimelineProps } from './timelineTypes'
import { useCloseOnOutsidePress } from '../ui/useCloseOnOutsidePress'
import { useRowWindow } from '../ui/useRowWindow'
import { VIDEO_OFFSET_MS, clampToRange } from '../../model/validation'

const PRESET_ENTRIES: { preset: string; label: string; color: string }[] = [
  { preset: 'fade', label: 'Fade', color: '#3B82F6' },
  { preset: 'slide', label: 'Slide', color: '#22C55E' },
  { preset: 'scale', label: 'Scale', color: '#A855F7' },
  { preset: 'rotate', label: 'Rotate', color: '#EC4899' },
  { preset: 'color', label: 'Color', color: '#14B8A6' },
  { preset: 'typewriter', label: 'Typewriter', color: '#F97316' },
  { preset: 'videoStart', label: 'Video Start', color: '#EF4444' },
]

export interface TimelineAnimationPanelProps {
  props: TimelineProps
  selectedAnimationId: string | null
  selectAnimation: (id: string | null) => void
  expanded: boolean
  setExpanded: (expanded: boolean) => void
  addMenuOpen: boolean
  setAddMenuOpen: (open: boolean) => void
}

/** The column at the right of the scene view: add a preset, edit or remove the selected animation. */
export function TimelineAnimationPanel({
  props,
  selectedAnimationId,
  selectAnimation,
  expanded,
  setExpanded,
  addMenuOpen,
  setAddMenuOpen,
}: TimelineAnimationPanelProps) {
  const { activeElement, onAddAnimation, onUpdateAnimation, onRemoveAnimation } = props
  const animation = (selectedAnimationId && activeElement?.animations.find((item) => item.id === selectedAnimationId)) || null
  const canAdd = Boolean(onAddAnimation && activeElement)
  const entries = PRESET_ENTRIES.filter((entry) => entry.preset !== 'videoStart' || props.isActiveElementVideo)
  const addArea = useRef<HTMLDivElement>(null)

  useCloseOnOutsidePress(addArea, addMenuOpen, () => setAddMenuOpen(false))

  const menu = (upward: boolean) => (
    <div
      role="menu"
      data-testid="add-animation-menu"
      className={
        upward
          ? 'animation-dropdown-up absolute right-0 bottom-full z-[100] mb-1 w-32 rounded-lg border border-panel-border bg-surface py-1 shadow-xl'
          : 'absolute right-full bottom-0 z-50 mr-1 w-32 rounded-lg border border-panel-border bg-surface py-1 shadow-xl'
      }
    >
      {entries.map((entry) => (
        <button
          key={entry.preset}
          type="button"
          role="menuitem"
          className="group/entry flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs text-text-primary hover:bg-accent/20 hover:text-accent"
          onClick={() => {
            onAddAnimation?.(entry.preset)
            setAddMenuOpen(false)
          }}
        >
          <span className="h-2.5 w-2.5 rounded-full transition-transform group-hover/entry:scale-125" style={{ background: entry.color }} />
          {entry.label}
        </button>
      ))}
    </div>
  )

  const addButton = (upward: boolean) =>
    canAdd && (
      <div ref={addArea} className="relative">
        <button
          type="button"
          title="Add animation"
          aria-label="Add animation"
          className="flex h-6 w-6 items-center justify-center rounded border border-panel-border bg-surface-2 text-panel-muted hover:border-accent/50"
          onClick={() => setAddMenuOpen(!addMenuOpen)}
        >
          <PlusIcon className="h-3.5 w-3.5" />
        </button>
        {addMenuOpen && menu(upward)}
      </div>
    )

  return (
    <div
      data-testid="animation-panel"
      data-expanded={expanded}
      className={`flex shrink-0 flex-col border-l border-panel-border bg-surface transition-[width] duration-200 ${expanded ? 'w-56' : 'w-10'}`}
    >
      <div className="flex items-center justify-between border-b border-panel-border/50 px-1 py-2">
        <button
          type="button"
          title={expanded ? 'Collapse animation panel' : 'Expand animation panel'}
          aria-label={expanded ? 'Collapse animation panel' : 'Expand animation panel'}
          className="flex h-6 w-6 items-center justify-center rounded border border-panel-border bg-surface-2 text-panel-muted"
          onClick={() => setExpanded(!expanded)}
        >
          {expanded ? <ChevronRightIcon className="h-3.5 w-3.5" /> : <ChevronLeftIcon className="h-3.5 w-3.5" />}
        </button>
        {expanded && addButton(true)}
      </div>
      {expanded ? (
        <div className="scrollbar-thin flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-3">
          {animation ? (
            <AnimationEditor
              key={animation.id}
              animation={animation}
              onUpdate={(changes) => onUpdateAnimation?.(animation.id, changes)}
              onDeselect={() => selectAnimation(null)}
              onRemove={
                onRemoveAnimation
                  ? () => {
                      onRemoveAnimation(animation.id)
                      selectAnimation(null)
                    }
                  : undefined
              }
            />
          ) : (
            <div className="flex flex-1 flex-col items-center justify-center gap-2 text-center">
              <span className="text-xs text-panel-muted">No animation selected</span>
              <span className="text-[10px] text-panel-muted/70">Click an animation bar to edit</span>
            </div>
          )}
        </div>
      ) : (
        <div className="flex flex-col items-center gap-2 p-1 pt-2">
          {addButton(false)}
          {animation && (
            <span
              title={`Selected: ${getAnimationLabel(animation)}`}
              className="h-3 w-3 rounded-full ring-2 ring-white/50"
              style={{ background: getAnimationColor(animation) }}
            />
          )}
        </div>
      )}
    </div>
  )
}

type AnimationChanges = Partial<Pick<Animation, 'keyframes' | 'colorTarget' | 'videoStartOffsetMs'>>

function AnimationEditor({
  animation,
  onUpdate,
  onDeselect,
  onRemove,
}: {
  animation: Animation
  onUpdate: (changes: AnimationChanges) => void
  onDeselect: () => void
  onRemove?: () => void
}) {
  const span = getAnimationSpan(animation)
  const setValue = (index: number, value: Keyframe['value']) => {
    if (!animation.keyframes[index]) return
    onUpdate({ keyframes: animation.keyframes.map((keyframe, i) => (i === index ? { ...keyframe, value } : keyframe)) })
  }
  const first = animation.keyframes[0]?.value
  const second = animation.keyframes[1]?.value

  return (
    <>
      <div className="flex items-center justify-between">
        <div className="flex items-center gap-2">
          <span className="h-3 w-3 rounded-full" style={{ background: getAnimationColor(animation) }} />
          <span className="text-xs font-semibold text-text-primary">{getAnimationLabel(animation)}</span>
        </div>
        <button type="button" title="Deselect animation" aria-label="Deselect animation" className="text-panel-muted" onClick={onDeselect}>
          <XMarkIcon className="h-3.5 w-3.5" />
        </button>
      </div>
      <div className="flex flex-col gap-2">
        <FieldLine label="Start:">
          <KeyframeSpanField
            label="Start"
            value={span.startMs}
            min={0}
            keyframes={animation.keyframes}
            apply={shiftKeyframesTo}
            onUpdate={(keyframes) => onUpdate({ keyframes })}
          />
          <span className="text-[10px] text-panel-muted">ms</span>
        </FieldLine>
        <FieldLine label="Duration:">
          <KeyframeSpanField
            label="Duration"
            value={span.durationMs}
            min={50}
            keyframes={animation.keyframes}
            apply={stretchKeyframesTo}
            onUpdate={(keyframes) => onUpdate({ keyframes })}
          />
          <span className="text-[10px] text-panel-muted">ms</span>
        </FieldLine>
        {animation.property === 'color' ? (
          <>
            <FieldLine label="Target:">
              <select
                aria-label="Colour target"
                value={animation.colorTarget ?? 'fill'}
                className="min-w-0 flex-1 rounded border border-panel-border bg-surface-2 px-1 py-0.5 text-xs text-text-primary"
                onChange={(event) => onUpdate({ colorTarget: event.target.value as ColorTarget })}
              >
                <option value="fill">Fill</option>
                <option value="stroke">Stroke</option>
                <option value="textColor">Text Color</option>
              </select>
            </FieldLine>
            <FieldLine label="From:">
              {first === 'current' ? (
                <span className="text-xs text-accent">Current</span>
              ) : (
                <ColorWell value={typeof first === 'string' ? first : '#3B82F6'} onChange={(value) => setValue(0, value)} label="From colour" />
              )}
              <button
                type="button"
                className={`rounded border px-1 text-[9px] ${
                  first === 'current' ? 'border-accent bg-accent/20 text-accent' : 'border-panel-border text-panel-muted hover:border-panel-muted hover:text-text-primary'
                }`}
                onClick={() => setValue(0, first === 'current' ? '#3B82F6' : 'current')}
              >
                Current
              </button>
            </FieldLine>
            <FieldLine label="To:">
              <ColorWell value={typeof second === 'string' ? second : '#EC4899'} onChange={(value) => setValue(1, value)} label="To colour" />
            </FieldLine>
          </>
        ) : animation.property === 'videoPlayback' ? (
          <>
            <FieldLine label="Offset:">
              <TimecodeInput value={animation.videoStartOffsetMs ?? 0} onChange={(value) => onUpdate({ videoStartOffsetMs: clampToRange(value, VIDEO_OFFSET_MS) })} />
            </FieldLine>
            <span className="text-[9px] text-panel-muted/70">Start playing from this point in the video file</span>
          </>
        ) : (
          <KeyframeList keyframes={animation.keyframes} />
        )}
      </div>
      {onRemove && (
        <button
          type="button"
          className="mt-auto rounded border border-red-500/30 py-1 text-xs text-red-400 hover:bg-red-500/10 hover:text-red-300"
          onClick={onRemove}
        >
          Remove Animation
        </button>
      )}
    </>
  )
}

/** Rows of the keyframe list: 10 px text with 2 px above and below, 4 px apart. */
const KEYFRAME_ROW_HEIGHT = 19
const KEYFRAME_ROW_GAP = 4

/**
 * The read-only list of an animation's keyframes. An animation may hold ten
 * thousand of them: only the rows the panel's scrolling body shows are drawn,
 * so selecting it, and each move of a drag of its bar, costs the same as for
 * a handful.
 */
function KeyframeList({ keyframes }: { keyframes: readonly Keyframe[] }) {
  const { listRef, rows, listStyle, rowStyle } = useRowWindow({ count: keyframes.length, rowHeight: KEYFRAME_ROW_HEIGHT, gap: KEYFRAME_ROW_GAP })
  return (
    <div className="flex flex-col gap-1" data-testid="keyframe-list">
      <span className="text-[10px] font-medium text-panel-muted">Keyframes</span>
      <div ref={listRef} style={listStyle} data-keyframe-count={keyframes.length}>
        {rows.map((index) => {
          const keyframe = keyframes[index]
          return (
            <div key={keyframe.id} data-keyframe-row={index} style={rowStyle(index)} className="flex items-center rounded bg-surface-2 px-1.5 py-0.5 text-[10px]">
              <span className="w-4 text-panel-muted">{index + 1}.</span>
              <span className="text-text-primary">{keyframe.timeMs}ms</span>
              <span className="ml-auto text-panel-muted">
                {typeof keyframe.value === 'number' ? keyframe.value.toFixed(2) : JSON.stringify(keyframe.value).slice(0, 10)}
              </span>
            </div>
          )
        })}
      </div>
    </div>
  )
}

function FieldLine({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex items-center gap-1">
      <span className="w-10 shrink-0 text-[10px] text-panel-muted">{label}</span>
      {children}
    </div>
  )
}

/**
 * A number field over the keyframes' span. While it has focus it shows what is
 * typed, and every keystroke is applied to the keyframes as they were when the
 * editing began: typing "900" passes through "9" (50 ms at least), and working
 * from the already squeezed keyframes would merge them for good.
 */
function KeyframeSpanField({
  label,
  value,
  min,
  keyframes,
  apply,
  onUpdate,
}: {
  label: string
  value: number
  min: number
  keyframes: Keyframe[]
  apply: (keyframes: Keyframe[], text: string) => Keyframe[] | null
  onUpdate: (keyframes: Keyframe[]) => void
}) {
  const [draft, setDraft] = useState<string | null>(null)
  const base = useRef<Keyframe[] | null>(null)
  return (
    <input
      type="number"
      aria-label={label}
      step={50}
      min={min}
      value={draft ?? String(value)}
      className="min-w-0 flex-1 rounded border border-panel-border bg-surface-2 px-1.5 py-0.5 text-xs text-text-primary outline-none"
      onFocus={() => {
        base.current = keyframes
      }}
      onBlur={() => {
        base.current = null
        setDraft(null)
      }}
      onChange={(event) => {
        const text = event.target.value
        setDraft(text)
        base.current ??= keyframes
        const next = apply(base.current, text)
        if (next) onUpdate(next)
      }}
    />
  )
}

function ColorWell({ value, onChange, label }: { value: string; onChange: (value: string) => void; label: string }) {
  // The well takes only "#rrggbb": any other colour the keyframe holds is shown as that.
  const hex = colorParts(value)?.hex.toLowerCase() ?? '#000000'
  return (
    <>
      <input
        type="color"
        aria-label={label}
        value={hex}
        className="h-6 w-8 cursor-pointer rounded border border-panel-border bg-transparent"
        onChange={(event) => onChange(event.target.value)}
      />
      <span className="font-mono text-[10px] text-panel-muted">{value}</span>
    </>
  )
}
