// Pasted SVG as text: turn markup or bare path data into self-contained markup,
// measure it and wrap it in a data URL. Everything here works on the text alone;
// pasted markup is never handed to a DOM parser that could run it, and the page
// only ever shows it through an image (see the import flows).

export const SVG_NAMESPACE = 'http://www.w3.org/2000/svg'
export const XLINK_NAMESPACE = 'http://www.w3.org/1999/xlink'

export interface SvgSize {
  width: number
  height: number
}

const DESIGN_TOOL_COMMENT = /<!--\(figma\)([A-Za-z0-9+/=]+)\(\/figma\)-->/

/** Puts ` name="value"` directly behind the first "<svg", before anything inserted earlier. */
function insertRootAttribute(markup: string, name: string, value: string): string {
  const at = markup.indexOf('<svg')
  if (at === -1) return markup
  const end = at + '<svg'.length
  return `${markup.slice(0, end)} ${name}="${value}"${markup.slice(end)}`
}

/** True when the markup paints with a fill or stroke of its own, or defines paint. */
function paintsItself(markup: string): boolean {
  // A quoted fill value with four characters in a row that are not "n", "o", "n", "e"
  // in that order: any real colour but "none" (and not a three-letter name like red).
  const fill = /fill=["'][^"']*?[^n"'][^o"'][^n"'][^e"']/.test(markup) || /fill:#[0-9a-fA-F]/.test(markup) || markup.includes('fill:rgb')
  const stroke = /stroke=["'][^"'n]/.test(markup) || markup.includes('stroke:#')
  const definitions = /<(?:defs|pattern|linearGradient|radialGradient|clipPath|mask)[\s>]/i.test(markup)
  return fill || stroke || definitions
}

/** Namespaces, a black fill where nothing paints, no 100 % sizes (an image has no box to fill). */
export function normalizeSvgMarkup(markup: string): string {
  let out = markup
  if (!out.includes('xmlns=')) out = insertRootAttribute(out, 'xmlns', SVG_NAMESPACE)
  if (out.includes('xlink:href') && !out.includes('xmlns:xlink')) out = insertRootAttribute(out, 'xmlns:xlink', XLINK_NAMESPACE)
  out = out.replace(/currentColor/gi, '#000000')
  if (!paintsItself(out)) out = insertRootAttribute(out, 'fill', '#000000')
  return out.replace(/\s(?:width|height)=(["'])100%\1/gi, '')
}

function escapeAttribute(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')
}

/**
 * Self-contained markup from pasted markup or path data; null for an empty text.
 * Path data is wrapped in a 100 x 100 picture with a black fill.
 */
export function toSvgMarkup(text: string | null | undefined): string | null {
  if (!text || text.trim() === '') return null
  if (text.includes('<svg')) return normalizeSvgMarkup(text)
  // Path data that passed the paste's character check has nothing to escape; the
  // escaping only keeps any other text from closing the attribute.
  return `<svg xmlns="${SVG_NAMESPACE}" viewBox="0 0 100 100"><path d="${escapeAttribute(text)}" fill="#000000"/></svg>`
}

export function svgToDataUrl(markup: string): string {
  return `data:image/svg+xml;utf8,${encodeURIComponent(markup)}`
}

/** The number of the first width or height attribute (units px, pt, em, rem ignored), or NaN. */
function firstLength(markup: string, name: 'width' | 'height'): number {
  const value = '([0-9.]+)(?:px|pt|em|rem)?'
  const pattern = new RegExp(`\\s${name}=(?:"${value}"|'${value}'|${value}(?=[\\s/>]|$))`, 'i')
  const match = pattern.exec(markup)
  return match ? Number.parseFloat(match[1] ?? match[2] ?? match[3]) : Number.NaN
}

/** The picture's size from its first width and height attributes, else from its viewBox; null when neither says. */
export function getSvgSize(markup: string): SvgSize | null {
  const width = firstLength(markup, 'width')
  const height = firstLength(markup, 'height')
  if (width > 0 && height > 0) return { width, height }
  const viewBox = /viewBox=(["'])([^"']*)\1/i.exec(markup)
  if (!viewBox) return null
  const numbers = viewBox[2].trim().split(/[\s,]+/).map(Number)
  if (numbers.length !== 4) return null
  const [, , boxWidth, boxHeight] = numbers
  if (!Number.isFinite(boxWidth) || !Number.isFinite(boxHeight) || boxWidth <= 0 || boxHeight <= 0) return null
  if (width > 0) return { width, height: (width * boxHeight) / boxWidth }
  if (height > 0) return { width: (height * boxWidth) / boxHeight, height }
  return { width: boxWidth, height: boxHeight }
}

/**
 * Every stretch from "<svg" to the nearest "</svg>" after it (any letter case,
 * across lines), in order, at most `limit` of them. One pass over the text: a
 * pasted text full of "<svg" with no closing tag must not make a search from
 * every opening.
 */
export function svgStretches(text: string, limit = Infinity): string[] {
  const stretches: string[] = []
  const opening = /<svg/gi
  const closing = /<\/svg>/gi
  while (stretches.length < limit) {
    const start = opening.exec(text)
    if (!start) break
    closing.lastIndex = start.index + start[0].length
    const end = closing.exec(text)
    // No closing tag after this opening: none after a later one either.
    if (!end) break
    opening.lastIndex = end.index + end[0].length
    stretches.push(text.slice(start.index, opening.lastIndex))
  }
  return stretches
}

/** Whether clipboard HTML carries a design tool's clipboard markers. */
export function isDesignToolClipboard(html: string): boolean {
  return html.includes('<!--(figma)') || html.includes('<!--(figmeta)') || html.includes('data-figma')
}

/** The first SVG in clipboard HTML, also inside a design tool's base64 clipboard comment. */
export function extractSvgFromHtml(html: string): string | null {
  const [plain] = svgStretches(html, 1)
  if (plain) return plain
  const comment = DESIGN_TOOL_COMMENT.exec(html)
  if (!comment) return null
  const bytes = decodeBase64(comment[1])
  if (!bytes) return null
  const [decoded] = svgStretches(new TextDecoder().decode(bytes), 1)
  return decoded ?? null
}

/** Standard base64 to bytes; null when the text is not base64. */
export function decodeBase64(text: string): Uint8Array | null {
  try {
    const binary = atob(text)
    const bytes = new Uint8Array(binary.length)
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i)
    return bytes
  } catch {
    return null
  }
}
