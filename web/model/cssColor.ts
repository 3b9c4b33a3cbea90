// Which texts are colours. A colour goes into a style value on the stage and a
// canvas style in the export; a text either of them cannot read paints nothing
// on the one and, on the other, whatever style was set before it. So a colour
// is a text the page's own CSS parser reads as a colour, and one this grammar
// reads too: hexadecimal colours, the named colours and the colour functions
// with plain arguments. The grammar alone decides where there is no CSS parser
// (tests in node or jsdom); it accepts nothing a browser refuses, so the two
// agree, and it keeps out what CSS takes but no colour field or canvas can
// hold: "inherit", "currentcolor", var(), calc(), comments.

const NAMED_COLORS = new Set(
  (
    'aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown burlywood ' +
    'cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan darkgoldenrod darkgray ' +
    'darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred darksalmon darkseagreen ' +
    'darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink deepskyblue dimgray dimgrey dodgerblue ' +
    'firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray green greenyellow grey honeydew ' +
    'hotpink indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan ' +
    'lightgoldenrodyellow lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen lightskyblue lightslategray ' +
    'lightslategrey lightsteelblue lightyellow lime limegreen linen magenta maroon mediumaquamarine mediumblue ' +
    'mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen mediumturquoise mediumvioletred ' +
    'midnightblue mintcream mistyrose moccasin navajowhite navy oldlace olive olivedrab orange orangered orchid ' +
    'palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru pink plum powderblue purple ' +
    'rebeccapurple red rosybrown royalblue saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue ' +
    'slateblue slategray slategrey snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white ' +
    'whitesmoke yellow yellowgreen transparent'
  ).split(' '),
)

const HEX = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i
const NUMBER = String.raw`[+-]?(?:\d+|\d*\.\d+)(?:e[+-]?\d+)?`
const number = new RegExp(`^${NUMBER}$`, 'i')
const percentage = new RegExp(`^${NUMBER}%$`, 'i')
const hue = new RegExp(`^${NUMBER}(?:deg|grad|rad|turn)?$`, 'i')
const numberOrPercentage = new RegExp(`^${NUMBER}%?$`, 'i')
const COLOR_SPACES = new Set(['srgb', 'srgb-linear', 'display-p3', 'a98-rgb', 'prophoto-rgb', 'rec2020', 'xyz', 'xyz-d50', 'xyz-d65'])

type Argument = (value: string) => boolean
const is =
  (re: RegExp): Argument =>
  (value) =>
    re.test(value)

/** The arguments of the space-separated forms, by function (alpha after "/" is common to all). */
const MODERN: Record<string, Argument[]> = {
  rgb: [is(numberOrPercentage), is(numberOrPercentage), is(numberOrPercentage)],
  hsl: [is(hue), is(percentage), is(percentage)],
  hwb: [is(hue), is(percentage), is(percentage)],
  lab: [is(numberOrPercentage), is(numberOrPercentage), is(numberOrPercentage)],
  lch: [is(numberOrPercentage), is(numberOrPercentage), is(hue)],
  oklab: [is(numberOrPercentage), is(numberOrPercentage), is(numberOrPercentage)],
  oklch: [is(numberOrPercentage), is(numberOrPercentage), is(hue)],
  color: [(space) => COLOR_SPACES.has(space.toLowerCase()), is(number), is(number), is(number)],
}
MODERN.rgba = MODERN.rgb
MODERN.hsla = MODERN.hsl

const WHITESPACE = /[ \t\n\r\f]+/

/** rgb(255, 0, 0) and hsl(0, 100%, 50%): three channels and an optional alpha, between commas. */
function legacyArguments(name: string, parts: string[]): boolean {
  if (parts.length !== 3 && parts.length !== 4) return false
  if (parts.length === 4 && !numberOrPercentage.test(parts[3])) return false
  if (name === 'rgb' || name === 'rgba') {
    const channels = parts.slice(0, 3)
    return channels.every((part) => number.test(part)) || channels.every((part) => percentage.test(part))
  }
  if (name === 'hsl' || name === 'hsla') return hue.test(parts[0]) && percentage.test(parts[1]) && percentage.test(parts[2])
  return false
}

/** rgb(255 0 0 / 50%): the channels between spaces, an optional alpha after "/". */
function modernArguments(name: string, inner: string): boolean {
  const wanted = MODERN[name]
  if (!wanted) return false
  const slash = inner.split('/')
  if (slash.length > 2) return false
  if (slash.length === 2 && !numberOrPercentage.test(slash[1].trim())) return false
  const parts = slash[0].trim().split(WHITESPACE)
  if (parts.length !== wanted.length || !parts.every((part, i) => wanted[i](part))) return false
  // rgb() takes numbers or percentages, not both.
  if (name === 'rgb' || name === 'rgba') return parts.every((part) => number.test(part)) || parts.every((part) => percentage.test(part))
  return true
}

/** What this grammar reads as a colour (letter case aside, as CSS). */
export function isColorSyntax(text: string): boolean {
  if (text.length === 0 || text.length > 200) return false
  if (text.startsWith('#')) return HEX.test(text)
  const call = /^([a-z0-9-]+)\(([^()]*)\)$/i.exec(text)
  if (!call) return NAMED_COLORS.has(text.toLowerCase())
  const name = call[1].toLowerCase()
  const inner = call[2].trim()
  if (inner.includes(',')) return legacyArguments(name, inner.split(',').map((part) => part.trim()))
  return modernArguments(name, inner)
}

type Supports = (property: string, value: string) => boolean

function pageParser(): Supports | null {
  const css = (globalThis as { CSS?: { supports?: unknown } }).CSS
  return css && typeof css.supports === 'function' ? (css.supports as Supports).bind(css) : null
}

/** The page's verdicts, kept: a document names the same few colours many times. */
const verdicts = new Map<string, boolean>()
const MAX_VERDICTS = 4096

/** True when the text is a colour the page and the export can both paint. */
export function isCssColor(text: string): boolean {
  if (!isColorSyntax(text)) return false
  const supports = pageParser()
  if (!supports) return true
  let verdict = verdicts.get(text)
  if (verdict === undefined) {
    verdict = supports('color', text)
    if (verdicts.size >= MAX_VERDICTS) verdicts.clear()
    verdicts.set(text, verdict)
  }
  return verdict
}
