// What a paste offers the import: SVG texts and data URLs found in the clipboard's
// HTML and plain text. Clipboard HTML is only ever parsed into an inert document
// (DOMParser: no scripts run, nothing loads) and read back as attribute texts.
import { decodeBase64, extractSvgFromHtml, isDesignToolClipboard } from './svgMarkup'

/** The part of a clipboard (a DataTransfer) the text readers need. */
export interface ClipboardText {
  getData(format: string): string
}

const SVG_STRETCHES = /<svg[\s\S]*?<\/svg>/gi
const PATH_COMMAND = /[MmZzLlHhVvCcSsQqTtAa]/
const PATH_DATA = /^[MmZzLlHhVvCcSsQqTtAa0-9,.+\-\s]+$/
// "data:", a media family, "/", then at least two characters up to a quotation
// mark, whitespace or ")". A tag's "<" ends it too: no URL holds one unescaped,
// and without it a data URL in an HTML text node would swallow the markup after it.
const DATA_URL_PATTERN = /data:(?:image|video|audio)\/[A-Za-z0-9.+-][^"'\s)<]+/g
const MEDIA_DATA_URL = /^data:(?:image|video|audio)/i

/** Inputs, text areas and editable content keep the platform's own paste. */
export function isTextEditingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false
  const element = target as HTMLElement
  const tag = element.tagName.toLowerCase()
  if (tag === 'input' || tag === 'textarea') return true
  if (element.isContentEditable === true) return true
  // Where isContentEditable is missing (test DOMs), the nearest marked ancestor decides.
  const editingHost = element.closest('[contenteditable]')
  return editingHost !== null && editingHost.getAttribute('contenteditable') !== 'false'
}

/** Bare SVG path data: only command letters, digits, separators and signs, at most 2000 characters. */
export function looksLikeSvgPathData(text: string): boolean {
  const trimmed = text.trim()
  return trimmed !== '' && trimmed.length <= 2000 && PATH_COMMAND.test(trimmed) && PATH_DATA.test(trimmed)
}

function distinct(texts: readonly string[]): string[] {
  return [...new Set(texts)]
}

export function extractSvgFromClipboard(clipboard: ClipboardText): string[] {
  const found: string[] = []
  const html = clipboard.getData('text/html')
  if (html) {
    if (isDesignToolClipboard(html)) {
      const svg = extractSvgFromHtml(html)
      if (svg) found.push(svg)
    }
    found.push(...(html.match(SVG_STRETCHES) ?? []))
  }
  const plain = clipboard.getData('text/plain')
  if (plain) {
    if (plain.includes('<svg')) found.push(...(plain.match(SVG_STRETCHES) ?? []))
    else if (looksLikeSvgPathData(plain)) found.push(plain)
  }
  return distinct(found)
}

/** The data URLs that url(...) arguments of one style attribute name. */
function styleDataUrls(style: string): string[] {
  const out: string[] = []
  for (const match of style.matchAll(/url\(([^)]*)\)/gi)) {
    let argument = match[1].trim()
    const quote = argument[0]
    if (quote === '"' || quote === "'") {
      argument = argument.slice(1)
      if (argument.endsWith(quote)) argument = argument.slice(0, -1)
    }
    if (MEDIA_DATA_URL.test(argument)) out.push(argument)
  }
  return out
}

export function extractDataUrlsFromClipboard(clipboard: ClipboardText): string[] {
  const found: string[] = []
  const html = clipboard.getData('text/html')
  if (html) {
    const parsed = new DOMParser().parseFromString(html, 'text/html')
    for (const image of Array.from(parsed.querySelectorAll('img'))) {
      const src = image.getAttribute('src')
      if (src?.startsWith('data:')) found.push(src)
    }
    for (const image of Array.from(parsed.getElementsByTagNameNS('http://www.w3.org/2000/svg', 'image'))) {
      const href = image.getAttribute('href') || image.getAttributeNS('http://www.w3.org/1999/xlink', 'href') || image.getAttribute('xlink:href')
      if (href?.startsWith('data:')) found.push(href)
    }
    for (const styled of Array.from(parsed.querySelectorAll('[style]'))) found.push(...styleDataUrls(styled.getAttribute('style') ?? ''))
    found.push(...(html.match(DATA_URL_PATTERN) ?? []))
    const embedded = sniffEmbeddedImage(html)
    if (embedded) found.push(embedded)
  }
  const plain = clipboard.getData('text/plain')
  if (plain) found.push(...(plain.match(DATA_URL_PATTERN) ?? []))
  return distinct(found)
}

/** A picture that another application embedded in its clipboard HTML, as a data URL. */
export function sniffEmbeddedImage(html: string): string | null {
  const inline = /data:image\/(?:png|jpeg|webp);base64,[A-Za-z0-9+/=]+/.exec(html)
  if (inline) return inline[0]
  const background = /background-image:\s*url\(["']?(data:image\/[^"')\s]*)/i.exec(html)
  if (background) return background[1]
  // Some applications carry the picture only as base64 in a data attribute; the
  // file signature says what it is. Only the first such attribute counts.
  const attribute = /data-[A-Za-z0-9_-]+="([A-Za-z0-9+/=]{100,})"/.exec(html)
  if (!attribute) return null
  const bytes = decodeBase64(attribute[1])
  if (!bytes) return null
  if (bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) return `data:image/png;base64,${attribute[1]}`
  if (bytes[0] === 0xff && bytes[1] === 0xd8) return `data:image/jpeg;base64,${attribute[1]}`
  return null
}
