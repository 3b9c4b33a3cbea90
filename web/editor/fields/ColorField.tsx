import { useRef, useState } from 'react'
import { ColorPicker } from '../color/ColorPicker'
import { HEX_DIGITS_MAX, hexDigits, pasteHexDigits } from '../color/hexText'
import { colorParts } from '../../model/colorParts'

export interface ColorFieldProps {
  value: string
  onChange: (color: string) => void
  label?: string
  showOpacity?: boolean
}

/** Opacity in whole per cent of any colour the document takes; 100 for a text that is no colour. */
export function colorOpacity(value: string): number {
  const parts = colorParts(value)
  return parts ? Math.floor(parts.alpha * 100 + 0.5) : 100
}

/** "#RRGGBB" as given, followed by the alpha pair when the opacity is below 100. */
export function withOpacity(color: string, opacity: number): string {
  if (opacity >= 100) return color
  const alpha = Math.floor((opacity * 255) / 100 + 0.5)
  return color + alpha.toString(16).padStart(2, '0').toUpperCase()
}

/** A swatch that opens the colour picker, beside a hexadecimal field; translucent colours keep their alpha. */
export function ColorField({ value, onChange, label, showOpacity = false }: ColorFieldProps) {
  const [open, setOpen] = useState(false)
  const swatch = useRef<HTMLButtonElement>(null)
  // The colour as "#RRGGBB" whatever form the document holds it in ("red", "#fff8",
  // rgb() ...), so that the hex box, the picker and an opacity move all start from it.
  const colorPart = colorParts(value)?.hex ?? '#000000'
  const opacity = colorOpacity(value)
  const emit = (color: string) => onChange(withOpacity(color, opacity))
  // The field keeps no text of its own: only six digits make a colour.
  const applyText = (text: string) => {
    const digits = hexDigits(text)
    if (digits.length === HEX_DIGITS_MAX) emit('#' + digits)
  }

  return (
    <div className="flex flex-col" data-color-field={label ?? ''}>
      {label && <span className="mb-1 text-[10px] font-medium uppercase tracking-wider text-panel-muted">{label}</span>}
      <div className="flex items-center gap-1.5">
        <button
          ref={swatch}
          type="button"
          aria-label="Open color picker"
          onMouseDown={(event) => {
            event.stopPropagation()
            event.nativeEvent.stopImmediatePropagation()
          }}
          onClick={() => setOpen((current) => !current)}
          style={{ backgroundColor: value }}
          className="h-6 w-6 shrink-0 cursor-pointer rounded-md border border-panel-border shadow-sm transition-transform hover:scale-105"
        />
        <div className="flex min-w-0 flex-1">
          <span className="flex items-center rounded-l-md border border-r-0 border-panel-border bg-surface px-1.5 text-xs text-panel-muted">
            #
          </span>
          <input
            type="text"
            aria-label={label ? `${label} hex` : 'Hex color'}
            placeholder="000000"
            maxLength={HEX_DIGITS_MAX}
            value={colorPart.slice(1)}
            onChange={(event) => applyText(event.target.value)}
            onPaste={(event) => pasteHexDigits(event, applyText)}
            className="min-w-0 flex-1 rounded-r-md border border-panel-border bg-surface-2 px-2 py-1 font-mono text-xs uppercase text-text-primary outline-none focus:border-accent"
          />
        </div>
      </div>
      {open && (
        <ColorPicker
          value={colorPart}
          onChange={emit}
          onClose={() => setOpen(false)}
          showOpacity={showOpacity}
          opacity={opacity}
          onOpacityChange={(next) => onChange(withOpacity(colorPart, next))}
          anchorRef={swatch}
        />
      )}
    </div>
  )
}
