import { useEffect, useState } from 'react'
import { isValidHex, normalizeHex } from './colorConversions'
import { HEX_DIGITS_MAX, hexDigits, pasteHexDigits } from './hexText'

export interface HexInputProps {
  value: string
  onChange: (color: string) => void
  className?: string
}

const digitsOf = (value: string) => value.replace('#', '').toUpperCase()

/** Hexadecimal entry: commits on the keystroke that completes six digits. */
export function HexInput({ value, onChange, className = '' }: HexInputProps) {
  const [text, setText] = useState(() => digitsOf(value))
  useEffect(() => setText(digitsOf(value)), [value])
  const applyText = (typed: string) => {
    const next = hexDigits(typed)
    setText(next)
    if (isValidHex(next)) onChange(normalizeHex(next))
  }

  return (
    <div className={`flex ${className}`}>
      <span className="flex items-center rounded-l-md border border-r-0 border-panel-border bg-surface px-2 text-xs text-panel-muted">
        #
      </span>
      <input
        type="text"
        aria-label="Hex color"
        placeholder="000000"
        maxLength={HEX_DIGITS_MAX}
        value={text}
        onChange={(event) => applyText(event.target.value)}
        onPaste={(event) => pasteHexDigits(event, applyText)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            if (isValidHex(text)) onChange(normalizeHex(text))
            event.currentTarget.blur()
          } else if (event.key === 'Escape') {
            setText(digitsOf(value))
            event.currentTarget.blur()
          }
        }}
        onBlur={() => {
          if (!isValidHex(text)) setText(digitsOf(value))
        }}
        className="min-w-0 flex-1 rounded-r-md border border-panel-border bg-surface-2 px-2 py-1 font-mono text-xs uppercase text-text-primary outline-none focus:border-accent"
      />
    </div>
  )
}
