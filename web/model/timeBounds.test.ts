import { describe, expect, it } from 'vitest'
import { createAccentBlockElement, createDefaultDocument, createMarker } from './factories'
import { createPresetAnimation } from './presets'
import { parseProjectFile } from './projectFile'
import type { Element, VideoDocument } from './types'
import {
  ELEMENT_END_MS,
  KEYFRAME_TIME_MS,
  MARKER_TIME_MS,
  SCENE_DURATION_MS,
  documentProblem,
  elementProblem,
  fitElementTiming,
} from './validation'

const SIX_HOURS = 21_600_000

const timed = (startMs: number, durationMs: number): Element => ({ ...createAccentBlockElement(), timing: { startMs, durationMs } })

const withKeyframeAt = (timeMs: number): Element => {
  const fade = createPresetAnimation('fade')
  return { ...createAccentBlockElement(), animations: [{ ...fade, keyframes: [{ ...fade.keyframes[0], timeMs }] }] }
}

const withMarkerAt = (globalTimeMs: number): VideoDocument => {
  const document = createDefaultDocument()
  return { ...document, globalTimeline: { ...document.globalTimeline, markers: [createMarker(globalTimeMs, 'M')] } }
}

describe('time bounds fit together', () => {
  it('an element reaches no further than the longest scene, which is six hours', () => {
    expect(SCENE_DURATION_MS.max).toBe(SIX_HOURS)
    expect(ELEMENT_END_MS).toBe(SCENE_DURATION_MS.max)
    expect(KEYFRAME_TIME_MS.max).toBeLessThanOrEqual(SCENE_DURATION_MS.max)
  })

  it.each<[string, () => unknown, string | null]>([
    ['an element filling the longest scene', () => timed(0, SIX_HOURS), null],
    ['an element ending at the longest scene end', () => timed(SIX_HOURS - 1000, 1000), null],
    ['an element ending 1 ms later', () => timed(SIX_HOURS - 999, 1000), 'element.timing: expected an end (startMs + durationMs) of at most 21600000'],
    ['an element a billion ms long', () => timed(0, 1e9), 'element.timing.durationMs: expected a number from 0 to 21600000'],
    ['an element starting a billion ms in', () => timed(1e9, 10), 'element.timing.startMs: expected a number from -21600000 to 21600000'],
    ['a keyframe at the longest element end', () => withKeyframeAt(SIX_HOURS), null],
    ['a keyframe past it', () => withKeyframeAt(SIX_HOURS + 1), 'element.animations[0].keyframes[0].timeMs: expected a number from 0 to 21600000'],
    ['a keyframe before the element start', () => withKeyframeAt(-1), 'element.animations[0].keyframes[0].timeMs: expected a number from 0 to 21600000'],
  ])('%s', (_, make, problem) => {
    expect(elementProblem(make())).toBe(problem)
  })

  it.each<[number, string | null]>([
    [0, null],
    [MARKER_TIME_MS.max, null],
    [-5000, 'document.globalTimeline.markers[0].globalTimeMs: expected a number from 0 to 21600000000'],
    [MARKER_TIME_MS.max + 1, 'document.globalTimeline.markers[0].globalTimeMs: expected a number from 0 to 21600000000'],
  ])('a marker at %f ms', (timeMs, problem) => {
    expect(documentProblem(withMarkerAt(timeMs))).toBe(problem)
  })

  it.each<[string, number, number, { startMs: number; durationMs: number }]>([
    ['a window inside the bounds is kept', 1000, 2000, { startMs: 1000, durationMs: 2000 }],
    ['a window carried past the end stops there, keeping its length', 1e9, 2000, { startMs: SIX_HOURS - 2000, durationMs: 2000 }],
    ['a window longer than the longest scene fills it', 500, 1e12, { startMs: 0, durationMs: SIX_HOURS }],
    ['numbers that are not finite count as 0', Number.NaN, Number.POSITIVE_INFINITY, { startMs: 0, durationMs: 0 }],
  ])('fitting a timing: %s', (_, startMs, durationMs, fitted) => {
    expect(fitElementTiming(startMs, durationMs)).toEqual(fitted)
    expect(elementProblem(timed(fitted.startMs, fitted.durationMs))).toBeNull()
  })
})

describe('a project saved with times past today’s bounds', () => {
  it('opens with those times fitted into the bounds', () => {
    const document = withMarkerAt(-5000)
    const [first] = document.scenes
    document.scenes[0] = { ...first, elements: [timed(SIX_HOURS + 5_000_000, 2000), withKeyframeAt(1e9)] }
    const text = JSON.stringify({ version: 0, document, eventLog: [], savedAt: '2026-01-01T00:00:00.000Z' })
    const opened = parseProjectFile(text).document
    expect(opened.globalTimeline.markers[0].globalTimeMs).toBe(0)
    expect(opened.scenes[0].elements[0].timing).toEqual({ startMs: SIX_HOURS - 2000, durationMs: 2000 })
    expect(opened.scenes[0].elements[1].animations[0].keyframes[0].timeMs).toBe(SIX_HOURS)
  })

  it('is still refused for what no fitting mends', () => {
    const document = createDefaultDocument()
    const broken = { ...document, scenes: [{ ...document.scenes[0], elements: [{ ...timed(0, 10), timing: { startMs: 'soon', durationMs: 10 } }] }] }
    expect(() => parseProjectFile(JSON.stringify({ version: 0, document: broken, eventLog: [] }))).toThrow('Invalid project file: document.scenes[0].elements[0].timing.startMs: expected a number')
  })
})
