// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { FrameEncoder } from './pngEncoder'
import type { RawFrame } from './pixelEncoder'

// Each pool started is a fake whose disposal is counted.
const started: { dispose: ReturnType<typeof vi.fn> }[] = []
vi.mock('./pngEncoder', async (original) => ({
  ...(await original<typeof import('./pngEncoder')>()),
  createWorkerEncoder: async (): Promise<FrameEncoder<RawFrame>> => {
    const pool = { parallelism: 2, dispose: vi.fn(), encode: () => Promise.reject(new Error('unused')) }
    started.push(pool)
    return pool
  },
}))

const { createPixelEncoder, preparePixelEncoder, PREPARED_IDLE_MS } = await import('./pixelEncoder')

describe('pixel workers started ahead of an export', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    started.length = 0
  })
  afterEach(async () => {
    await vi.runAllTimersAsync()
    vi.useRealTimers()
  })

  it('are the ones the export takes, started once however often the dialog opens', async () => {
    preparePixelEncoder(2)
    preparePixelEncoder(2)
    const encoder = await createPixelEncoder(2)
    expect(started).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(PREPARED_IDLE_MS * 2)
    // Taken, they are the export's to stop.
    expect(started[0].dispose).not.toHaveBeenCalled()
    encoder.dispose()
    expect(started[0].dispose).toHaveBeenCalledTimes(1)
    // The next export starts its own.
    await createPixelEncoder(2)
    expect(started).toHaveLength(2)
  })

  it('stop when no export takes them, counted from the last opening of the dialog', async () => {
    preparePixelEncoder(2)
    await vi.advanceTimersByTimeAsync(PREPARED_IDLE_MS - 1000)
    preparePixelEncoder(2)
    await vi.advanceTimersByTimeAsync(PREPARED_IDLE_MS - 1000)
    expect(started[0].dispose).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1000)
    expect(started[0].dispose).toHaveBeenCalledTimes(1)
    await createPixelEncoder(2)
    expect(started).toHaveLength(2)
  })

  it('of another count are left to stop, and the export starts its own', async () => {
    preparePixelEncoder(4)
    await createPixelEncoder(2)
    expect(started).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(PREPARED_IDLE_MS)
    expect(started[0].dispose).toHaveBeenCalledTimes(1)
  })
})
