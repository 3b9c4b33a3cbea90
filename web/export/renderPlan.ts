// Which scene and which scene time every frame of an export shows. Frames are
// chosen by time alone: frame i shows document time i x 1000 / fps.
import { easeTransitionProgress } from '../model/easing'
import type { Easing, Scene, SceneTransition, VideoDocument } from '../model/types'
import type { ExportSettings } from './exportTypes'

export interface SceneFrameRange {
  scene: Scene
  startFrame: number
  /** Exclusive. */
  endFrame: number
  startTimeMs: number
  /** Exclusive. */
  endTimeMs: number
}

export interface RenderPlan {
  document: VideoDocument
  scenes: SceneFrameRange[]
  totalFrames: number
  totalDurationMs: number
  frameDurationMs: number
  settings: ExportSettings
}

export interface TransitionInfo {
  fromScene: Scene
  toScene: Scene
  fromTimeMs: number
  toTimeMs: number
  /** 0 to below 1, before easing. */
  progress: number
  transition: SceneTransition
}

/**
 * The frames needed to cover `durationMs` at `fps`: ceil(ms x fps / 1000), with a
 * quotient that is a whole number up to floating-point noise counted as whole
 * (10,500 ms at 24 fps is 252 frames, not 253).
 */
export function frameCount(durationMs: number, fps: number): number {
  if (!(durationMs > 0) || !(fps > 0)) return 0
  const exact = (durationMs * fps) / 1000
  const nearest = Math.round(exact)
  return Math.abs(exact - nearest) < 1e-9 ? nearest : Math.ceil(exact)
}

/** Document time of a frame, computed from the index (no accumulated error). */
export function frameTimeMs(index: number, fps: number): number {
  return (index * 1000) / fps
}

export function createRenderPlan(document: VideoDocument, settings: ExportSettings): RenderPlan {
  const fps = settings.framerate
  const scenes: SceneFrameRange[] = []
  let time = 0
  let frame = 0
  for (const scene of document.scenes) {
    const range: SceneFrameRange = {
      scene,
      startFrame: frame,
      endFrame: frame + frameCount(scene.durationMs, fps),
      startTimeMs: time,
      endTimeMs: time + scene.durationMs,
    }
    scenes.push(range)
    time = range.endTimeMs
    frame = range.endFrame
  }
  return {
    document,
    scenes,
    totalFrames: frameCount(time, fps),
    totalDurationMs: time,
    frameDurationMs: 1000 / fps,
    settings,
  }
}

/** The range holding time t; past every range, the last one; none without ranges. */
export function findSceneAtTime(ranges: readonly SceneFrameRange[], t: number): SceneFrameRange | undefined {
  for (const range of ranges) {
    if (range.startTimeMs <= t && t < range.endTimeMs) return range
  }
  return ranges[ranges.length - 1]
}

/** The transition that plays at time t: the next scene's, over the end of the current one. */
export function getTransitionInfo(ranges: readonly SceneFrameRange[], t: number): TransitionInfo | null {
  const current = findSceneAtTime(ranges, t)
  if (!current) return null
  const next = ranges[ranges.indexOf(current) + 1]
  if (!next) return null
  const transition = next.scene.transition
  if (!transition || transition.type === 'none' || !(transition.durationMs > 0)) return null
  const windowStart = current.endTimeMs - transition.durationMs
  if (t < windowStart || t >= current.endTimeMs) return null
  return {
    fromScene: current.scene,
    toScene: next.scene,
    fromTimeMs: t - current.startTimeMs,
    toTimeMs: 0,
    progress: (t - windowStart) / transition.durationMs,
    transition,
  }
}

/** The preview's own transition easing, so transitions ease in the export as on the stage. */
export function applyEasing(progress: number, easing: Easing | undefined): number {
  return easeTransitionProgress(progress, easing)
}
