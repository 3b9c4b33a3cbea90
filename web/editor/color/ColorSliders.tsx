import { hexToHsl, hexToRgb, hslToHex, rgbToHex } from './colorConversions'

export interface ColorSliderProps {
  label: string
  value: number
  min: number
  max: number
  /** A CSS background for the strip. */
  gradient: string
  onChange: (value: number) => void
}

export function ColorSlider({ label, value, min, max, gradient, onChange }: ColorSliderProps) {
  return (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-xs text-panel-muted">
        <span>{label}</span>
        <span>{value}</span>
      </div>
      <div className="relative h-4 rounded-md" style={{ background: gradient }}>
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
          style={{ left: `calc(${((value - min) / (max - min)) * 100}% - 6px)` }}
        />
      </div>
    </div>
  )
}

export interface ColorSlidersProps {
  value: string
  onChange: (color: string) => void
}

export function ColorSliders({ value, onChange }: ColorSlidersProps) {
  const { h, s, l } = hexToHsl(value)
  const { r, g, b } = hexToRgb(value)
  const heading = 'text-xs uppercase tracking-wider text-panel-muted'
  return (
    <div className="flex flex-col gap-4">
      <div className="h-10 w-full rounded-lg border border-panel-border" style={{ backgroundColor: value }} />
      <div className="flex flex-col gap-2">
        <span className={heading}>HSL</span>
        <ColorSlider
          label="Hue"
          value={h}
          min={0}
          max={360}
          gradient="linear-gradient(to right, #ff0000, #ffff00, #00ff00, #00ffff, #0000ff, #ff00ff, #ff0000)"
          onChange={(n) => onChange(hslToHex(n, s, l))}
        />
        <ColorSlider
          label="Saturation"
          value={s}
          min={0}
          max={100}
          gradient={`linear-gradient(to right, ${hslToHex(h, 0, l)}, ${hslToHex(h, 100, l)})`}
          onChange={(n) => onChange(hslToHex(h, n, l))}
        />
        <ColorSlider
          label="Lightness"
          value={l}
          min={0}
          max={100}
          gradient={`linear-gradient(to right, #000000, ${hslToHex(h, s, 50)}, #ffffff)`}
          onChange={(n) => onChange(hslToHex(h, s, n))}
        />
      </div>
      <div className="flex flex-col gap-2">
        <span className={heading}>RGB</span>
        <ColorSlider
          label="Red"
          value={r}
          min={0}
          max={255}
          gradient={`linear-gradient(to right, ${rgbToHex(0, g, b)}, ${rgbToHex(255, g, b)})`}
          onChange={(n) => onChange(rgbToHex(n, g, b))}
        />
        <ColorSlider
          label="Green"
          value={g}
          min={0}
          max={255}
          gradient={`linear-gradient(to right, ${rgbToHex(r, 0, b)}, ${rgbToHex(r, 255, b)})`}
          onChange={(n) => onChange(rgbToHex(r, n, b))}
        />
        <ColorSlider
          label="Blue"
          value={b}
          min={0}
          max={255}
          gradient={`linear-gradient(to right, ${rgbToHex(r, g, 0)}, ${rgbToHex(r, g, 255)})`}
          onChange={(n) => onChange(rgbToHex(r, g, n))}
        />
      </div>
    </div>
  )
}
