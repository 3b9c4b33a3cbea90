import { useState, type RefObject } from 'react'
import { ColorSlider, ColorSliders } from './ColorSliders'
import { ColorSwatches } from './ColorSwatches'
import { ColorWheel } from './ColorWheel'
import { HexInput } from './HexInput'
import { AnchoredPopover } from './AnchoredPopover'

export const COLOR_PICKER_TABS = [
  { id: 'swatches', label: 'Swatches' },
  { id: 'wheel', label: 'Wheel' },
  { id: 'sliders', label: 'Sliders' },
] as const

type ColorPickerTab = (typeof COLOR_PICKER_TABS)[number]['id']

const PICKER_WIDTH = 260
/** The height assumed when placing the popover. */
const PICKER_PLACEMENT_HEIGHT = 400

const CHECKERBOARD =
  'repeating-conic-gradient(#ccc 0% 25%, transparent 0% 50%) 0 0 / 8px 8px'

export interface ColorPickerProps {
  value: string
  onChange: (color: string) => void
  onClose: () => void
  showOpacity?: boolean
  opacity?: number
  onOpacityChange?: (opacity: number) => void
  anchorRef?: RefObject<HTMLElement | null>
}

/** The colour popover beside its anchor; it never closes itself, it asks through onClose. */
export function ColorPicker({
  value,
  onChange,
  onClose,
  showOpacity = false,
  opacity = 100,
  onOpacityChange,
  anchorRef,
}: ColorPickerProps) {
  const [tab, setTab] = useState<ColorPickerTab>('swatches')
  return (
    <AnchoredPopover
      anchorRef={anchorRef}
      width={PICKER_WIDTH}
      placementHeight={PICKER_PLACEMENT_HEIGHT}
      onClose={onClose}
      label="Color picker"
      testId="color-picker"
      className="fixed z-[9999] overflow-hidden rounded-xl border border-panel-border bg-panel shadow-[0_25px_50px_-12px_rgba(0,0,0,0.25)]"
      style={{ width: PICKER_WIDTH }}
    >
      <div className="flex border-b border-panel-border">
        {COLOR_PICKER_TABS.map((item) => (
          <button
            key={item.id}
            type="button"
            role="tab"
            aria-selected={tab === item.id}
            onClick={() => setTab(item.id)}
            className={`-mb-px flex-1 cursor-pointer border-b-2 px-2 py-2 text-xs font-medium transition-colors ${
              tab === item.id
                ? 'border-accent bg-surface text-text-primary'
                : 'border-transparent text-panel-muted hover:bg-surface/50 hover:text-text-primary'
            }`}
          >
            {item.label}
          </button>
        ))}
      </div>
      <div className="scrollbar-thin max-h-[360px] overflow-y-auto p-3">
        {tab === 'swatches' && <ColorSwatches value={value} onChange={onChange} />}
        {tab === 'wheel' && <ColorWheel value={value} onChange={onChange} />}
        {tab === 'sliders' && <ColorSliders value={value} onChange={onChange} />}
      </div>
      <div className="flex flex-col gap-3 border-t border-panel-border p-3">
        <HexInput value={value} onChange={onChange} />
        {showOpacity && onOpacityChange && (
          <ColorSlider
            label="Opacity"
            value={opacity}
            min={0}
            max={100}
            unit="%"
            gradient={CHECKERBOARD}
            overlay={`linear-gradient(to right, transparent, ${value})`}
            onChange={onOpacityChange}
          />
        )}
      </div>
    </AnchoredPopover>
  )
}
