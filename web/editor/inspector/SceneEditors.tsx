import type { SceneTransition, TransitionDirection, TransitionType } from '../../model/types'
import { DraggableNumberInput } from '../fields/DraggableNumberInput'
import { SelectField } from '../fields/SelectField'
import { clampNumber } from '../fields/numberFormat'

export const TRANSITION_TYPE_OPTIONS: readonly { value: TransitionType; label: string }[] = [
  { value: 'none', label: 'None' },
  { value: 'fade', label: 'Fade' },
  { value: 'slide', label: 'Slide' },
  { value: 'diffuse', label: 'Diffuse' },
]

export const SLIDE_DIRECTION_OPTIONS: readonly { value: TransitionDirection; label: string }[] = [
  { value: 'left', label: 'Left' },
  { value: 'right', label: 'Right' },
  { value: 'up', label: 'Up' },
  { value: 'down', label: 'Down' },
]

const QUICK_PICKS_S = [3, 5, 10, 15, 30]

export interface SceneDurationEditorProps {
  durationMs: number
  onChange: (durationMs: number) => void
}

export function SceneDurationEditor({ durationMs, onChange }: SceneDurationEditorProps) {
  return (
    <div className="flex flex-col gap-1.5">
      <DraggableNumberInput
        label="Duration"
        value={durationMs / 1000}
        min={0.5}
        max={300}
        step={0.5}
        suffix="s"
        precision={1}
        onChange={(seconds) => onChange(Math.round(clampNumber(seconds, 0.5, 300) * 1000))}
      />
      <p className="text-[10px] text-panel-muted">
        Common:{' '}
        {QUICK_PICKS_S.map((seconds, index) => (
          <span key={seconds}>
            {index > 0 && ' · '}
            <button
              type="button"
              onClick={() => onChange(seconds * 1000)}
              className={`cursor-pointer hover:text-accent ${durationMs === seconds * 1000 ? 'font-medium text-accent' : ''}`}
              data-active={durationMs === seconds * 1000}
            >
              {seconds}s
            </button>
          </span>
        ))}
      </p>
    </div>
  )
}

export interface SceneTransitionEditorProps {
  transition: SceneTransition
  onChange: (transition: SceneTransition) => void
}

export function SceneTransitionEditor({ transition, onChange }: SceneTransitionEditorProps) {
  const changeType = (type: TransitionType) => {
    const { direction, ...rest } = transition
    onChange(type === 'slide' ? { ...rest, type, direction: direction ?? 'left' } : { ...rest, type })
  }
  return (
    <div className="flex flex-col gap-1.5">
      <SelectField label="Type" value={transition.type} options={TRANSITION_TYPE_OPTIONS} onChange={(type) => changeType(type as TransitionType)} />
      {transition.type === 'slide' && (
        <SelectField
          label="Direction"
          value={transition.direction ?? 'left'}
          options={SLIDE_DIRECTION_OPTIONS}
          onChange={(direction) => onChange({ ...transition, direction: direction as TransitionDirection })}
        />
      )}
      {transition.type !== 'none' && (
        <DraggableNumberInput
          label="Duration"
          value={transition.durationMs}
          min={100}
          max={3000}
          step={50}
          coarseStep={100}
          precision={0}
          suffix="ms"
          onChange={(durationMs) => onChange({ ...transition, durationMs: clampNumber(durationMs, 100, 3000) })}
        />
      )}
    </div>
  )
}
