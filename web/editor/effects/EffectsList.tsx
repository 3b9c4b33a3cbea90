import { useRef, useState } from 'react'
import { ChevronDownIcon, ChevronUpIcon, EyeIcon, EyeSlashIcon, PlusIcon, TrashIcon } from '@heroicons/react/24/outline'
import type { BlendMode, BlendModeEffect, BlurEffect, DropShadowEffect, Effect, EffectType } from '../../model/types'
import { ColorField } from '../fields/ColorField'
import { DraggableNumberInput } from '../fields/DraggableNumberInput'
import { SelectField } from '../fields/SelectField'
import { BLEND_MODES, EFFECT_TYPES, effectTypeLabel } from './effectTypes'
import { useCloseOnOutsidePress } from '../ui/useCloseOnOutsidePress'

/** Exactly the one field that was edited. */
export type EffectChanges = Partial<Omit<DropShadowEffect, 'id' | 'type' | 'enabled'>> &
  Partial<Pick<BlurEffect, 'amount'>> &
  Partial<Pick<BlendModeEffect, 'mode'>>

export interface DropShadowControlsProps {
  effect: DropShadowEffect
  onUpdate: (changes: EffectChanges) => void
}

export function DropShadowControls({ effect, onUpdate }: DropShadowControlsProps) {
  return (
    <div className="flex flex-col gap-1.5">
      <div className="grid grid-cols-2 gap-1.5">
        <DraggableNumberInput label="X" value={effect.offsetX} min={-100} max={100} onChange={(offsetX) => onUpdate({ offsetX })} />
        <DraggableNumberInput label="Y" value={effect.offsetY} min={-100} max={100} onChange={(offsetY) => onUpdate({ offsetY })} />
      </div>
      <div className="grid grid-cols-2 gap-1.5">
        <DraggableNumberInput label="Blur" value={effect.blur} min={0} max={100} onChange={(blur) => onUpdate({ blur })} />
        <DraggableNumberInput label="Spread" value={effect.spread} min={-50} max={50} onChange={(spread) => onUpdate({ spread })} />
      </div>
      <ColorField label="Color" value={effect.color} showOpacity onChange={(color) => onUpdate({ color })} />
    </div>
  )
}

export function BlurControls({ effect, onUpdate }: { effect: BlurEffect; onUpdate: (changes: EffectChanges) => void }) {
  return (
    <DraggableNumberInput
      label="Amount"
      value={effect.amount}
      min={0}
      max={50}
      step={0.5}
      suffix="px"
      onChange={(amount) => onUpdate({ amount })}
    />
  )
}

export function BlendModeControls({ effect, onUpdate }: { effect: BlendModeEffect; onUpdate: (changes: EffectChanges) => void }) {
  return (
    <SelectField label="Mode" value={effect.mode} options={BLEND_MODES} onChange={(mode) => onUpdate({ mode: mode as BlendMode })} />
  )
}

export interface EffectItemProps {
  effect: Effect
  onRemove: () => void
  onUpdate: (changes: EffectChanges) => void
  onToggle: () => void
}

export function EffectItem({ effect, onRemove, onUpdate, onToggle }: EffectItemProps) {
  const [expanded, setExpanded] = useState(true)
  const Chevron = expanded ? ChevronUpIcon : ChevronDownIcon
  return (
    <div data-effect-id={effect.id} className="overflow-hidden rounded-md border border-panel-border">
      <div className="flex items-center gap-1 bg-surface px-2 py-1">
        <button
          type="button"
          aria-label={expanded ? 'Collapse effect' : 'Expand effect'}
          onClick={() => setExpanded((value) => !value)}
          className="cursor-pointer rounded p-0.5 hover:bg-panel-border"
        >
          <Chevron className="h-3 w-3 text-panel-muted" />
        </button>
        <span className="min-w-0 flex-1 truncate text-[10px] font-medium text-text-primary">{effectTypeLabel(effect.type)}</span>
        <button
          type="button"
          title={effect.enabled ? 'Disable effect' : 'Enable effect'}
          aria-label={effect.enabled ? 'Disable effect' : 'Enable effect'}
          onClick={onToggle}
          className="cursor-pointer rounded p-0.5 text-panel-muted hover:text-text-primary"
        >
          {effect.enabled ? <EyeIcon className="h-3 w-3" /> : <EyeSlashIcon className="h-3 w-3 opacity-50" />}
        </button>
        <button
          type="button"
          title="Remove effect"
          aria-label="Remove effect"
          onClick={onRemove}
          className="cursor-pointer rounded p-0.5 text-panel-muted hover:bg-danger/10 hover:text-danger"
        >
          <TrashIcon className="h-3 w-3" />
        </button>
      </div>
      {expanded && (
        <div className={`flex flex-col gap-1.5 px-2 py-1.5 ${effect.enabled ? '' : 'opacity-50'}`}>
          {effect.type === 'dropShadow' && <DropShadowControls effect={effect} onUpdate={onUpdate} />}
          {effect.type === 'blur' && <BlurControls effect={effect} onUpdate={onUpdate} />}
          {effect.type === 'blendMode' && <BlendModeControls effect={effect} onUpdate={onUpdate} />}
        </div>
      )}
    </div>
  )
}

export interface EffectsListProps {
  effects: readonly Effect[]
  onAdd: (type: EffectType) => void
  onRemove: (effectId: string) => void
  onUpdate: (effectId: string, changes: EffectChanges) => void
  onToggle: (effectId: string) => void
}

/** The element's effects as cards, and the menu that appends a new one. */
export function EffectsList({ effects, onAdd, onRemove, onUpdate, onToggle }: EffectsListProps) {
  const [menuOpen, setMenuOpen] = useState(false)
  const addArea = useRef<HTMLDivElement>(null)

  useCloseOnOutsidePress(addArea, menuOpen, () => setMenuOpen(false))

  return (
    <div className="flex flex-col gap-2">
      {effects.length === 0 ? (
        <p className="text-[10px] text-panel-muted">No effects applied</p>
      ) : (
        <div className="flex flex-col gap-1.5">
          {effects.map((effect) => (
            <EffectItem
              key={effect.id}
              effect={effect}
              onRemove={() => onRemove(effect.id)}
              onUpdate={(changes) => onUpdate(effect.id, changes)}
              onToggle={() => onToggle(effect.id)}
            />
          ))}
        </div>
      )}
      <div ref={addArea} className="relative">
        <button
          type="button"
          onClick={() => setMenuOpen((open) => !open)}
          className="flex w-full cursor-pointer items-center justify-center gap-1 rounded-md bg-surface px-2 py-1.5 text-[10px] font-medium text-panel-muted hover:bg-panel-border"
        >
          <PlusIcon className="h-3 w-3" />
          Add Effect
        </button>
        {menuOpen && (
          <div role="menu" className="absolute bottom-full left-0 right-0 z-50 mb-1 rounded-md border border-panel-border bg-panel py-1 shadow-xl">
            {EFFECT_TYPES.map((entry) => (
              <button
                key={entry.value}
                type="button"
                role="menuitem"
                onClick={() => {
                  onAdd(entry.value)
                  setMenuOpen(false)
                }}
                className="block w-full cursor-pointer px-3 py-1.5 text-left text-xs text-text-primary hover:bg-surface"
              >
                {entry.label}
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  )
}
