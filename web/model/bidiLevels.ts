// The embedding level of every character of one line, by Unicode's
// bidirectional algorithm, so that a line holding words of both directions (a
// number or a price inside Hebrew, a Hebrew word inside English) is set in the
// order the page sets it. Every rule runs in passes over the line that never
// go back over a stretch they already passed, so the cost is linear in the
// line's length whatever it holds (long stretches of numbers, blanks or
// isolates). Simplified where only contrived text differs: an isolate's
// surroundings are resolved as separate runs, and bracket pairs take the
// neutral rules like any other punctuation.

import bidiFactory from 'bidi-js'

let bidi: ReturnType<typeof bidiFactory> | null = null

/** The bidirectional type of the character at each index ("L", "R", "EN", ...). */
export function bidiTypes(text: string): string[] {
  bidi ??= bidiFactory()
  const types = new Array<string>(text.length)
  for (let i = 0; i < text.length; i++) {
    const code = text.codePointAt(i)!
    const type = bidi.getBidiCharTypeName(String.fromCodePoint(code))
    types[i] = type
    // The second half of a surrogate pair shares the character's type.
    if (code > 0xffff) types[++i] = type
  }
  return types
}

const MAX_DEPTH = 125
const ISOLATE_INITIATORS = new Set(['LRI', 'RLI', 'FSI'])
const NEUTRALS = new Set(['B', 'S', 'WS', 'ON', 'LRI', 'RLI', 'FSI', 'PDI'])
/** Types that rule L1 sets back to the paragraph's level at a line's end. */
const TRAILING = new Set(['WS', 'LRI', 'RLI', 'FSI', 'PDI', 'BN', 'LRE', 'RLE', 'LRO', 'RLO', 'PDF'])

/**
 * An isolate that starts with FSI runs in the direction of its first strong
 * character, not counting nested isolates: one pass with a stack of the open
 * isolates resolves every FSI to an LRI or an RLI.
 */
function resolveFirstStrongIsolates(types: string[]) {
  const open: { index: number; pending: boolean }[] = []
  for (let i = 0; i < types.length; i++) {
    const type = types[i]
    if (ISOLATE_INITIATORS.has(type)) open.push({ index: i, pending: type === 'FSI' })
    else if (type === 'PDI') {
      const closed = open.pop()
      if (closed?.pending) types[closed.index] = 'LRI'
    } else if (type === 'L' || type === 'R' || type === 'AL') {
      const top = open.at(-1)
      if (top?.pending) {
        types[top.index] = type === 'L' ? 'LRI' : 'RLI'
        top.pending = false
      }
    }
  }
  for (const unclosed of open) if (unclosed.pending) types[unclosed.index] = 'LRI'
}

/** Rules X1 to X9: explicit levels and overrides; embedding controls become BN. */
function explicitLevels(types: string[], paragraphLevel: number): Uint8Array {
  const levels = new Uint8Array(types.length)
  const stack = [{ level: paragraphLevel, override: '', isolate: false }]
  let overflowIsolates = 0
  let overflowEmbeddings = 0
  let validIsolates = 0
  const push = (odd: boolean, override: string, isolate: boolean): boolean => {
    const top = stack[stack.length - 1]
    const level = odd ? top.level + (top.level % 2 === 0 ? 1 : 2) : top.level + (top.level % 2 === 0 ? 2 : 1)
    if (level > MAX_DEPTH || overflowIsolates > 0 || overflowEmbeddings > 0) return false
    stack.push({ level, override, isolate })
    return true
  }
  for (let i = 0; i < types.length; i++) {
    const type = types[i]
    const top = stack[stack.length - 1]
    levels[i] = top.level
    if (type === 'RLE' || type === 'LRE' || type === 'RLO' || type === 'LRO') {
      const override = type === 'RLO' ? 'R' : type === 'LRO' ? 'L' : ''
      if (!push(type[0] === 'R', override, false) && overflowIsolates === 0) overflowEmbeddings += 1
      types[i] = 'BN'
    } else if (type === 'RLI' || type === 'LRI') {
      if (top.override) types[i] = top.override
      if (push(type === 'RLI', '', true)) validIsolates += 1
      else overflowIsolates += 1
    } else if (type === 'PDI') {
      if (overflowIsolates > 0) overflowIsolates -= 1
      else if (validIsolates > 0) {
        overflowEmbeddings = 0
        while (!stack[stack.length - 1].isolate) stack.pop()
        stack.pop()
        validIsolates -= 1
      }
      const outer = stack[stack.length - 1]
      levels[i] = outer.level
      if (outer.override) types[i] = outer.override
    } else if (type === 'PDF') {
      if (overflowIsolates > 0) {
        // An embedding inside an overflowing isolate was never opened.
      } else if (overflowEmbeddings > 0) overflowEmbeddings -= 1
      else if (!top.isolate && stack.length > 1) stack.pop()
      types[i] = 'BN'
    } else if (type === 'B') {
      levels[i] = paragraphLevel
    } else if (type !== 'BN' && top.override) {
      types[i] = top.override
    }
  }
  return levels
}

const strongOf = (type: string | undefined): 'L' | 'R' | null => (type === 'L' ? 'L' : type === 'R' || type === 'EN' || type === 'AN' ? 'R' : null)

/** Rules W1 to W7, N1, N2, I1 and I2 on one run of a level, `run` holding its indices without BN. */
function resolveRun(types: string[], levels: Uint8Array, run: number[], sos: 'L' | 'R', eos: 'L' | 'R') {
  const level = levels[run[0]]
  const n = run.length
  const at = (k: number) => types[run[k]]
  const set = (k: number, type: string) => {
    types[run[k]] = type
  }
  // W1: a mark takes the type of what it sits on.
  for (let k = 0; k < n; k++) {
    if (at(k) !== 'NSM') continue
    const before = k === 0 ? sos : at(k - 1)
    set(k, ISOLATE_INITIATORS.has(before) || before === 'PDI' ? 'ON' : before)
  }
  // W2 and W3: a European number after Arabic letters is an Arabic number; Arabic letters are R.
  let lastStrong: string = sos
  for (let k = 0; k < n; k++) {
    const type = at(k)
    if (type === 'L' || type === 'R' || type === 'AL') lastStrong = type
    else if (type === 'EN' && lastStrong === 'AL') set(k, 'AN')
    if (type === 'AL') set(k, 'R')
  }
  // W4: one separator between two numbers of a kind joins them.
  for (let k = 1; k < n - 1; k++) {
    const type = at(k)
    const before = at(k - 1)
    const after = at(k + 1)
    if (type === 'ES' && before === 'EN' && after === 'EN') set(k, 'EN')
    else if (type === 'CS' && before === after && (before === 'EN' || before === 'AN')) set(k, before)
  }
  // W5: terminators next to a European number belong to it.
  for (let k = 0; k < n; k++) {
    if (at(k) !== 'ET') continue
    let end = k
    while (end < n && at(end) === 'ET') end += 1
    if ((k > 0 && at(k - 1) === 'EN') || (end < n && at(end) === 'EN')) for (let j = k; j < end; j++) set(j, 'EN')
    k = end - 1
  }
  // W6 and W7: remaining separators are neutral; a European number after Latin letters is L.
  lastStrong = sos
  for (let k = 0; k < n; k++) {
    const type = at(k)
    if (type === 'ES' || type === 'ET' || type === 'CS') set(k, 'ON')
    else if (type === 'L' || type === 'R') lastStrong = type
    else if (type === 'EN' && lastStrong === 'L') set(k, 'L')
  }
  // N1 and N2: a stretch of neutrals between two of a direction takes it, else the run's own.
  const embedding = level % 2 === 0 ? 'L' : 'R'
  for (let k = 0; k < n; k++) {
    if (!NEUTRALS.has(at(k))) continue
    let end = k
    while (end < n && NEUTRALS.has(at(end))) end += 1
    const before = k === 0 ? sos : strongOf(at(k - 1))
    const after = end === n ? eos : strongOf(at(end))
    const resolved = before === after && before !== null ? before : embedding
    for (let j = k; j < end; j++) set(j, resolved)
    k = end - 1
  }
  // I1 and I2.
  for (let k = 0; k < n; k++) {
    const type = at(k)
    const index = run[k]
    if (level % 2 === 0) levels[index] += type === 'R' ? 1 : type === 'AN' || type === 'EN' ? 2 : 0
    else if (type === 'L' || type === 'EN' || type === 'AN') levels[index] += 1
  }
}

/**
 * The resolved level of each character of one line in a paragraph of the given
 * level (0 left to right, 1 right to left), with rule L1 applied at the line's
 * end: trailing blanks and controls take the paragraph's level.
 */
export function bidiLevels(text: string, paragraphLevel: 0 | 1): Uint8Array {
  const original = bidiTypes(text)
  const types = original.slice()
  resolveFirstStrongIsolates(types)
  const levels = explicitLevels(types, paragraphLevel)
  const kept: number[] = []
  for (let i = 0; i < types.length; i++) if (types[i] !== 'BN') kept.push(i)
  for (let start = 0; start < kept.length; ) {
    let end = start
    while (end < kept.length && levels[kept[end]] === levels[kept[start]]) end += 1
    const level = levels[kept[start]]
    const before = start === 0 ? paragraphLevel : levels[kept[start - 1]]
    const after = end === kept.length ? paragraphLevel : levels[kept[end]]
    resolveRun(types, levels, kept.slice(start, end), Math.max(before, level) % 2 ? 'R' : 'L', Math.max(after, level) % 2 ? 'R' : 'L')
    start = end
  }
  // What the rules removed sits at the level of what precedes it.
  for (let i = 0; i < types.length; i++) if (types[i] === 'BN') levels[i] = i === 0 ? paragraphLevel : levels[i - 1]
  // L1: separators, and the blanks before them or the line's end, at the paragraph's level.
  let trailing = true
  for (let i = text.length - 1; i >= 0; i--) {
    const type = original[i]
    if (type === 'S' || type === 'B') {
      levels[i] = paragraphLevel
      trailing = true
    } else if (trailing && TRAILING.has(type)) levels[i] = paragraphLevel
    else trailing = false
  }
  return levels
}

/**
 * The visual order of a line's pieces, each at one level, by rule L2: from the
 * highest level down to the lowest odd one, every stretch of pieces at that
 * level or above is reversed.
 */
export function visualOrder(levels: readonly number[]): number[] {
  const order = levels.map((_, index) => index)
  let highest = 0
  let lowestOdd = Infinity
  for (const level of levels) {
    highest = Math.max(highest, level)
    if (level % 2 === 1) lowestOdd = Math.min(lowestOdd, level)
  }
  for (let level = highest; level >= lowestOdd; level--) {
    for (let k = 0; k < order.length; k++) {
      if (levels[order[k]] < level) continue
      let end = k
      while (end < order.length && levels[order[end]] >= level) end += 1
      for (let a = k, b = end - 1; a < b; a++, b--) [order[a], order[b]] = [order[b], order[a]]
      k = end - 1
    }
  }
  return order
}
