import { describe, expect, it } from 'vitest'
import { extractDataUrlsFromClipboard, extractSvgFromClipboard, isTextEditingTarget, looksLikeSvgPathData, sniffEmbeddedImage } from './clipboardContent'
import { parseDataUrl, svgTextFromDataUrl } from './dataUrl'

function clipboard(data: { html?: string; plain?: string }) {
  return { getData: (format: string) => (format === 'text/html' ? data.html : format === 'text/plain' ? data.plain : undefined) ?? '' }
}

// A PNG's first bytes, padded to more than 100 base64 characters.
const PNG_BASE64 = btoa(String.fromCharCode(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...new Array(80).fill(0)))
const JPEG_BASE64 = btoa(String.fromCharCode(0xff, 0xd8, 0xff, ...new Array(80).fill(1)))
const GIF_BASE64 = btoa('GIF89a' + 'x'.repeat(80))

describe('parseDataUrl', () => {
  it.each([
    ['data:image/png;base64,iVBO', { mimeType: 'image/png', isBase64: true, data: 'iVBO' }],
    ['data:image/svg+xml,%3Csvg%3E', { mimeType: 'image/svg+xml', isBase64: false, data: '%3Csvg%3E' }],
    ['data:audio/mpeg;base64,', { mimeType: 'audio/mpeg', isBase64: true, data: '' }],
    ['data:image/svg+xml;charset=utf-8,%3Csvg%3E', null],
    ['data:;base64,AAAA', null],
    ['data:image/png;base64,AA\nAA', null],
    ['https://example.com/a.png', null],
  ])('%j', (text, expected) => {
    expect(parseDataUrl(text)).toEqual(expected)
  })

  it.each([
    ['data:image/svg+xml,%3Csvg%20width%3D%221%22%3E', '<svg width="1">'],
    [`data:image/svg+xml;base64,${btoa('<svg>ü</svg>'.replace('ü', '\u00c3\u00bc'))}`, '<svg>ü</svg>'],
    ['data:image/svg+xml,%E0%A4%A', null],
    ['data:image/svg+xml;base64,***', null],
    ['data:image/png;base64,AAAA', null],
  ])('SVG text of %j', (url, expected) => {
    expect(svgTextFromDataUrl(parseDataUrl(url)!)).toBe(expected)
  })
})

describe('looksLikeSvgPathData', () => {
  it.each([
    ['M10 10 L90 90', true],
    ['  m0,0 l-1.5e0 +2 z \n', false],
    ['m0,0 l-1.5 +2 z', true],
    ['Class', true],
    ['Hello', false],
    ['123 456', false],
    ['   ', false],
    [`M${' 1'.repeat(999)}`, true],
    [`M${' 1'.repeat(1000)}`, false],
  ])('%j -> %s', (text, expected) => {
    expect(looksLikeSvgPathData(text)).toBe(expected)
  })
})

describe('extractSvgFromClipboard', () => {
  it('takes every SVG of the HTML and of the plain text once, in order', () => {
    const html = '<div><svg id="1"></svg> <SVG id="2"></SVG></div>'
    expect(extractSvgFromClipboard(clipboard({ html, plain: '<svg id="2"></SVG> <svg id="3"></svg>' }))).toEqual([
      '<svg id="1"></svg>',
      '<SVG id="2"></SVG>',
      '<svg id="2"></SVG>',
      '<svg id="3"></svg>',
    ])
  })

  it('puts the design tool\'s SVG first and takes path data from plain text', () => {
    const figma = `<meta data-figma="1"><!--(figma)${btoa('<svg id="f"></svg>')}(/figma)-->`
    expect(extractSvgFromClipboard(clipboard({ html: figma }))).toEqual(['<svg id="f"></svg>'])
    expect(extractSvgFromClipboard(clipboard({ plain: 'M10 10 L90 90' }))).toEqual(['M10 10 L90 90'])
    expect(extractSvgFromClipboard(clipboard({ plain: 'just words' }))).toEqual([])
  })
})

describe('extractDataUrlsFromClipboard', () => {
  const png = 'data:image/png;base64,AAAA'
  const jpeg = 'data:image/jpeg;base64,BBBB'
  const webp = 'data:image/webp;base64,CCCC'

  it('reads images, SVG image links and style urls, then the raw text, each once', () => {
    const html = [
      `<img src="${png}"><img src="https://x/y.png">`,
      `<svg><image xlink:href="${jpeg}"/><image href="https://x/z.png"/></svg>`,
      `<div style="background: url('${webp}') no-repeat, url(DATA:video/mp4;base64,DDDD)"></div>`,
      `<p>${png}</p><a title="data:audio/ogg;base64,EEEE">x</a>`,
    ].join('')
    expect(extractDataUrlsFromClipboard(clipboard({ html }))).toEqual([
      png,
      jpeg,
      webp,
      'DATA:video/mp4;base64,DDDD',
      'data:audio/ogg;base64,EEEE',
    ])
  })

  it('never runs script from the HTML it reads', () => {
    const before = (globalThis as { pasted?: boolean }).pasted
    extractDataUrlsFromClipboard(clipboard({ html: `<img src="x" onerror="globalThis.pasted=true"><script>globalThis.pasted=true</script>` }))
    expect((globalThis as { pasted?: boolean }).pasted).toBe(before)
  })

  it('finds data URLs in plain text and adds the embedded picture of the HTML', () => {
    expect(extractDataUrlsFromClipboard(clipboard({ plain: `see ${png}) and "${jpeg}"` }))).toEqual([png, jpeg])
    expect(extractDataUrlsFromClipboard(clipboard({ html: `<div data-image="${PNG_BASE64}"></div>` }))).toEqual([
      `data:image/png;base64,${PNG_BASE64}`,
    ])
  })
})

describe('sniffEmbeddedImage', () => {
  it.each([
    ['an inline PNG', 'x data:image/png;base64,QUJD+/== y', 'data:image/png;base64,QUJD+/=='],
    ['a background image', "<p style=\"BACKGROUND-IMAGE: url('data:image/gif;base64,R0lG')\">", 'data:image/gif;base64,R0lG'],
    ['a PNG in a data attribute', `<div data-img_1="${PNG_BASE64}">`, `data:image/png;base64,${PNG_BASE64}`],
    ['a JPEG in a data attribute', `<div data-photo="${JPEG_BASE64}">`, `data:image/jpeg;base64,${JPEG_BASE64}`],
    ['only the first long data attribute', `<div data-a="${GIF_BASE64}" data-b="${PNG_BASE64}">`, null],
    ['a short data attribute', '<div data-a="iVBORw0KGgo=">', null],
    ['nothing', '<p>text</p>', null],
  ])('finds %s', (_, html, expected) => {
    expect(sniffEmbeddedImage(html)).toBe(expected)
  })
})

describe('isTextEditingTarget', () => {
  it('knows inputs, text areas and editable content', () => {
    const editable = document.createElement('div')
    editable.setAttribute('contenteditable', 'true')
    const inner = document.createElement('span')
    editable.appendChild(inner)
    document.body.appendChild(editable)
    expect(
      [document.createElement('input'), document.createElement('textarea'), editable, inner, document.createElement('div'), document.body, window, null].map(isTextEditingTarget),
    ).toEqual([true, true, true, true, false, false, false, false])
    editable.remove()
  })
})

describe('pastes built to make a search start over at every position', () => {
  // A megabyte of one pattern with nothing to close it. Each search must run in
  // time linear in the text; a quadratic one takes minutes here and runs into
  // the test's time-out.
  const MEGABYTE = 1 << 20
  const repeated = (unit: string) => unit.repeat(Math.ceil(MEGABYTE / unit.length))
  const flavours = (text: string) => [
    ['plain text', clipboard({ plain: text })],
    ['HTML', clipboard({ html: text })],
    ['a style attribute', clipboard({ html: `<div style="${text}">x</div>` })],
    ['an attribute name', clipboard({ html: `<div ${text}="x">x</div>` })],
  ] as const

  it.each(['<svg ', 'data-', 'url(', '<SVG ', 'URL(', 'data-x="'])('%j repeated: nothing found, each source read once', { timeout: 60_000 }, (unit) => {
    for (const [, data] of flavours(repeated(unit))) {
      expect(extractSvgFromClipboard(data)).toEqual([])
      expect(extractDataUrlsFromClipboard(data)).toEqual([])
      expect(sniffEmbeddedImage(data.getData('text/html'))).toBeNull()
    }
  })

  it('still finds what follows such a run', () => {
    const svg = '<svg viewBox="0 0 1 1"></svg>'
    expect(extractSvgFromClipboard(clipboard({ plain: repeated('<svg ') + svg }))).toEqual([repeated('<svg ') + svg])
    const styled = `<div style="${repeated('url(')}) ; background: url('data:image/png;base64,AAAA')">x</div>`
    expect(extractDataUrlsFromClipboard(clipboard({ html: styled }))).toContain('data:image/png;base64,AAAA')
    expect(sniffEmbeddedImage(`<p ${repeated('data-')}x="${PNG_BASE64}">`)).toBe(`data:image/png;base64,${PNG_BASE64}`)
    expect(sniffEmbeddedImage(`<p data-a="short" data-b="${PNG_BASE64}">`)).toBe(`data:image/png;base64,${PNG_BASE64}`)
  })
})
