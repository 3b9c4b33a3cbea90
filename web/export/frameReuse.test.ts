import { describe, expect, it } from 'vitest'
import { createKeyframeAnimation } from '../model/factories'
import { evaluateScene } from '../model/sceneEvaluation'
import { box, group, scene } from '../model/testing/fixtures'
import type { Scene } from '../model/types'
import { sameFrameContent, samePlainData } from './frameReuse'

describe('samePlainData', () => {
  const shared = { x: 1 }
  it.each([
    [1, 1, true],
    [NaN, NaN, true],
    [0, -0, false],
    ['a', 'a', true],
    [null, undefined, false],
    [{ a: 1, b: [1, 2] }, { b: [1, 2], a: 1 }, true],
    [{ a: 1, b: [1, 2] }, { a: 1, b: [1, 3] }, false],
    [[1, 2], [1, 2, 3], false],
    [{ 0: 1 }, [1], false],
    [{ a: undefined }, { b: undefined }, false],
    [{ a: 1 }, { a: 1, b: 2 }, false],
    [{ s: shared }, { s: shared }, true],
    [{ s: { x: 1, y: { z: 'deep' } } }, { s: { x: 1, y: { z: 'deeper' } } }, false],
  ])('%j against %j: %s', (a, b, same) => {
    expect(samePlainData(a, b)).toBe(same)
    expect(samePlainData(b, a)).toBe(same)
  })
})

describe('sameFrameContent of evaluated scenes', () => {
  // A box that fades in over its first 500 ms, inside a group, active from 0 to 2000 ms.
  const fading = { ...box('fading'), animations: [createKeyframeAnimation('fade', 'opacity', [0, 0], [500, 1], 'linear')] }
  const still: Scene = { ...scene('s', [group('g', 10, 10, [fading]), box('still', 300)]), durationMs: 5000 }
  const content = (at: Scene, timeMs: number) => ({ background: at.background, nodes: evaluateScene(at, timeMs) })

  it.each([
    ['two moments after the fade', 600, 1900, true],
    ['two moments of the fade', 100, 200, false],
    ['the end of the fade and after it', 500, 700, true],
    ['the last moment an element is active and the next', 2000, 2001, false],
    ['two moments with nothing active', 2500, 4000, true],
  ])('%s', (_, a, b, same) => {
    expect(sameFrameContent(content(still, a), content(still, b))).toBe(same)
  })

  it('tells apart scenes that differ only in their background or in a child moved by an edit', () => {
    const other = { ...still, background: { color: '#123456' } }
    expect(sameFrameContent(content(still, 900), content(other, 900))).toBe(false)
    const moved = { ...still, elements: [group('g', 10, 10, [{ ...fading, transform: { ...fading.transform, x: 5 } }]), still.elements[1]] }
    expect(sameFrameContent(content(still, 900), content(moved, 900))).toBe(false)
  })
})
