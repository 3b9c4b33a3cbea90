// The two hexadecimal fields (the colour field's and the picker's) hold at most six
// digits, so a key typed into a full field is refused instead of shifting the digits
// along. A paste is cleaned first: "#a1b2c3" over a selected field gives its six digits.
import type { ClipboardEvent } from 'react'

export const HEX_DIGITS_MAX = 6

/** The hexadecimal digits of a text, at most six, upper-cased. */
export function hexDigits(text: string): string {
  return text.replace(/[^0-9a-fA-F]/g, '').slice(0, HEX_DIGITS_MAX).toUpperCase()
}

/**
 * Pastes the clipboard's hexadecimal digits in place of the field's selection and
 * hands the resulting text to `apply`, as typing would.
 */
export function pasteHexDigits(event: ClipboardEvent<HTMLInputElement>, apply: (text: string) => void): void {
  const input = event.currentTarget
  const pasted = event.clipboardData.getData('text').replace(/[^0-9a-fA-F]/g, '')
  event.preventDefault()
  const start = input.selectionStart ?? input.value.length
  const end = input.selectionEnd ?? start
  apply(input.value.slice(0, start) + pasted + input.value.slice(end))
}
