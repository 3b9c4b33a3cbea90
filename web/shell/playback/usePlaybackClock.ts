// Runs the playback clock on animation frames while the editor plays, and keeps
// the playhead inside the active scene. The time source is injectable (through
// PlaybackClockContext) so browser tests and benchmarks can drive playback
// frame by frame.
import { createContext, useContext, useEffect, useLayoutEffect, useRef, type Dispatch } from 'react'
import type { EditorAction, Scene } from '../../model/types'
import { stepPlayback, type LoopRegion, type TimelineMode } from './playbackClock'

/** A monotonic clock with its animation frames; frame time stamps come from the same clock. */
export interface FrameClock {
  now(): number
  requestFrame(callback: (timeStamp: number) => void): number
  cancelFrame(handle: number): void
}

export const animationFrameClock: FrameClock = {
  now: () => performance.now(),
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
}

export const PlaybackClockContext = createContext<FrameClock>(animationFrameClock)

export interface PlaybackClockOptions {
  scenes: readonly Scene[]
  activeScene: Scene | null | undefined
  currentTimeMs: number
  isPlaying: boolean
  playbackSpeed: number
  isLooping: boolean
  loopRegion: LoopRegion | null
  timelineMode: TimelineMode
  setCurrentTimeMs: (timeMs: number | ((previous: number) => number)) => void
  setIsPlaying: (playing: boolean) => void
  dispatch: Dispatch<EditorAction>
}

export function usePlaybackClock(options: PlaybackClockOptions): void {
  const { scenes, activeScene, currentTimeMs, isPlaying, playbackSpeed, isLooping, loopRegion, timelineMode } = options
  const { setCurrentTimeMs, setIsPlaying, dispatch } = options
  const clock = useContext(PlaybackClockContext)

  // The clock's own reading of the playhead: frames may come faster than the
  // redraws that carry the new time back, so the clock never reads a stale one.
  const timeRef = useRef(currentTimeMs)
  useLayoutEffect(() => {
    timeRef.current = currentTimeMs
  }, [currentTimeMs])

  // Scene clamp: the playhead never lies past the active scene's end.
  const activeSceneId = activeScene?.id ?? null
  const activeDurationMs = activeScene?.durationMs
  useEffect(() => {
    if (activeSceneId === null || activeDurationMs === undefined) {
      setIsPlaying(false)
      setCurrentTimeMs(0)
      return
    }
    setCurrentTimeMs((previous) => Math.min(previous, activeDurationMs))
  }, [activeSceneId, activeDurationMs, setCurrentTimeMs, setIsPlaying])

  useEffect(() => {
    if (!isPlaying || !activeScene) return
    const sceneIndex = scenes.indexOf(activeScene)
    let previous = clock.now()
    let handle = clock.requestFrame(function frame(timeStamp) {
      const result = stepPlayback({
        currentTimeMs: timeRef.current,
        frameMs: timeStamp - previous,
        durationMs: activeScene.durationMs,
        sceneIndex: sceneIndex === -1 ? scenes.findIndex((s) => s.id === activeScene.id) : sceneIndex,
        sceneCount: scenes.length,
        playbackSpeed,
        isLooping,
        loopRegion,
        timelineMode,
      })
      previous = Math.max(previous, timeStamp)
      timeRef.current = result.timeMs
      setCurrentTimeMs(result.timeMs)
      if (result.nextSceneIndex !== null) {
        // Entering the next scene selects it (one undo entry per crossing); the
        // new active scene restarts this clock.
        dispatch({ type: 'command', command: { type: 'selection.set', selection: { sceneId: scenes[result.nextSceneIndex].id, elementIds: [] } } })
      }
      if (result.stop) {
        setIsPlaying(false)
        return
      }
      handle = clock.requestFrame(frame)
    })
    return () => clock.cancelFrame(handle)
  }, [clock, isPlaying, activeScene, scenes, playbackSpeed, isLooping, loopRegion, timelineMode, setCurrentTimeMs, setIsPlaying, dispatch])
}
