// The push of the document to the native mirror: once per animation frame, and
// by a timer when frames stop (a hidden or minimised window).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { documentWith, scene } from '../model/testing/fixtures'
import { createPushScheduler } from './agentRelay'

const frames: FrameRequestCallback[] = []

beforeEach(() => {
  vi.useFakeTimers()
  frames.length = 0
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback))
  vi.stubGlobal('cancelAnimationFrame', () => {})
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

const versions = (count: number) => Array.from({ length: count }, (_, i) => ({ ...documentWith([scene(`s${i}`, [])]), name: `v${i}` }))

describe('createPushScheduler', () => {
  it.each([
    ['an animation frame', () => frames.shift()!(0)],
    ['the fallback timer while no frame comes', () => vi.advanceTimersByTime(20)],
  ])('sends the latest of a burst once, on %s', (_name, come) => {
    const send = vi.fn()
    const scheduler = createPushScheduler(send)
    const [first, second, third] = versions(3)
    scheduler.schedule(first)
    scheduler.schedule(second)
    scheduler.schedule(third)
    expect(send).not.toHaveBeenCalled()
    come()
    expect(send.mock.calls).toEqual([[third]])
    // Whichever came second finds nothing left to send.
    vi.advanceTimersByTime(100)
    frames.splice(0).forEach((frame) => frame(0))
    expect(send).toHaveBeenCalledTimes(1)
  })

  it('keeps sending while frames stay away, and sends nothing after a cancel', () => {
    const send = vi.fn()
    const scheduler = createPushScheduler(send)
    const [first, second, third] = versions(3)
    scheduler.schedule(first)
    vi.advanceTimersByTime(20)
    scheduler.schedule(second)
    vi.advanceTimersByTime(20)
    expect(send.mock.calls).toEqual([[first], [second]])
    scheduler.schedule(third)
    scheduler.cancel()
    vi.advanceTimersByTime(100)
    expect(send).toHaveBeenCalledTimes(2)
  })
})
