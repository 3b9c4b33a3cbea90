import { describe, expect, it } from 'vitest'
import { documentWith, scene } from '../model/testing/fixtures'
import type { Scene, SceneTransition } from '../model/types'
import { getExportDimensions } from './exportSettings'
import { applyEasing, createRenderPlan, findSceneAtTime, frameCount, frameTimeMs, getTransitionInfo } from './renderPlan'

function timed(id: string, durationMs: number, transition?: Partial<SceneTransition>): Scene {
  const made = scene(id, [])
  return { ...made, durationMs, transition: { ...made.transition, ...transition } }
}

const plan = (scenes: Scene[], framerate = 30) =>
  createRenderPlan(documentWith(scenes), { resolution: 'preview', framerate, codec: 'h264' })

describe('frame counts', () => {
  it.each([
    [10_500, 24, 252],
    [5000, 30, 150],
    [5000, 24, 120],
    [5000, 60, 300],
    [1000 / 3, 30, 10],
    [100, 30, 3],
    [0, 30, 0],
  ])('%s ms at %s fps is %s frames', (ms, fps, frames) => {
    expect(frameCount(ms, fps)).toBe(frames)
  })

  it('plans scenes back to back with the total from the whole duration', () => {
    const result = plan([timed('a', 5000), timed('b', 4000)])
    expect(result.scenes.map((r) => [r.startTimeMs, r.endTimeMs, r.startFrame, r.endFrame])).toEqual([
      [0, 5000, 0, 150],
      [5000, 9000, 150, 270],
    ])
    expect(result.totalFrames).toBe(270)
    expect(plan([timed('a', 10_500)], 24).totalFrames).toBe(252)
    expect(plan([]).totalFrames).toBe(0)
  })
})

describe('scene and transition at a frame', () => {
  const two = (transition: Partial<SceneTransition>) => plan([timed('a', 5000), timed('b', 5000, transition)]).scenes

  it('puts a boundary frame in the later scene and a time past the end in the last', () => {
    const ranges = two({ type: 'none' })
    expect(findSceneAtTime(ranges, frameTimeMs(150, 30))?.scene.id).toBe('b')
    expect(findSceneAtTime(ranges, 12_000)?.scene.id).toBe('b')
    expect(findSceneAtTime([], 0)).toBeUndefined()
  })

  it('plays the incoming scene’s transition over the end of the outgoing one', () => {
    const ranges = two({ type: 'fade', durationMs: 500 })
    const frames = Array.from({ length: 300 }, (_, i) => i).filter((i) => getTransitionInfo(ranges, frameTimeMs(i, 30)))
    expect(frames[0]).toBe(135)
    expect(frames.at(-1)).toBe(149)
    expect(frames).toHaveLength(15)
    const first = getTransitionInfo(ranges, frameTimeMs(135, 30))!
    expect(first).toMatchObject({ fromTimeMs: 4500, toTimeMs: 0, progress: 0 })
    expect(first.fromScene.id).toBe('a')
    expect(first.toScene.id).toBe('b')
  })

  it.each([
    ['none', { type: 'none' as const, durationMs: 500 }],
    ['zero length', { type: 'fade' as const, durationMs: 0 }],
  ])('makes no transition frames for a %s transition', (_, transition) => {
    const ranges = two(transition)
    expect(Array.from({ length: 300 }, (_, i) => getTransitionInfo(ranges, frameTimeMs(i, 30))).filter(Boolean)).toEqual([])
  })

  it('covers the whole outgoing scene with a longer transition', () => {
    const ranges = plan([timed('a', 1000), timed('b', 1000, { type: 'slide', durationMs: 2000 })]).scenes
    expect(getTransitionInfo(ranges, 0)?.progress).toBe(0.5)
  })

  it('eases as the transition preview does', () => {
    expect(applyEasing(0.5, { type: 'preset', preset: 'ease-in' })).toBe(0.25)
    // No straight-line shortcut for equal control pairs, unlike keyframes.
    expect(applyEasing(0.25, { type: 'cubic-bezier', x1: 0.3, y1: 0.3, x2: 0.7, y2: 0.7 })).toBeCloseTo(0.240625, 10)
    expect(applyEasing(0.25, { type: 'preset', preset: 'ease-in-out' })).toBe(0.125)
    expect(applyEasing(0.5, { type: 'cubic-bezier', x1: 0, y1: 0, x2: 0, y2: 1 })).toBeCloseTo(0.5)
  })
})

describe('getExportDimensions', () => {
  it.each([
    [1920, 1080, [640, 360], [1280, 720], [1920, 1080]],
    [1080, 1920, [360, 640], [720, 1280], [1080, 1920]],
    [1080, 1080, [640, 640], [1280, 1280], [1920, 1920]],
    [1080, 1350, [512, 640], [1024, 1280], [1536, 1920]],
    [2560, 1080, [640, 270], [1280, 540], [1920, 810]],
    [1000, 333, [640, 214], [1280, 426], [1920, 640]],
  ])('%s x %s', (width, height, preview, hd, full) => {
    const size = (resolution: string) => {
      const { width: w, height: h } = getExportDimensions({ width, height }, resolution)
      return [w, h]
    }
    expect([size('preview'), size('final_720p'), size('final_1080p')]).toEqual([preview, hd, full])
  })
})
