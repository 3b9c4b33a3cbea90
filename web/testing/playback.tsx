// Test-only page: the shell's playback clock, clipboard and keyboard hooks on an
// editor store, with a frame clock the test advances by hand. Never referenced
// by the shipped index.html.
import { useEffect, useState } from 'react'
import { flushSync } from 'react-dom'
import { createRoot } from 'react-dom/client'
import { EditorProvider, useEditorDispatch, useEditorState } from '../model/EditorProvider'
import { findElementPath } from '../model/commands'
import { createEditorStateFromDocument } from '../model/editorState'
import { createAudioTrack, createDefaultDocument } from '../model/factories'
import type { EditorAction, EditorState, Element } from '../model/types'
import { useElementClipboard } from '../shell/clipboard/useElementClipboard'
import { type LoopRegion, type TimelineMode } from '../shell/playback/playbackClock'
import { getGlobalTimeMs } from '../shell/shellDerived'
import { usePreviewAudio } from '../shell/playback/usePreviewAudio'
import { PlaybackClockContext, usePlaybackClock } from '../shell/playback/usePlaybackClock'
import { useKeyboardShortcuts } from '../shell/shortcuts/useKeyboardShortcuts'
import { ManualClock } from './manualClock'
import { rect, scene } from './stageFixtures'

interface PlaybackView {
  audioDurations: Record<string, number>
  peakCount: number[]
  soundingTracks: string[]
  audioContextState: string
  currentTimeMs: number
  isPlaying: boolean
  sceneId: string | null
  globalTimeMs: number
  state: EditorState
}

export interface PlaybackProbe {
  frame(ms: number): Promise<void>
  view(): PlaybackView
  set(changes: Partial<{ isPlaying: boolean; currentTimeMs: number; playbackSpeed: number; isLooping: boolean; loopRegion: LoopRegion | null; timelineMode: TimelineMode }>): Promise<void>
  select(sceneId: string, elementIds: string[]): Promise<void>
  /** Sends the store an action as the shell would (a removal, another project's load). */
  send(action: EditorAction): Promise<void>
  find(id: string): Element | null
}

declare global {
  interface Window {
    __playback: PlaybackProbe
  }
}

const clock = new ManualClock()
const settle = () => new Promise<void>((done) => setTimeout(done, 0))

/** A mono 8 kHz sine WAV of the given length as a data URL. */
function sineWav(seconds: number): string {
  const rate = 8000
  const samples = rate * seconds
  const bytes = new DataView(new ArrayBuffer(44 + samples * 2))
  const text = (at: number, value: string) => [...value].forEach((c, i) => bytes.setUint8(at + i, c.charCodeAt(0)))
  text(0, 'RIFF')
  bytes.setUint32(4, 36 + samples * 2, true)
  text(8, 'WAVEfmt ')
  bytes.setUint32(16, 16, true)
  bytes.setUint16(20, 1, true)
  bytes.setUint16(22, 1, true)
  bytes.setUint32(24, rate, true)
  bytes.setUint32(28, rate * 2, true)
  bytes.setUint16(32, 2, true)
  bytes.setUint16(34, 16, true)
  text(36, 'data')
  bytes.setUint32(40, samples * 2, true)
  for (let i = 0; i < samples; i++) bytes.setInt16(44 + i * 2, Math.round(Math.sin((i / rate) * 2 * Math.PI * 440) * 12000), true)
  let binary = ''
  new Uint8Array(bytes.buffer).forEach((b) => (binary += String.fromCharCode(b)))
  return `data:audio/wav;base64,${btoa(binary)}`
}

function documentFixture() {
  const scenes = [
    scene('s1', '#102030', [rect('a', 300, 200, 100, 80), rect('b', 40, 40, 60, 60)], 1000),
    scene('s2', '#203040', [rect('c', 10, 10, 50, 50)], 2000),
    scene('s3', '#304050', [rect('d', 20, 20, 50, 50)], 1500),
  ]
  return scenes
}

function Harness() {
  const state = useEditorState()
  const dispatch = useEditorDispatch()
  const [currentTimeMs, setCurrentTimeMs] = useState(0)
  const [isPlaying, setIsPlaying] = useState(false)
  const [playbackSpeed, setPlaybackSpeed] = useState(1)
  const [isLooping, setIsLooping] = useState(false)
  const [loopRegion, setLoopRegion] = useState<LoopRegion | null>(null)
  const [timelineMode, setTimelineMode] = useState<TimelineMode>('global')
  const [isSnapping, setIsSnapping] = useState(true)
  const [zoomLevel, setZoomLevel] = useState(100)
  const [selectedAnimationId, setSelectedAnimationId] = useState<string | null>(null)

  const { document, selection } = state
  const activeScene = document.scenes.find((s) => s.id === selection.sceneId) ?? document.scenes[0] ?? null
  const selectedElements = activeScene
    ? selection.elementIds.map((id) => findElementPath(activeScene.elements, id)).filter((e): e is Element => e !== null)
    : []
  const activeElement = selectedElements[0] ?? null
  const currentGlobalTimeMs = getGlobalTimeMs(document.scenes, activeScene?.id ?? null, currentTimeMs)

  usePlaybackClock({
    scenes: document.scenes,
    activeScene,
    currentTimeMs,
    isPlaying,
    playbackSpeed,
    isLooping,
    loopRegion,
    timelineMode,
    setCurrentTimeMs,
    setIsPlaying,
    dispatch,
  })
  const [payloadCache] = useState(() => new Map([['wav', sineWav(3)]]))
  const audio = usePreviewAudio({ document, isPlaying, currentGlobalTimeMs, payloadCache, setIsPlaying, dispatch })
  const clipboard = useElementClipboard({ activeScene, selectedElements, activeElement, selectedAnimationId, setSelectedAnimationId, dispatch })
  const record = (name: string) => () => console.log(`[harness] ${name}`)
  useKeyboardShortcuts({
    activeScene,
    selectedElements,
    activeElement,
    selectedAnimationId,
    markerCount: document.globalTimeline.markers.length,
    currentTimeMs,
    currentGlobalTimeMs,
    dispatch,
    setIsPlaying,
    setCurrentTimeMs,
    setIsLooping,
    setIsSnapping,
    setZoomLevel,
    onTogglePlay: () => setIsPlaying((playing) => !playing),
    onNewProject: record('new'),
    onSave: record('save'),
    onOpenProject: record('open'),
    onRemoveElement: record('remove'),
    onRemoveAnimation: record('removeAnimation'),
    onGroup: record('group'),
    onUngroup: record('ungroup'),
    onAddMarker: record('marker'),
    clipboard,
  })

  window.__playback = {
    async frame(ms) {
      clock.frame(ms)
      await settle()
    },
    view: () => ({
      currentTimeMs,
      isPlaying,
      sceneId: activeScene?.id ?? null,
      globalTimeMs: currentGlobalTimeMs,
      state,
      audioDurations: audio.audioDurations,
      peakCount: Object.values(audio.audioWaveforms).map((peaks) => peaks.length),
      soundingTracks: [...audio.audioPlayback.activeSources.keys()],
      audioContextState: audio.audioPlayback.audioContext?.state ?? 'none',
    }),
    async set(changes) {
      flushSync(() => {
        if (changes.currentTimeMs !== undefined) setCurrentTimeMs(changes.currentTimeMs)
        if (changes.playbackSpeed !== undefined) setPlaybackSpeed(changes.playbackSpeed)
        if (changes.isLooping !== undefined) setIsLooping(changes.isLooping)
        if (changes.loopRegion !== undefined) setLoopRegion(changes.loopRegion)
        if (changes.timelineMode !== undefined) setTimelineMode(changes.timelineMode)
        if (changes.isPlaying !== undefined) setIsPlaying(changes.isPlaying)
      })
      await settle()
    },
    async select(sceneId, elementIds) {
      flushSync(() => dispatch({ type: 'command', command: { type: 'selection.set', selection: { sceneId, elementIds } } }))
      await settle()
    },
    async send(action) {
      flushSync(() => dispatch(action))
      await settle()
    },
    find: (id) => {
      for (const s of document.scenes) {
        const found = findElementPath(s.elements, id)
        if (found) return found
      }
      return null
    },
  }

  return (
    <div data-testid="playback-harness">
      <p data-testid="time">{currentTimeMs}</p>
      <p data-testid="snapping">{String(isSnapping)}</p>
      <p data-testid="zoom">{zoomLevel}</p>
      <input data-testid="text-field" />
    </div>
  )
}

function Loader() {
  const dispatch = useEditorDispatch()
  const [loaded, setLoaded] = useState(false)
  useEffect(() => {
    // Start from the fixture scenes with an empty history.
    const withAudio = new URLSearchParams(location.search).has('audio')
    const document = {
      ...createDefaultDocument('Playback'),
      scenes: documentFixture(),
      // A 3 s sound from 3000 ms runs past the 4500 ms document.
      assets: withAudio ? [{ id: 'asset_wav', name: 'Tone', kind: 'audio' as const, source: 'asset://wav', hash: 'wav', mimeType: 'audio/wav', size: 1 }] : [],
      globalTimeline: { audioTracks: withAudio ? [{ ...createAudioTrack('asset_wav', 'Tone', 3000), id: 'track' }] : [], markers: [] },
    }
    dispatch({ type: 'load', state: { ...createEditorStateFromDocument(document), selection: { sceneId: 's1', elementIds: [] } } })
    setLoaded(true)
  }, [dispatch])
  return loaded ? <Harness /> : null
}

createRoot(document.getElementById('root')!).render(
  <PlaybackClockContext.Provider value={clock}>
    <EditorProvider>
      <Loader />
    </EditorProvider>
  </PlaybackClockContext.Provider>,
)
