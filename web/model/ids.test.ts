import { afterEach, describe, expect, it, vi } from 'vitest'

// The counter is per run, so each case loads a fresh copy of the module.
async function freshGenerateId() {
  vi.resetModules()
  return (await import('./ids')).generateId
}

describe('generateId', () => {
  afterEach(() => vi.restoreAllMocks())

  it('joins prefix, base-36 time, four random digits and the run counter starting at 1', async () => {
    const generateId = await freshGenerateId()
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000)
    vi.spyOn(Math, 'random').mockReturnValue(0.123456789)
    const expectedRandom = (0.123456789).toString(36).slice(2, 6)
    expect(generateId('el')).toBe(`el_${(1_700_000_000_000).toString(36)}_${expectedRandom}_1`)
    expect(generateId('scene')).toBe(`scene_${(1_700_000_000_000).toString(36)}_${expectedRandom}_2`)
  })

  it('keeps two identifiers of the same millisecond and random draw apart by the counter', async () => {
    const generateId = await freshGenerateId()
    vi.spyOn(Date, 'now').mockReturnValue(42)
    vi.spyOn(Math, 'random').mockReturnValue(0.5)
    const a = generateId('kf')
    const b = generateId('kf')
    expect(a).not.toBe(b)
    expect(a.split('_').slice(0, 3)).toEqual(b.split('_').slice(0, 3))
    expect([a.endsWith('_1'), b.endsWith('_2')]).toEqual([true, true])
  })

  it.each([
    [0.5, 'i'],
    [0.25, '9'],
    [0, ''],
  ])('writes fewer random digits when the expansion of %s is short', async (random, digits) => {
    const generateId = await freshGenerateId()
    vi.spyOn(Date, 'now').mockReturnValue(36)
    vi.spyOn(Math, 'random').mockReturnValue(random)
    expect(generateId('doc')).toBe(`doc_10_${digits}_1`)
  })

  it('uses lower-case base-36 digits only', async () => {
    const generateId = await freshGenerateId()
    for (let i = 0; i < 50; i += 1) expect(generateId('anim')).toMatch(/^anim_[0-9a-z]+_[0-9a-z]{0,4}_\d+$/)
  })
})
