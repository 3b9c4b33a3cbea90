export const SWATCH_COLORS: readonly string[] = [
  '#ef4444', '#dc2626', '#b91c1c', '#f97316', '#ea580c', '#c2410c',
  '#f59e0b', '#d97706', '#b45309', '#22c55e', '#16a34a', '#15803d',
  '#14b8a6', '#0d9488', '#0f766e', '#3b82f6', '#2563eb', '#1d4ed8',
  '#6366f1', '#4f46e5', '#4338ca', '#a855f7', '#9333ea', '#7e22ce',
  '#ec4899', '#db2777', '#be185d', '#ffffff', '#f5f5f5', '#d4d4d4',
  '#a3a3a3', '#737373', '#525252', '#262626', '#171717', '#000000',
]

export interface ColorSwatchesProps {
  value: string
  onChange: (color: string) => void
}

/** The fixed palette; a swatch reports its own lower-case text. */
export function ColorSwatches({ value, onChange }: ColorSwatchesProps) {
  const current = value.toLowerCase()
  return (
    <div className="grid grid-cols-6 gap-1.5">
      {SWATCH_COLORS.map((color) => {
        const selected = color === current
        return (
          <button
            key={color}
            type="button"
            title={color}
            data-swatch={color}
            aria-pressed={selected}
            onClick={() => onChange(color)}
            style={{ backgroundColor: color }}
            className={`h-7 w-7 cursor-pointer rounded-md border transition-transform hover:scale-110 ${
              selected ? 'scale-105 border-accent ring-2 ring-accent/30' : 'border-panel-border hover:border-panel-muted'
            }`}
          />
        )
      })}
    </div>
  )
}
