// What a paste offers the import: SVG texts and data URLs found in the clipboard's
// HTML and plain text. Clipboard HTML is only ever parsed into an inert document
// (DOMParser: no scripts run, nothing loads) and read back as attribute texts.
// A paste can be megabytes of anything, so every search here runs in time
// linear in the text: no pattern is retried from each position of a long run.
import { decodeBase64, extractSvgFromHtml, isDesignToolClipboard, svgStretches } from './svgMarkup'

/** The part of a clipboard (a DataTransfer) the text readers need. */
export interface ClipboardText {
  getData(format: string): string
}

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
    for (const stretch of svgStretches(html)) found.push(stretch)
  }
  const plain = clipboard.getData('text/plain')
  if (plain) {
    if (plain.includes('<svg')) for (const stretch of svgStretches(plain)) found.push(stretch)
    else if (looksLikeSvgPathData(plain)) found.push(plain)
  }
  return distinct(found)
}

/** The data URLs that url(...) arguments of one style attribute name. */
function styleDataUrls(style: string): string[] {
  const out: string[] = []
  const opening = /url\(/gi
  for (let match = opening.exec(style); match; match = opening.exec(style)) {
    const start = match.index + match[0].length
    const end = style.indexOf(')', start)
    // No ")" after this "url(": none after a later one either.
    if (end === -1) break
    opening.lastIndex = end + 1
    let argument = style.slice(start, end).trim()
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
    // Appended one by one: a pasted page may hold more matches than a call takes arguments.
    for (const styled of Array.from(parsed.querySelectorAll('[style]'))) for (const url of styleDataUrls(styled.getAttribute('style') ?? '')) found.push(url)
    for (const url of html.match(DATA_URL_PATTERN) ?? []) found.push(url)
    const embedded = sniffEmbeddedImage(html)
    if (embedded) found.push(embedded)
  }
  const plain = clipboard.getData('text/plain')
  if (plain) for (const url of plain.match(DATA_URL_PATTERN) ?? []) found.push(url)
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
  const value = firstBase64DataAttribute(html)
  if (value === null) return null
  const bytes = decodeBase64(value)
  if (!bytes) return null
  if (bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) return `data:image/png;base64,${value}`
  if (bytes[0] === 0xff && bytes[1] === 0xd8) return `data:image/jpeg;base64,${value}`
  return null
}

/**
 * The value of the first attribute named "data-" and more whose double-quoted
 * value is at least 100 base64 characters. An attribute name is read as a
 * whole run of name characters (the look-behind), so a run such as
 * "data-data-data-..." is examined once rather than from each of its positions.
 */
function firstBase64DataAttribute(html: string): string | null {
  const name = /(?<![A-Za-z0-9_-])[A-Za-z0-9_-]+="/g
  const value = /([A-Za-z0-9+/=]{100,})"/y
  for (let match = name.exec(html); match; match = name.exec(html)) {
    const at = match[0].indexOf('data-')
    // "data-" and at least one more name character before the '="'.
    if (at === -1 || at + 'data-'.length >= match[0].length - '="'.length) continue
    value.lastIndex = name.lastIndex
    const found = value.exec(html)
    if (found) return found[1]
  }
  return null
}
