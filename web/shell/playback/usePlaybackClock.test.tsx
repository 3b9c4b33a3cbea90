import { act, cleanup, renderHook } from '@testing-library/react'
import { useState } from 'react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { scene } from '../../model/testing/fixtures'
import type { Scene } from '../../model/types'
import { usePlaybackClock } from './usePlaybackClock'

afterEach(cleanup)

describe('usePlaybackClock', () => {
  it.each([
    ['shortened below the playhead pulls the playhead to its new end', 3000, 3000],
    ['lengthened keeps the playhead', 8000, 4000],
  ])('a scene %s', (_name, durationMs, playheadMs) => {
    const { result, rerender } = renderHook(
      ({ activeScene }: { activeScene: Scene }) => {
        const [currentTimeMs, setCurrentTimeMs] = useState(4000)
        usePlaybackClock({
          scenes: [activeScene],
          activeScene,
          currentTimeMs,
          isPlaying: false,
          playbackSpeed: 1,
          isLooping: false,
          loopRegion: null,
          timelineMode: 'layer',
          setCurrentTimeMs,
          setIsPlaying: vi.fn(),
          dispatch: vi.fn(),
        })
        return currentTimeMs
      },
      { initialProps: { activeScene: { ...scene('s1', []), durationMs: 5000 } } },
    )
    expect(result.current).toBe(4000)
    act(() => rerender({ activeScene: { ...scene('s1', []), durationMs } }))
    expect(result.current).toBe(playheadMs)
  })
})
