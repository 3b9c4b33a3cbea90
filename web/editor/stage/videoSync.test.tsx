import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { cleanup, render } from '@testing-library/react'
import { evaluateScene } from '../../model/sceneEvaluation'
import type { Animation, Asset, Element, Scene } from '../../model/types'
import { renderStageNode } from './renderStageNode'
import { syncVideoElement } from './videoSync'

/** A media element as far as the sync reads and drives it. */
function fakeVideo(currentTime: number, paused: boolean) {
  const video = {
    currentTime,
    paused,
    seeks: [] as number[],
    play: vi.fn(() => {
      video.paused = false
      return Promise.resolve()
    }),
    pause: vi.fn(() => {
      video.paused = true
    }),
  }
  return new Proxy(video, {
    set(target, key, value) {
      if (key === 'currentTime') target.seeks.push(value)
      return Reflect.set(target, key, value)
    },
  })
}

describe('syncVideoElement', () => {
  it.each([
    ['within 50 ms of the target: left alone', 1.0, 1.04, []],
    ['further off: moved to the target', 1.0, 1.06, [1.06]],
    ['behind by more: moved', 2.5, 1.5, [1.5]],
  ])('%s', (_name, current, target, seeks) => {
    const video = fakeVideo(current, true)
    syncVideoElement(video as unknown as HTMLVideoElement, { seconds: target, play: false })
    expect(video.seeks).toEqual(seeks)
  })

  it('plays a paused video that should run and pauses a running one that should not', () => {
    const paused = fakeVideo(0, true)
    syncVideoElement(paused as unknown as HTMLVideoElement, { seconds: 0, play: true })
    expect(paused.play).toHaveBeenCalledTimes(1)
    const running = fakeVideo(0, false)
    syncVideoElement(running as unknown as HTMLVideoElement, { seconds: 0, play: false })
    expect(running.pause).toHaveBeenCalledTimes(1)
    syncVideoElement(running as unknown as HTMLVideoElement, { seconds: 0, play: false })
    expect(running.pause).toHaveBeenCalledTimes(1)
  })

  it('ignores a refused play request; the next check asks again', async () => {
    const video = fakeVideo(0, true)
    video.play.mockImplementation(() => Promise.reject(new Error('NotAllowedError')))
    syncVideoElement(video as unknown as HTMLVideoElement, { seconds: 0, play: true })
    syncVideoElement(video as unknown as HTMLVideoElement, { seconds: 0, play: true })
    await Promise.resolve()
    expect(video.play).toHaveBeenCalledTimes(2)
  })
})

describe('a stage video', () => {
  // The web view's media element, reduced to its position and paused flag.
  const state = { currentTime: 0, paused: true, seeks: [] as number[] }
  const prototype = HTMLMediaElement.prototype
  const saved = ['currentTime', 'paused', 'play', 'pause'].map((key) => [key, Object.getOwnPropertyDescriptor(prototype, key)] as const)

  beforeEach(() => {
    Object.assign(state, { currentTime: 0, paused: true, seeks: [] })
    Object.defineProperty(prototype, 'currentTime', {
      configurable: true,
      get: () => state.currentTime,
      set: (value: number) => {
        state.seeks.push(value)
        state.currentTime = value
      },
    })
    Object.defineProperty(prototype, 'paused', { configurable: true, get: () => state.paused })
    Object.defineProperty(prototype, 'play', { configurable: true, value: () => ((state.paused = false), Promise.resolve()) })
    Object.defineProperty(prototype, 'pause', { configurable: true, value: () => (state.paused = true) })
    vi.spyOn(console, 'log').mockImplementation(() => {})
  })

  afterEach(() => {
    cleanup()
    for (const [key, descriptor] of saved) {
      if (descriptor) Object.defineProperty(prototype, key, descriptor)
      else delete (prototype as unknown as Record<string, unknown>)[key]
    }
  })

  const asset = { id: 'asset_1', name: 'clip', kind: 'video', source: 'data:video/mp4;base64,AAAA', hash: '1', mimeType: 'video/mp4', size: 4 } as Asset
  const playback: Animation = {
    id: 'v',
    property: 'videoPlayback',
    easing: { type: 'preset', preset: 'linear' },
    videoStartOffsetMs: 500,
    keyframes: [
      { id: 'k1', timeMs: 0, value: 0 },
      { id: 'k2', timeMs: 2000, value: 1 },
    ],
  }
  const video = (animations: Animation[]) =>
    ({
      id: 'V',
      name: 'V',
      type: 'image',
      assetId: 'asset_1',
      transform: { x: 0, y: 0, width: 320, height: 180, rotation: 0 },
      timing: { startMs: 1000, durationMs: 5000 },
      animations,
      visible: true,
    }) as unknown as Element

  function stage(element: Element) {
    const scene = { id: 's', name: 's', durationMs: 8000, background: { color: '#000' }, elements: [element] } as unknown as Scene
    const draw = (timeMs: number, isPlaying: boolean) => (
      <div>{evaluateScene(scene, timeMs).map((node) => renderStageNode(node, [asset], [], {} as never, { isPlaying, currentTimeMs: timeMs }))}</div>
    )
    const view = render(draw(1000, false))
    return (timeMs: number, isPlaying: boolean) => view.rerender(draw(timeMs, isPlaying))
  }

  it('follows its playback animation: plays inside the span, holds and pauses after it', () => {
    const at = stage(video([playback]))
    at(2000, true)
    expect(state.currentTime).toBeCloseTo(1.5)
    expect(state.paused).toBe(false)
    const seeks = state.seeks.length
    at(2040, true) // 1.54 s: within the tolerance of where the video runs
    expect(state.seeks.length).toBe(seeks)
    at(3500, true)
    expect(state.currentTime).toBeCloseTo(2.5)
    expect(state.paused).toBe(true)
  })

  it('follows the scene without a playback animation and stops when the editor stops', () => {
    const at = stage(video([]))
    at(2500, true)
    expect(state.currentTime).toBeCloseTo(1.5)
    expect(state.paused).toBe(false)
    // The video stalled meanwhile: the next frame brings it back to the scene's time.
    at(3000, true)
    expect(state.currentTime).toBeCloseTo(2)
    at(2500, false)
    expect(state.paused).toBe(true)
  })
})
