import { describe, expect, it } from 'vitest'
import { fnv1aHash, hashText } from './contentHash'

describe('FNV-1a content hash', () => {
  it.each([
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['foobar', 'bf9cf968'],
    // Multi-byte UTF-8: the hash is of the encoded bytes, not the UTF-16 units.
    ['Grüße ✓', 'b515ae6f'],
    ['日本', '9f26ee51'],
    // A value below 2^28 keeps its leading zero.
    ['akd', '0d368b73'],
  ])('hashText(%j) is %s', (text, hash) => {
    expect(hashText(text)).toBe(hash)
  })

  it('hashes raw bytes, including values above 127, as unsigned', () => {
    expect(fnv1aHash(new Uint8Array([0, 255, 128]))).toBe('728e7760')
    expect(fnv1aHash(new TextEncoder().encode('Grüße ✓'))).toBe(hashText('Grüße ✓'))
  })
})
