import { describe, expect, it } from 'vitest'
import type { AudioTrack, Keyframe } from '../../model/types'
import { applyAudioDrag, audioSnapPoints, beginAudioDrag, waveformBarCount, type AudioDragKind } from './audioTrackDrag'
import { animationDragKeyframes, draggedSceneDuration, elementDragReport, shiftKeyframesTo, stretchKeyframesTo, type BarDragKind } from './timelineDrag'

const free = (t: number) => t
const SIX_HOURS = 21_600_000
const keyframes = (...times: number[]): Keyframe[] => times.map((timeMs, i) => ({ id: `k${i}`, timeMs, value: i }))
const times = (list: Keyframe[] | null) => list?.map((keyframe) => keyframe.timeMs) ?? null

describe('scene duration drag', () => {
  it.each([
    [5000, 250, 5300],
    [1230, 0, 1200],
    [5000, -9000, 500],
    [5000, Number.POSITIVE_INFINITY, 5000],
    // No longer than the longest scene.
    [21_000_000, 5_000_000, 21_600_000],
  ])('from %i by %f ms asks for %i', (press, delta, expected) => {
    expect(draggedSceneDuration(press, delta)).toBe(expected)
  })
})

describe('element bar drag', () => {
  const start = (kind: BarDragKind, startMs: number, durationMs: number) => ({ kind, startMs, durationMs })
  it.each([
    ['move inside the scene', start('move', 1000, 2000), 1000, 5000, null, { startMs: 2000, durationMs: 2000 }],
    ['move past the end grows first', start('move', 3000, 2000), 500, 5000, 6000, { startMs: 3500, durationMs: 2000 }],
    ['resize-end past the end', start('resize-end', 3000, 2000), 500, 5000, 6000, { startMs: 3000, durationMs: 2500 }],
    ['resize-start far right keeps 100 ms', start('resize-start', 1000, 2000), 9000, 5000, null, { startMs: 2900, durationMs: 100 }],
    ['resize-end far left keeps 100 ms', start('resize-end', 1000, 2000), -9000, 5000, null, { startMs: 1000, durationMs: 100 }],
    ['resize-start of an element ending before 100 ms', start('resize-start', 0, 50), 0, 5000, null, { startMs: -50, durationMs: 100 }],
    // Carried past the longest scene, the drag is applied at its end and the scene grows to it.
    ['move past the longest scene', start('move', 1000, 2000), 1e9, 5000, SIX_HOURS, { startMs: SIX_HOURS - 2000, durationMs: 2000 }],
    ['resize-end past the longest scene', start('resize-end', 1000, 2000), 1e9, 5000, SIX_HOURS, { startMs: 1000, durationMs: SIX_HOURS - 1000 }],
    ['move within 500 ms of the longest end', start('move', 1000, 2000), SIX_HOURS - 3200, 5000, SIX_HOURS, { startMs: SIX_HOURS - 2200, durationMs: 2000 }],
  ])('%s', (_name, drag, delta, sceneMs, grow, timing) => {
    expect(elementDragReport(drag, delta, sceneMs, free)).toEqual({ sceneDurationMs: grow, timing })
  })
})

describe('animation bar drag', () => {
  it.each([
    ['move left squeezes at 0', 'move', [0, 600], -100, [0, 500]],
    ['resize-end stretches', 'resize-end', [0, 300, 600], 300, [0, 450, 900]],
    ['resize-start stops 50 ms before the last', 'resize-start', [0, 300, 600], 580, [550, 575, 600]],
    ['resize-start of a span under 50 ms keeps its times at 0 or later', 'resize-start', [0, 30], 0, [0, 30]],
    ['resize-start of a span under 50 ms dragged left stays at 0', 'resize-start', [10, 40], -500, [0, 40]],
    ['resize of a single keyframe reports nothing', 'resize-end', [300], 200, null],
    ['move of no keyframes reports an empty list', 'move', [], 100, []],
    ['move far right stops each keyframe at the longest element', 'move', [0, 600], 1e12, [SIX_HOURS, SIX_HOURS]],
    ['resize-end far right stops at the longest element', 'resize-end', [0, 600], 1e12, [0, SIX_HOURS]],
  ] as const)('%s', (_name, kind, from, delta, expected) => {
    expect(times(animationDragKeyframes(keyframes(...from), kind, delta, free))).toEqual(expected)
  })

  it('snaps a move through the element-time snap', () => {
    // Element at 1000, playhead at 1500: the first keyframe lands on it.
    const snapToPlayhead = (t: number) => (Math.abs(1000 + t - 1500) <= 40 ? 500 : t)
    expect(times(animationDragKeyframes(keyframes(0, 600), 'move', 460, snapToPlayhead))).toEqual([500, 1100])
  })
})

describe('animation start field', () => {
  it.each([
    [[200, 800], '500', [500, 1100]],
    // Never before the element's start: a negative start squeezes the keyframes at 0.
    [[200, 800], '-300', [0, 300]],
    [[200, 800], 'abc', [0, 600]],
    // Never past the longest element: the span keeps its shape and ends there.
    [[200, 800], '99999999999', [SIX_HOURS - 600, SIX_HOURS]],
  ])('keyframes %j typed %s', (from, text, expected) => {
    expect(times(shiftKeyframesTo(keyframes(...from), text))).toEqual(expected)
  })
})

describe('animation duration field', () => {
  it.each([
    [[200, 800], '900', [200, 1100]],
    [[200, 800], '30', [200, 250]],
    [[200, 800], 'abc', [200, 250]],
    [[0, 0], '900', [0, 0]],
    [[200, 500, 800], '99999999999', [200, 200 + (SIX_HOURS - 200) / 2, SIX_HOURS]],
  ])('keyframes %j typed %s', (from, text, expected) => {
    expect(times(stretchKeyframesTo(keyframes(...from), text))).toEqual(expected)
  })
})

describe('audio track drags', () => {
  const track: AudioTrack = {
    id: 't',
    name: 'Music',
    assetId: 'a',
    startTimeMs: 1000,
    trimStartMs: 0,
    trimEndMs: 0,
    volume: 1,
    muted: false,
    fadeInMs: 0,
    fadeOutMs: 1000,
  }
  const scenes = [{ durationMs: 10_000 }, { durationMs: 10_000 }] as never
  const points = audioSnapPoints(20_000, scenes, [{ id: 'm', globalTimeMs: 15_000, name: 'M', color: '#fff' }])
  const drag = (kind: AudioDragKind, delta: number, snapping = true, value: AudioTrack = track) =>
    applyAudioDrag(value, 3000, beginAudioDrag(kind, value, 3000), delta, { totalDuration: 20_000, snapping, points })

  it('snaps onto a point strictly nearer than 1 % of the total', () => {
    expect(points).toEqual([0, 20_000, 10_000, 15_000])
    expect(drag('move', 9150).startTimeMs).toBe(10_000)
    expect(drag('move', 8800).startTimeMs).toBe(9800)
    expect(drag('move', 9150, false).startTimeMs).toBe(10_150)
    // The end (start + 3000) near the marker wins over the start.
    expect(drag('move', 10_950).startTimeMs).toBe(12_000)
    expect(drag('move', 99_000).startTimeMs).toBe(17_000)
  })

  it('trims and fades within their limits', () => {
    expect(drag('trim-start', 9000, false)).toMatchObject({ trimStartMs: 2900, startTimeMs: 3900 })
    expect(drag('trim-end', -9000, false).trimEndMs).toBe(100)
    expect(drag('trim-end', 9000, false).trimEndMs).toBe(3000)
    expect(drag('fade-in', 9000).fadeInMs).toBe(1950)
    expect(drag('fade-out', 500).fadeOutMs).toBe(500)
  })
})

describe('waveform bar count', () => {
  it.each([
    // Twenty a second, at least ten, while the clip's width is not known.
    [200, null, 10],
    [3000, null, 60],
    // A clip 400 px wide holds the 60 bars of 3 s; one 60 px wide (58 inside) only 25.
    [3000, 398, 60],
    [4000, 58, 25],
    [200, 12, 2],
  ])('a clip of %i ms, %s px inside, shows %i bars', (lengthMs, innerPx, bars) => {
    expect(waveformBarCount(lengthMs, innerPx)).toBe(bars)
  })
})
