// Content identity for imported media: 32-bit FNV-1a written as eight
// lower-case hex digits. The hash names the asset ("asset_" + hash), its source
// ("asset://" + hash) and its key in the asset store, so equal content is kept once.

const FNV_OFFSET_BASIS = 0x811c9dc5
const FNV_PRIME = 0x01000193

export function fnv1aHash(bytes: Uint8Array): string {
  let hash = FNV_OFFSET_BASIS
  for (let i = 0; i < bytes.length; i += 1) {
    hash ^= bytes[i]
    // Math.imul keeps the product to 32 bits, which is the modulo 2^32 step.
    hash = Math.imul(hash, FNV_PRIME)
  }
  return (hash >>> 0).toString(16).padStart(8, '0')
}

/** The hash of a text's UTF-8 bytes. */
export function hashText(text: string): string {
  return fnv1aHash(new TextEncoder().encode(text))
}
