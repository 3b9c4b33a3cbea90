// A small description language for the document's records, and the checker
// that runs it. A schema is typed against the record it describes: `record<T>`
// wants one entry for every field of T, so a field added to types.ts and not
// described here fails to compile. The one description of the document lives
// in validation.ts; everything that lets a record in (project files, editor
// commands, loads) checks it from there.

/** The first thing wrong with a value, as "path: expected ...", or null. */
export type Problem = string | null

export interface Schema<T> {
  /** What a sound value is, in words: "a string", "a whole number from 3 to 1000". */
  readonly expected: string
  /**
   * `depth` counts the records entered so far, so that no nesting runs the stack out.
   * `reference`, when given, is a value this schema found sound at `depth` or
   * deeper (an edit's record before the edit): the parts of `value` that are the
   * very parts of `reference` at the same place need no second look, so that
   * an edit of a large record costs what it changed. Without it, every part is
   * checked; the verdict is the same either way.
   */
  check(value: unknown, path: string, depth: number, reference?: unknown): Problem
  /** Never set: ties the schema to its record type, so that it accepts nothing the type does not hold. */
  readonly __record?: () => T
}

/** Records nest no deeper than this (a document, a scene and about 90 levels of groups). */
export const MAX_RECORD_DEPTH = 100

function schema<T>(expected: string, check: Schema<T>['check']): Schema<T> {
  return { expected, check }
}

function fail(path: string, expected: string): string {
  return `${path}: expected ${expected}`
}

export function isRecordValue(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function quoted(values: readonly unknown[]): string {
  return values.map((value) => JSON.stringify(value)).join(', ')
}

export function text(maxLength: number): Schema<string> {
  const expected = `a string of at most ${maxLength} characters`
  return schema(expected, (value, path) => {
    if (typeof value !== 'string') return fail(path, 'a string')
    return value.length <= maxLength ? null : fail(path, expected)
  })
}

/** A string the test accepts (run after the length check, so it never sees a huge text). */
export function textWhere(maxLength: number, accepts: (value: string) => boolean, expected: string): Schema<string> {
  return schema(expected, (value, path) => {
    if (typeof value !== 'string') return fail(path, 'a string')
    return value.length <= maxLength && accepts(value) ? null : fail(path, expected)
  })
}

/** A string matching the pattern (checked after the length, so the pattern never runs on a huge text). */
export function pattern(maxLength: number, re: RegExp, expected: string): Schema<string> {
  return schema(expected, (value, path) => {
    if (typeof value !== 'string') return fail(path, 'a string')
    return value.length <= maxLength && re.test(value) ? null : fail(path, expected)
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
  return schema(expected, (value, path) => {
    if (typeof value !== 'number' || !Number.isFinite(value)) return fail(path, whole ? 'a whole number' : 'a number')
    if (value < min || value > max || (whole && !Number.isInteger(value))) return fail(path, expected)
    return null
  })
}

export function flag(): Schema<boolean> {
  return schema('true or false', (value, path) => (typeof value === 'boolean' ? null : fail(path, 'true or false')))
}

export function oneOf<const V extends string | number>(values: readonly V[]): Schema<V> {
  const allowed = new Set<unknown>(values)
  const expected = values.length === 1 ? quoted(values) : `one of ${quoted(values)}`
  return schema(expected, (value, path) => (allowed.has(value) ? null : fail(path, expected)))
}

// A sound reference that is not null (or not absent) is sound for the inner schema.
export function nullable<T>(inner: Schema<T>): Schema<T | null> {
  return schema(`${inner.expected} or null`, (value, path, depth, reference) =>
    value === null ? null : inner.check(value, path, depth, reference === null ? undefined : reference),
  )
}

/** A field that may be left out. */
export function optional<T>(inner: Schema<T>): Schema<T | undefined> {
  return schema(inner.expected, (value, path, depth, reference) => (value === undefined ? null : inner.check(value, path, depth, reference)))
}

/** A field that no view reads: stored and passed on as it is. */
export function unread<T>(): Schema<T> {
  return schema('anything', () => null)
}

export function list<T>(item: Schema<T>, maxLength: number): Schema<T[]> {
  return schema(`a list of at most ${maxLength} entries`, (value, path, depth, reference) =>
    changedListProblem(item, maxLength, Array.isArray(reference) ? reference : [], value, path, depth),
  )
}

/**
 * A list whose entries carry an `id` that names one entry: removal and undo go
 * by id, so a repeat would make them act on both. `what` says where, in words:
 * "the element's animations".
 */
export function distinctIds<T extends { id: string }>(inner: Schema<T[]>, what: string): Schema<T[]> {
  const expected = `an id unique among ${what}`
  return refine(inner, (entries, path, _depth, reference) => {
    // The ids of a sound list, each where it stood (keyframes moved in time), are still distinct.
    if (sameIds(entries, reference)) return null
    const seen = new Set<string>()
    for (let i = 0; i < entries.length; i += 1) {
      if (seen.has(entries[i].id)) return fail(`${path}[${i}].id`, expected)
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
  if (!Array.isArray(next)) return fail(path, 'a list')
  if (next.length > maxLength) return fail(path, `a list of at most ${maxLength} entries`)
  // An edit in place keeps every other entry where it was; an insertion or a removal shifts them.
  const inPlace = next.length === previous.length
  const kept = inPlace || previous.length === 0 ? null : new Set<unknown>(previous)
  for (let i = 0; i < next.length; i += 1) {
    if (inPlace ? next[i] === previous[i] : kept?.has(next[i])) continue
    // Any entry of the sound list is sound where this one stands: the one in its place is the likeliest to share parts with it.
    const problem = item.check(next[i], `${path}[${i}]`, depth, i < previous.length ? previous[i] : undefined)
    if (problem) return problem
  }
  return null
}

/** One schema for every field of the record; fields not named here are let through untouched. */
export type Fields<T> = { [K in keyof T]-?: Schema<T[K]> }

export function record<T>(fields: Fields<T>): Schema<T> {
  const keys = Object.keys(fields)
  const schemas = Object.values(fields) as Array<Schema<unknown>>
  return schema('an object', (value, path, depth, reference) => {
    if (!isRecordValue(value)) return fail(path, 'an object')
    if (depth >= MAX_RECORD_DEPTH) return `${path}: nested more than ${MAX_RECORD_DEPTH} levels deep`
    const before = isRecordValue(reference) ? reference : null
    for (let i = 0; i < keys.length; i += 1) {
      const key = keys[i]
      const field = value[key]
      if (before) {
        // A field the edit kept (or set to what it was) stands as it was found.
        if (field === before[key]) continue
        const problem = schemas[i].check(field, `${path}.${key}`, depth + 1, before[key])
        if (problem) return problem
      } else {
        const problem = schemas[i].check(field, `${path}.${key}`, depth + 1)
        if (problem) return problem
      }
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
  return schema('an object', (value, path, depth, reference) => {
    if (!isRecordValue(value)) return fail(path, 'an object')
    const tag = value[key]
    const chosen = typeof tag === 'string' && Object.hasOwn(table, tag) ? table[tag] : undefined
    if (!chosen) return fail(`${path}.${key}`, `one of ${quoted(tags)}`)
    // A reference of another kind was sound for another schema.
    return chosen.check(value, path, depth, isRecordValue(reference) && reference[key] === tag ? reference : undefined)
  })
}

/** Either of two schemas; the message names the first when both fail. A reference may have passed either, so it is not passed on. */
export function either<A, B>(first: Schema<A>, second: Schema<B>): Schema<A | B> {
  return schema(`${first.expected} or ${second.expected}`, (value, path, depth) => {
    const problem = first.check(value, path, depth)
    if (problem === null || second.check(value, path, depth) === null) return null
    return fail(path, `${first.expected} or ${second.expected}`)
  })
}

/** A schema defined later (records that hold themselves, such as groups). */
export function lazy<T>(get: () => Schema<T>): Schema<T> {
  return schema('an object', (value, path, depth, reference) => get().check(value, path, depth, reference))
}

/**
 * The inner schema plus a rule across its fields, run once the fields are
 * sound. The rule gets the reference too (sound, rule included), and may
 * look only at what differs from it.
 */
export function refine<T>(inner: Schema<T>, rule: (value: T, path: string, depth: number, reference?: unknown) => Problem): Schema<T> {
  return schema(inner.expected, (value, path, depth, reference) => inner.check(value, path, depth, reference) ?? rule(value as T, path, depth, reference))
}

/**
 * Runs a schema from the top: the path names the record ("document", "element").
 * `depth` is where the record lands, counted from the document (a scene 1, its
 * top-level elements 2), so that nesting is bounded from the document down.
 */
export function problemOf<T>(described: Schema<T>, value: unknown, path: string, depth = 0, reference?: unknown): Problem {
  return described.check(value, path, depth, reference)
}
