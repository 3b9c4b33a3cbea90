// Identifiers of the document model: prefix, time in base 36, a short random
// part and a per-run counter. The counter alone keeps two identifiers made in
// the same millisecond apart; time and random part keep runs apart.

let counter = 0

export function generateId(prefix: string): string {
  counter += 1
  const time = Date.now().toString(36)
  // The digits after the radix point of a random fraction; Math.random() may
  // give a short expansion (or 0, which has none), so this can be under four.
  const fraction = Math.random().toString(36)
  const point = fraction.indexOf('.')
  const random = point === -1 ? '' : fraction.slice(point + 1, point + 5)
  return `${prefix}_${time}_${random}_${counter}`
}
