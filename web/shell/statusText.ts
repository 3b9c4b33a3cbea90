// Texts that reach the status line and the console are cut to a readable
// length first: a refused agent command may carry megabytes (a whole document,
// an id of any length), and laying out or printing all of it stalls the page.

/** Characters the status line shows of one message. */
export const STATUS_TEXT_LIMIT = 240

/** The text, or its start and an ellipsis when it is longer than the limit. */
export function cutText(text: string, limit = STATUS_TEXT_LIMIT): string {
  return text.length <= limit ? text : `${text.slice(0, limit - 1)}…`
}

/** A value as JSON for a diagnostic, cut like a status text. */
export function describeValue(value: unknown, limit = STATUS_TEXT_LIMIT): string {
  if (value === undefined) return 'undefined'
  let json: string | undefined
  try {
    json = JSON.stringify(value)
  } catch {
    json = undefined
  }
  return cutText(json ?? String(value), limit)
}
