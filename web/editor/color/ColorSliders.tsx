import { hexToHsl, hexToRgb, hslToHex, rgbToHex } from './colorConversions'

export interface ColorSliderProps {
  label: string
  value: number
  min: number
  max: number
  /** A CSS background for the strip. */
  gradient: string
  /** A second background laid over the first (a colour over a checkerboard). */
  overlay?: string
  /** Shown after the value, e.g. "%". */
  unit?: string
  onChange: (value: number) => void
}

export function ColorSlider({ label, value, min, max, gradient, overlay, unit, onChange }: ColorSliderProps) {
  return (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-xs text-panel-muted">
        <span>{label}</span>
        <span>
          {value}
          {unit}
        </span>
      </div>
      <div className="relative h-4 rounded-md" style={{ background: gradient }}>
        {overlay && <div className="absolute inset-0 rounded-md" style={{ background: overlay }} />}
        <input
          type="range"
          aria-label={label}
          min={min}
          max={max}
          step={1}
          value={value}
          onChange={(event) => onChange(Number(event.target.value))}
          className="absolute inset-0 h-full w-full cursor-pointer opacity-0"
        />
        <span
          className="pointer-events-none absolute top-1/2 h-3 w-3 -translate-y-1/2 rounded-full border border-gray-300 bg-white shadow-sm"
          style={{ left: `calc(${((value - min) * 100) / (max - min)}% - 6px)` }}
        />
      </div>
    </div>
  )
}

export interface ColorSlidersProps {
  value: string
  onChange: (color: string) => void
}

interface SliderRow {
  label: string
  value: number
  max: number
  gradient: string
  /** The colour with this row's channel at `n`. */
  toHex: (n: number) => string
}

function SliderGroup({ heading, rows, onChange }: { heading: string; rows: SliderRow[]; onChange: (color: string) => void }) {
  return (
    <div className="flex flex-col gap-2">
      <span className="text-xs uppercase tracking-wider text-panel-muted">{heading}</span>
      {rows.map((row) => (
        <ColorSlider
          key={row.label}
          label={row.label}
          value={row.value}
          min={0}
          max={row.max}
          gradient={row.gradient}
          onChange={(n) => onChange(row.toHex(n))}
        />
      ))}
    </div>
  )
}

export function ColorSliders({ value, onChange }: ColorSlidersProps) {
  const { h, s, l } = hexToHsl(value)
  const hsl: SliderRow[] = [
    {
      label: 'Hue',
      value: h,
      max: 360,
      gradient: 'linear-gradient(to right, #ff0000, #ffff00, #00ff00, #00ffff, #0000ff, #ff00ff, #ff0000)',
      toHex: (n) => hslToHex(n, s, l),
    },
    {
      label: 'Saturation',
      value: s,
      max: 100,
      gradient: `linear-gradient(to right, ${hslToHex(h, 0, l)}, ${hslToHex(h, 100, l)})`,
      toHex: (n) => hslToHex(h, n, l),
    },
    {
      label: 'Lightness',
      value: l,
      max: 100,
      gradient: `linear-gradient(to right, #000000, ${hslToHex(h, s, 50)}, #ffffff)`,
      toHex: (n) => hslToHex(h, s, n),
    },
  ]
  // Red, green and blue work alike: each row runs its own channel from 0 to 255.
  const { r, g, b } = hexToRgb(value)
  const rgb = [r, g, b]
  const withChannel = (channel: number, n: number) => {
    const next = [...rgb]
    next[channel] = n
    return rgbToHex(next[0], next[1], next[2])
  }
  const rgbRows: SliderRow[] = ['Red', 'Green', 'Blue'].map((label, channel) => ({
    label,
    value: rgb[channel],
    max: 255,
    gradient: `linear-gradient(to right, ${withChannel(channel, 0)}, ${withChannel(channel, 255)})`,
    toHex: (n) => withChannel(channel, n),
  }))
  return (
    <div className="flex flex-col gap-4">
      <div className="h-10 w-full rounded-lg border border-panel-border" style={{ backgroundColor: value }} />
      <SliderGroup heading="HSL" rows={hsl} onChange={onChange} />
      <SliderGroup heading="RGB" rows={rgbRows} onChange={onChange} />
    </div>
  )
}
