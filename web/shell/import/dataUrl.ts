// Data URLs as the paste import reads them.
import { decodeBase64 } from './svgMarkup'

export interface ParsedDataUrl {
  mimeType: string
  isBase64: boolean
  data: string
}

// A MIME type, optionally ";base64", a comma and data with no line breaks; any
// other parameter (a character set, say) makes the text unreadable here.
const DATA_URL = /^data:([^;,]+)(;base64)?,(.*)$/

export function parseDataUrl(text: string): ParsedDataUrl | null {
  const match = DATA_URL.exec(text)
  if (!match) return null
  return { mimeType: match[1], isBase64: match[2] !== undefined, data: match[3] }
}

/** The SVG text inside an SVG data URL; null for other types or data that does not decode. */
export function svgTextFromDataUrl(parsed: ParsedDataUrl): string | null {
  if (!parsed.mimeType.includes('image/svg+xml')) return null
  if (parsed.isBase64) {
    const bytes = decodeBase64(parsed.data)
    if (!bytes) return null
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes)
    } catch {
      return null
    }
  }
  try {
    return decodeURIComponent(parsed.data)
  } catch {
    return null
  }
}
