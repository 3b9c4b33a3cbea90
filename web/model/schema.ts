// A small description language for the document's records, and the checker
// that runs it. A schema is typed against the record it describes: `record<T>`
// wants one entry for every field of T, so a field added to types.ts and not
// described here fails to compile. The one description of the document lives
// in validation.ts; everything that lets a record in (project files, editor
// commands, loads) checks it from there.

/** The first thing wrong with a value, as "path: expected ...", or null. */
export type Problem = string | null

/**
 * What a schema finds wrong, named from the value it was given: the path below
 * it, then the words (".font.family: expected a string", ": expected a list").
 * Each record and list puts its own step in front on the way out, so a sound
 * value, the common case, builds no path at all.
 */
export type Found = string | null

export interface Schema<T> {
  /** What a sound value is, in words: "a string", "a whole number from 3 to 1000". */
  readonly expected: string
  /**
   * What is wrong with the value, named from it (see Found).
   * `depth` counts the records entered so far, so that no nesting runs the stack out.
   * `reference`, when given, is a value this schema found sound at `depth` or
   * deeper (an edit's record before the edit): the parts of `value` that are the
   * very parts of `reference` at the same place need no second look, so that
   * an edit of a large record costs what it changed. Without it, every part is
   * checked; the verdict is the same either way.
   */
  check(value: unknown, depth: number, reference?: unknown): Found
  /** Never set: ties the schema to its record type, so that it accepts nothing the type does not hold. */
  readonly __record?: () => T
}

/** Records nest no deeper than this (a document, a scene and about 90 levels of groups). */
export const MAX_RECORD_DEPTH = 100

function schema<T>(expected: string, check: Schema<T>['check']): Schema<T> {
  return { expected, check }
}

function fail(expected: string): string {
  return `: expected ${expected}`
}

export function isRecordValue(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function quoted(values: readonly unknown[]): string {
  return values.map((value) => JSON.stringify(value)).join(', ')
}

export function text(maxLength: number): Schema<string> {
  const expected = `a string of at most ${maxLength} characters`
  return schema(expected, (value) => {
    if (typeof value !== 'string') return fail('a string')
    return value.length <= maxLength ? null : fail(expected)
  })
}

/** A string the test accepts (run after the length check, so it never sees a huge text). */
export function textWhere(maxLength: number, accepts: (value: string) => boolean, expected: string): Schema<string> {
  return schema(expected, (value) => {
    if (typeof value !== 'string') return fail('a string')
    return value.length <= maxLength && accepts(value) ? null : fail(expected)
  })
}

/** A string matching the pattern (checked after the length, so the pattern never runs on a huge text). */
export function pattern(maxLength: number, re: RegExp, expected: string): Schema<string> {
  return schema(expected, (value) => {
    if (typeof value !== 'string') return fail('a string')
    return value.length <= maxLength && re.test(value) ? null : fail(expected)
  })
}

export interface NumberRange {
  min: number
  max: number
  /** Only whole numbers. */
  whole?: boolean
}

export function number({ min, max, whole = false }: NumberRange): Schema<number> {
  const expected = `a ${whole ? 'whole ' : ''}number from ${min} to ${max}`
  return schema(expected, (value) => {
    if (typeof value !== 'number' || !Number.isFinite(value)) return fail(whole ? 'a whole number' : 'a number')
    if (value < min || value > max || (whole && !Number.isInteger(value))) return fail(expected)
    return null
  })
}

export function flag(): Schema<boolean> {
  return schema('true or false', (value) => (typeof value === 'boolean' ? null : fail('true or false')))
}

export function oneOf<const V extends string | number>(values: readonly V[]): Schema<V> {
  const allowed = new Set<unknown>(values)
  const expected = values.length === 1 ? quoted(values) : `one of ${quoted(values)}`
  return schema(expected, (value) => (allowed.has(value) ? null : fail(expected)))
}

// A sound reference that is not null (or not absent) is sound for the inner schema.
export function nullable<T>(inner: Schema<T>): Schema<T | null> {
  return schema(`${inner.expected} or null`, (value, depth, reference) =>
    value === null ? null : inner.check(value, depth, reference === null ? undefined : reference),
  )
}

/** A field that may be left out. */
export function optional<T>(inner: Schema<T>): Schema<T | undefined> {
  return schema(inner.expected, (value, depth, reference) => (value === undefined ? null : inner.check(value, depth, reference)))
}

/** A field that no view reads: stored and passed on as it is. */
export function unread<T>(): Schema<T> {
  return schema('anything', () => null)
}

export function list<T>(item: Schema<T>, maxLength: number): Schema<T[]> {
  return schema(`a list of at most ${maxLength} entries`, (value, depth, reference) =>
    changedListFound(item, maxLength, Array.isArray(reference) ? reference : [], value, depth),
  )
}

/**
 * A list whose entries carry an `id` that names one entry: removal and undo go
 * by id, so a repeat would make them act on both. `what` says where, in words:
 * "the element's animations".
 */
export function distinctIds<T extends { id: string }>(inner: Schema<T[]>, what: string): Schema<T[]> {
  const expected = `an id unique among ${what}`
  return refine(inner, (entries, _depth, reference) => {
    // The ids of a sound list, each where it stood (keyframes moved in time), are still distinct.
    if (sameIds(entries, reference)) return null
    const seen = new Set<string>()
    for (let i = 0; i < entries.length; i += 1) {
      if (seen.has(entries[i].id)) return `[${i}].id${fail(expected)}`
      seen.add(entries[i].id)
    }
    return null
  })
}

function sameIds(entries: ReadonlyArray<{ id: string }>, reference: unknown): boolean {
  if (!Array.isArray(reference) || reference.length !== entries.length) return false
  for (let i = 0; i < entries.length; i += 1) {
    if (entries[i].id !== (reference[i] as { id: string }).id) return false
  }
  return true
}

/**
 * Checks a list that a change left behind against the one before it: its
 * length, and only the entries that are not the very records it held before
 * (the document changes copy-on-write, so a record it still shares was sound
 * where it stood). An entry edited in place is checked against the one it
 * replaced, so only what the edit rebuilt is looked at. Sound only when the
 * entries keep their depth, which holds for every list whose entries cannot be
 * nested into each other.
 */
export function changedListProblem<T>(item: Schema<T>, maxLength: number, previous: readonly T[], next: unknown, path: string, depth: number): Problem {
  return at(path, changedListFound(item, maxLength, previous, next, depth))
}

function changedListFound<T>(item: Schema<T>, maxLength: number, previous: readonly T[], next: unknown, depth: number): Found {
  if (!Array.isArray(next)) return fail('a list')
  if (next.length > maxLength) return fail(`a list of at most ${maxLength} entries`)
  // An edit in place keeps every other entry where it was; an insertion or a removal shifts them.
  const inPlace = next.length === previous.length
  const kept = inPlace || previous.length === 0 ? null : new Set<unknown>(previous)
  for (let i = 0; i < next.length; i += 1) {
    if (inPlace ? next[i] === previous[i] : kept?.has(next[i])) continue
    // Any entry of the sound list is sound where this one stands: the one in its place is the likeliest to share parts with it.
    const found = item.check(next[i], depth, i < previous.length ? previous[i] : undefined)
    if (found !== null) return `[${i}]${found}`
  }
  return null
}

/** One schema for every field of the record; fields not named here are let through untouched. */
export type Fields<T> = { [K in keyof T]-?: Schema<T[K]> }

export function record<T>(fields: Fields<T>): Schema<T> {
  const keys = Object.keys(fields)
  const schemas = Object.values(fields) as Array<Schema<unknown>>
  return schema('an object', (value, depth, reference) => {
    if (!isRecordValue(value)) return fail('an object')
    if (depth >= MAX_RECORD_DEPTH) return `: nested more than ${MAX_RECORD_DEPTH} levels deep`
    const before = isRecordValue(reference) ? reference : null
    for (let i = 0; i < keys.length; i += 1) {
      const field = value[keys[i]]
      // A field the edit kept (or set to what it was) stands as it was found.
      if (before && field === before[keys[i]]) continue
      const found = schemas[i].check(field, depth + 1, before?.[keys[i]])
      if (found !== null) return `.${keys[i]}${found}`
    }
    return null
  })
}

/**
 * A union told apart by one text field, e.g. elements by `type`: one record
 * schema for every value the field can take.
 */
export function tagged<T extends { [P in K]: string }, K extends string>(
  key: K,
  cases: { [V in T[K]]: Schema<Extract<T, { [P in K]: V }>> },
): Schema<T> {
  const table = cases as unknown as Record<string, Schema<T>>
  const tags = Object.keys(table)
  return schema('an object', (value, depth, reference) => {
    if (!isRecordValue(value)) return fail('an object')
    const tag = value[key]
    const chosen = typeof tag === 'string' && Object.hasOwn(table, tag) ? table[tag] : undefined
    if (!chosen) return `.${key}${fail(`one of ${quoted(tags)}`)}`
    // A reference of another kind was sound for another schema.
    return chosen.check(value, depth, isRecordValue(reference) && reference[key] === tag ? reference : undefined)
  })
}

/** Either of two schemas; the message names the first when both fail. A reference may have passed either, so it is not passed on. */
export function either<A, B>(first: Schema<A>, second: Schema<B>): Schema<A | B> {
  return schema(`${first.expected} or ${second.expected}`, (value, depth) => {
    if (first.check(value, depth) === null || second.check(value, depth) === null) return null
    return fail(`${first.expected} or ${second.expected}`)
  })
}

/** A schema defined later (records that hold themselves, such as groups). */
export function lazy<T>(get: () => Schema<T>): Schema<T> {
  return schema('an object', (value, depth, reference) => get().check(value, depth, reference))
}

/**
 * The inner schema plus a rule across its fields, run once the fields are
 * sound. The rule gets the reference too (sound, rule included), and may
 * look only at what differs from it.
 */
export function refine<T>(inner: Schema<T>, rule: (value: T, depth: number, reference?: unknown) => Found): Schema<T> {
  return schema(inner.expected, (value, depth, reference) => inner.check(value, depth, reference) ?? rule(value as T, depth, reference))
}

/**
 * Runs a schema from the top: the path names the record ("document", "element").
 * `depth` is where the record lands, counted from the document (a scene 1, its
 * top-level elements 2), so that nesting is bounded from the document down.
 */
export function problemOf<T>(described: Schema<T>, value: unknown, path: string, depth = 0, reference?: unknown): Problem {
  return at(path, described.check(value, depth, reference))
}

/** What was found, named from the path of the value it was found in. */
function at(path: string, found: Found): Problem {
  return found === null ? null : path + found
}
