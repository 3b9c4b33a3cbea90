// Test-only page: mounts the timeline panel with a fixture document and plays
// the editor shell's part, applying each callback to the document as the one
// before left it and recording every call on window.__timeline.
import { useEffect, useState } from 'react'
import { createRoot } from 'react-dom/client'
import '../styles.css'
import { replaceElementDeep } from '../model/commands'
import { createMarker } from '../model/factories'
import { createPresetAnimation } from '../model/presets'
import type { Element, Timing, VideoDocument } from '../model/types'
import { Timeline } from '../editor/timeline/Timeline'
import type { LoopRegion, TimelineMode } from '../editor/timeline/timelineTypes'
import { globalToSceneTime } from '../editor/timeline/timeModel'
import { findElementPath } from '../model/commands'
import { timelineDocument, timelineWaveform } from './timelineFixtures'
import * as audioEngine from '../editor/audio/audioEngine'

interface HarnessState {
  document: VideoDocument
  sceneId: string | null
  elementId: string | null
  currentTimeMs: number
  isPlaying: boolean
  isCollapsed: boolean
  isLooping: boolean
  isSnapping: boolean
  loopRegion: LoopRegion | null
  timelineMode: TimelineMode
  zoomLevel: number
  selectedAnimationId: string | null
  audioDurationMs: number
}

export interface TimelineProbe {
  calls: { name: string; args: unknown[] }[]
  state: () => HarnessState
  set: (changes: Partial<HarnessState>) => void
}

declare global {
  interface Window {
    __timeline: TimelineProbe
    /** The preview audio engine, for tests that render it offline. */
    __audioEngine: typeof audioEngine
  }
}

const params = new URLSearchParams(location.search)
const record = (name: string, ...args: unknown[]) => probe.calls.push({ name, args: JSON.parse(JSON.stringify(args)) })
const probe: TimelineProbe = { calls: [], state: () => ({}) as HarnessState, set: () => {} }
window.__timeline = probe
window.__audioEngine = audioEngine

const finiteOrZero = (value: number) => (Number.isFinite(value) ? Math.max(0, value) : 0)

/** `?keyframes=N`: the title gains an opacity animation "anim-many" of N keyframes over its 2 s, for the long keyframe list. */
function withManyKeyframes(document: VideoDocument, count: number): VideoDocument {
  if (!(count > 0)) return document
  const keyframes = Array.from({ length: count }, (_, k) => ({ id: `many-${k}`, timeMs: Math.round((k * 2000) / Math.max(1, count - 1)), value: k % 2 }))
  const many = { id: 'anim-many', property: 'opacity' as const, keyframes, easing: { type: 'preset' as const, preset: 'linear' as const } }
  const scenes = document.scenes.map((scene) => ({
    ...scene,
    elements: scene.elements.map((element) => (element.id === 'title' ? { ...element, animations: [...element.animations, many] } : element)),
  }))
  return { ...document, scenes }
}

function initialState(): HarnessState {
  const document = withManyKeyframes(timelineDocument(), Number(params.get('keyframes') ?? 0))
  return {
    document,
    sceneId: params.get('scene') ?? document.scenes[0].id,
    elementId: params.get('select'),
    currentTimeMs: Number(params.get('time') ?? 0),
    isPlaying: false,
    isCollapsed: params.has('collapsed'),
    isLooping: false,
    isSnapping: params.get('snap') !== '0',
    loopRegion: params.get('loop') ? (JSON.parse(params.get('loop')!) as LoopRegion) : null,
    timelineMode: 'global',
    zoomLevel: Number(params.get('zoom') ?? 100),
    selectedAnimationId: null,
    audioDurationMs: Number(params.get('audioMs') ?? 4000),
  }
}

function Harness() {
  const [state, setState] = useState(initialState)
  probe.state = () => state
  useEffect(() => {
    probe.set = (changes) => setState((current) => ({ ...current, ...changes }))
  }, [])
  const update = (change: (current: HarnessState) => Partial<HarnessState>) => setState((current) => ({ ...current, ...change(current) }))
  const withScenes = (current: HarnessState, map: (scene: VideoDocument['scenes'][number]) => VideoDocument['scenes'][number]) => ({
    document: { ...current.document, scenes: current.document.scenes.map(map) },
  })

  const { document } = state
  const activeScene = document.scenes.find((scene) => scene.id === state.sceneId) ?? document.scenes[0] ?? null
  const activeElement = activeScene && state.elementId ? findElementPath(activeScene.elements, state.elementId) : null
  const replaceActiveElement = (current: HarnessState, change: (element: Element) => Element) => {
    const sceneId = current.sceneId
    return withScenes(current, (scene) => {
      if (scene.id !== sceneId || !current.elementId) return scene
      const element = findElementPath(scene.elements, current.elementId)
      return element ? { ...scene, elements: replaceElementDeep(scene.elements, element.id, change(element)) } : scene
    })
  }

  return (
    <Timeline
      scenes={document.scenes}
      activeScene={activeScene}
      currentTimeMs={state.currentTimeMs}
      isPlaying={state.isPlaying}
      activeElement={activeElement}
      isCollapsed={state.isCollapsed}
      playbackSpeed={1}
      isLooping={state.isLooping}
      loopRegion={state.loopRegion}
      timelineMode={state.timelineMode}
      markers={document.globalTimeline.markers}
      zoomLevel={state.zoomLevel}
      isSnapping={state.isSnapping}
      selectedAnimationId={state.selectedAnimationId}
      isActiveElementVideo={params.has('video')}
      audioTracks={document.globalTimeline.audioTracks}
      audioDurations={state.audioDurationMs > 0 ? { asset_music: state.audioDurationMs } : {}}
      audioWaveforms={{ asset_music: timelineWaveform() }}
      onTogglePlay={() => {
        record('togglePlay')
        update((current) => ({ isPlaying: !current.isPlaying }))
      }}
      onScrub={(timeMs) => {
        record('scrub', timeMs)
        update((current) => {
          const scene = current.document.scenes.find((item) => item.id === current.sceneId)
          return { isPlaying: false, currentTimeMs: Math.min(Math.max(0, timeMs), scene?.durationMs ?? 0) }
        })
      }}
      onGlobalScrub={
        params.has('noGlobalScrub')
          ? undefined
          : (globalTimeMs) => {
              record('globalScrub', globalTimeMs)
              update((current) => {
                const { sceneIndex, localTimeMs } = globalToSceneTime(current.document.scenes, globalTimeMs)
                return { isPlaying: false, sceneId: current.document.scenes[sceneIndex]?.id ?? null, currentTimeMs: localTimeMs }
              })
            }
      }
      onSelectScene={(sceneId) => {
        record('selectScene', sceneId)
        update(() => ({ isPlaying: false, currentTimeMs: 0, sceneId, elementId: null }))
      }}
      onUpdateElementTiming={(element: Element, timing: Timing) => {
        record('updateElementTiming', element.id, timing)
        const next = { startMs: finiteOrZero(timing.startMs), durationMs: finiteOrZero(timing.durationMs) }
        // As the editor shell does: the end is compared with the scene as the panel
        // was drawn, and a scene too short for it is given end + 100 ms.
        const drawnDurationMs = activeScene?.durationMs ?? 0
        update((current) => {
          const changed = replaceActiveElement(current, (item) => ({ ...item, timing: next }))
          const end = next.startMs + next.durationMs
          return {
            document: {
              ...changed.document,
              scenes: changed.document.scenes.map((scene) =>
                scene.id === current.sceneId && end > drawnDurationMs ? { ...scene, durationMs: end + 100 } : scene,
              ),
            },
          }
        })
      }}
      onUpdateSceneDuration={(sceneId, durationMs) => {
        record('updateSceneDuration', sceneId, durationMs)
        update((current) => withScenes(current, (scene) => (scene.id === sceneId ? { ...scene, durationMs } : scene)))
      }}
      onToggleLoop={() => update((current) => ({ isLooping: !current.isLooping }))}
      onSetLoopRegion={(region) => {
        record('setLoopRegion', region)
        update(() => (region ? { loopRegion: region, isLooping: true } : { loopRegion: null }))
      }}
      onTimelineModeChange={(mode) => {
        record('mode', mode)
        update(() => ({ timelineMode: mode }))
      }}
      onZoomChange={(zoom) => {
        record('zoom', zoom)
        update(() => ({ zoomLevel: zoom }))
      }}
      onToggleSnap={() => update((current) => ({ isSnapping: !current.isSnapping }))}
      onToggleCollapse={() => update((current) => ({ isCollapsed: !current.isCollapsed }))}
      onPlaybackSpeedChange={(speed) => record('speed', speed)}
      onAddMarker={(globalTimeMs, name) => {
        record('addMarker', globalTimeMs, name)
        update((current) => ({
          document: {
            ...current.document,
            globalTimeline: {
              ...current.document.globalTimeline,
              markers: [...current.document.globalTimeline.markers, createMarker(globalTimeMs, name)],
            },
          },
        }))
      }}
      onDeleteMarker={(markerId) => {
        record('deleteMarker', markerId)
        update((current) => ({
          document: {
            ...current.document,
            globalTimeline: {
              ...current.document.globalTimeline,
              markers: current.document.globalTimeline.markers.filter((marker) => marker.id !== markerId),
            },
          },
        }))
      }}
      onNavigateToMarker={(globalTimeMs) => record('navigateToMarker', globalTimeMs)}
      onSelectAnimation={(id) => {
        record('selectAnimation', id)
        update(() => ({ selectedAnimationId: id }))
      }}
      onUpdateAnimation={(id, changes) => {
        record('updateAnimation', id, changes)
        update((current) =>
          replaceActiveElement(current, (element) => ({
            ...element,
            animations: element.animations.map((item) => (item.id === id ? { ...item, ...changes } : item)),
          })),
        )
      }}
      onRemoveAnimation={(id) => {
        record('removeAnimation', id)
        update((current) => ({
          ...replaceActiveElement(current, (element) => ({ ...element, animations: element.animations.filter((item) => item.id !== id) })),
          selectedAnimationId: current.selectedAnimationId === id ? null : current.selectedAnimationId,
        }))
      }}
      onAddAnimation={(preset) => {
        record('addAnimation', preset)
        update((current) =>
          replaceActiveElement(current, (element) => ({ ...element, animations: [...element.animations, createPresetAnimation(preset)] })),
        )
      }}
      onUpdateAudioTrack={(track) => {
        record('updateAudioTrack', track)
        update((current) => ({
          document: {
            ...current.document,
            globalTimeline: {
              ...current.document.globalTimeline,
              audioTracks: current.document.globalTimeline.audioTracks.map((item) => (item.id === track.id ? track : item)),
            },
          },
        }))
      }}
      onRemoveAudioTrack={(id) => record('removeAudioTrack', id)}
      onToggleAudioTrackMute={(id) => {
        record('toggleMute', id)
        update((current) => ({
          document: {
            ...current.document,
            globalTimeline: {
              ...current.document.globalTimeline,
              audioTracks: current.document.globalTimeline.audioTracks.map((item) => (item.id === id ? { ...item, muted: !item.muted } : item)),
            },
          },
        }))
      }}
    />
  )
}

createRoot(document.getElementById('root')!).render(<Harness />)
