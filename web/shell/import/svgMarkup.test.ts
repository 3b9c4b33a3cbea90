import { describe, expect, it } from 'vitest'
import { extractSvgFromHtml, getSvgSize, isDesignToolClipboard, normalizeSvgMarkup, svgToDataUrl, toSvgMarkup } from './svgMarkup'

const NS = 'xmlns="http://www.w3.org/2000/svg"'
const XLINK = 'xmlns:xlink="http://www.w3.org/1999/xlink"'

describe('normalizeSvgMarkup', () => {
  it.each([
    ['adds the namespace and a black fill to markup that paints nothing', '<svg><path d="M0 0"/></svg>', `<svg fill="#000000" ${NS}><path d="M0 0"/></svg>`],
    ['keeps markup that has its namespace and a fill', `<svg ${NS}><rect fill="#ff0000"/></svg>`, `<svg ${NS}><rect fill="#ff0000"/></svg>`],
    ['adds the XLink namespace in front of the SVG one', '<svg><image xlink:href="a.png" fill="#123456"/></svg>', `<svg ${XLINK} ${NS}><image xlink:href="a.png" fill="#123456"/></svg>`],
    ['counts fill "none" as no fill', `<svg ${NS}><path fill="none"/></svg>`, `<svg fill="#000000" ${NS}><path fill="none"/></svg>`],
    ['counts a three-letter colour as no fill', `<svg ${NS}><path fill='red'/></svg>`, `<svg fill="#000000" ${NS}><path fill='red'/></svg>`],
    ['turns currentColor (any case) black, which then paints', `<svg ${NS}><path fill="CurrentColor"/></svg>`, `<svg ${NS}><path fill="#000000"/></svg>`],
    ['accepts a stroke', `<svg ${NS}><path stroke="#111"/></svg>`, `<svg ${NS}><path stroke="#111"/></svg>`],
    ['does not count stroke "none"', `<svg ${NS}><path stroke="none"/></svg>`, `<svg fill="#000000" ${NS}><path stroke="none"/></svg>`],
    ['accepts fill and stroke in styles', `<svg ${NS}><path style="fill:#0af"/><path style="stroke:#000"/></svg>`, `<svg ${NS}><path style="fill:#0af"/><path style="stroke:#000"/></svg>`],
    ['accepts fill:rgb', `<svg ${NS}><path style="fill:rgb(1,2,3)"/></svg>`, `<svg ${NS}><path style="fill:rgb(1,2,3)"/></svg>`],
    ['accepts paint definitions', `<svg ${NS}><LinearGradient id="g"></LinearGradient></svg>`, `<svg ${NS}><LinearGradient id="g"></LinearGradient></svg>`],
    ['does not take a longer tag for a definition', `<svg ${NS}><masked/></svg>`, `<svg fill="#000000" ${NS}><masked/></svg>`],
    ['drops 100 % sizes with the blank in front', `<svg ${NS} width="100%" HEIGHT='100%' viewBox="0 0 400 200"><rect fill="#000000"/></svg>`, `<svg ${NS} viewBox="0 0 400 200"><rect fill="#000000"/></svg>`],
  ])('%s', (_, input, expected) => {
    expect(normalizeSvgMarkup(input)).toBe(expected)
  })
})

describe('toSvgMarkup', () => {
  it('wraps path data unchanged in a 100 x 100 picture', () => {
    expect(toSvgMarkup('M0 0L10 10')).toBe(`<svg ${NS} viewBox="0 0 100 100"><path d="M0 0L10 10" fill="#000000"/></svg>`)
  })

  it('normalises markup and answers nothing for an empty text', () => {
    expect(toSvgMarkup('<svg><circle r="2"/></svg>')).toBe(`<svg fill="#000000" ${NS}><circle r="2"/></svg>`)
    expect(toSvgMarkup('')).toBeNull()
    expect(toSvgMarkup(null)).toBeNull()
  })

  it('keeps any other text inside the path attribute', () => {
    expect(toSvgMarkup('M0 0"/><script>x()</script>')).toBe(
      `<svg ${NS} viewBox="0 0 100 100"><path d="M0 0&quot;/&gt;&lt;script&gt;x()&lt;/script&gt;" fill="#000000"/></svg>`,
    )
  })
})

describe('getSvgSize', () => {
  it.each([
    ['width and height', '<svg width="640" height="480"></svg>', { width: 640, height: 480 }],
    ['units and unquoted values', "<svg width=12.5px height='30pt'></svg>", { width: 12.5, height: 30 }],
    ['the viewBox of wrapped path data', toSvgMarkup('M0 0L10 10')!, { width: 100, height: 100 }],
    ['a 100 % root after normalisation', normalizeSvgMarkup('<svg width="100%" height="100%" viewBox="0 0 400 200"></svg>'), { width: 400, height: 200 }],
    ['a width and the viewBox ratio', '<svg width="300" viewBox="0 0 400 200"></svg>', { width: 300, height: 150 }],
    ['a height and the viewBox ratio', '<svg height="100" viewBox="0 0 400 200"></svg>', { width: 200, height: 100 }],
    ['a viewBox with commas', '<svg viewBox="0,0,640,480"></svg>', { width: 640, height: 480 }],
    ['the first child when the root has no size', '<svg><rect width="50" height="20"/></svg>', { width: 50, height: 20 }],
    ['not stroke-width', '<svg stroke-width="4" viewBox="0 0 10 20"></svg>', { width: 10, height: 20 }],
  ])('reads %s', (_, markup, size) => {
    expect(getSvgSize(markup)).toEqual(size)
  })

  it.each([
    ['no size at all', '<svg></svg>'],
    ['a viewBox of three numbers', '<svg viewBox="0 0 10"></svg>'],
    ['a viewBox of zero width', '<svg viewBox="0 0 0 10"></svg>'],
    ['a negative viewBox height', '<svg viewBox="0 0 10 -5"></svg>'],
  ])('answers nothing for %s', (_, markup) => {
    expect(getSvgSize(markup)).toBeNull()
  })
})

describe('svgToDataUrl', () => {
  it('percent-encodes the markup as a URI component', () => {
    expect(svgToDataUrl('<svg a="ü">(x)</svg>')).toBe("data:image/svg+xml;utf8,%3Csvg%20a%3D%22%C3%BC%22%3E(x)%3C%2Fsvg%3E")
  })
})

describe('SVG in clipboard HTML', () => {
  const encoded = btoa('meta <SVG viewBox="0 0 1 1"><g/></SVG> tail')

  it.each([
    ['the first of two SVGs', '<p><svg id="a">\n</svg><svg id="b"></svg></p>', '<svg id="a">\n</svg>'],
    ['an SVG inside the design tool comment', `<span data-metadata="<!--(figma)${encoded}(/figma)-->"></span>`, '<SVG viewBox="0 0 1 1"><g/></SVG>'],
    ['nothing from a comment that does not decode', '<!--(figma)abc(/figma)-->', null],
    ['nothing without SVG', '<p>hello</p>', null],
  ])('finds %s', (_, html, expected) => {
    expect(extractSvgFromHtml(html)).toBe(expected)
  })

  it.each([
    ['<!--(figma)x(/figma)-->', true],
    ['<!--(figmeta)x(/figmeta)-->', true],
    ['<div data-figma="1"></div>', true],
    ['<div>figma</div>', false],
  ])('isDesignToolClipboard(%j) is %s', (html, expected) => {
    expect(isDesignToolClipboard(html)).toBe(expected)
  })
})
