import { act, cleanup, renderHook } from '@testing-library/react'
import { useReducer } from 'react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createAudioTrack } from '../../model/factories'
import { guardedEditorReducer } from '../../model/editorState'
import { documentWith, scene, stateOf } from '../../model/testing/fixtures'
import type { Asset, AudioTrack, VideoDocument } from '../../model/types'
import { planAudioDrive, tracksToTrim } from './previewAudio'

const engine = vi.hoisted(() => ({ loads: [] as { assetId: string; resolve: (buffer: unknown) => void; reject: (error: unknown) => void }[] }))
vi.mock('../../editor/audio/audioEngine', async (original) => ({
  ...(await original<typeof import('../../editor/audio/audioEngine')>()),
  loadAudioBuffer: vi.fn(
    (_state: unknown, _url: string, assetId: string) => new Promise((resolve, reject) => engine.loads.push({ assetId, resolve, reject })),
  ),
  computeWaveformPeaks: vi.fn(() => [0.5]),
  resumeAudioContext: vi.fn(() => Promise.resolve()),
  playAudioTrack: vi.fn(),
}))
const mockedEngine = await import('../../editor/audio/audioEngine')
const { usePreviewAudio } = await import('./usePreviewAudio')

afterEach(() => {
  cleanup()
  engine.loads = []
  vi.restoreAllMocks()
})

const asset = (id: string, kind: Asset['kind'] = 'audio'): Asset => ({ id, name: id, kind, source: `asset://${id}`, hash: id, mimeType: 'audio/wav', size: 1 })
const track = (id: string, assetId: string, changes: Partial<AudioTrack> = {}): AudioTrack => ({ ...createAudioTrack(assetId, id), id, ...changes })
const scenesOf = (...durations: number[]) => durations.map((durationMs, i) => ({ ...scene(`s${i}`, []), durationMs }))

describe('tracksToTrim', () => {
  // track fields, asset length -> trimEndMs written, or null for none (document 10 000 ms)
  it.each([
    ['an untrimmed track running past the end', {}, 12_000, 10_000],
    ['one starting later, trimmed at the start', { startTimeMs: 4000, trimStartMs: 1000.4 }, 12_000, 7000],
    ['halves round upwards', { startTimeMs: 0.5 }, 12_000, 10_000],
    ['a track that fits', { startTimeMs: 1000 }, 9000, null],
    ['a track already trimmed', { trimEndMs: 11_000 }, 12_000, null],
    ['a track starting at the end', { startTimeMs: 10_000 }, 12_000, null],
    ['a track whose length is unknown', {}, undefined, null],
  ])('%s', (_label, changes, length, trimEndMs) => {
    const durations: Record<string, number> = length === undefined ? {} : { a1: length }
    const result = tracksToTrim([track('t', 'a1', changes)], durations, scenesOf(4000, 6000))
    expect(result[0]?.trimEndMs ?? null).toBe(trimEndMs)
  })
})

describe('planAudioDrive', () => {
  it('starts audible loaded tracks without a source, stops inaudible ones and gone ones, and leaves playing ones alone', () => {
    const tracks = [
      track('playing', 'a1'),
      track('new', 'a1'),
      track('unloaded', 'a2'),
      track('muted', 'a1', { muted: true }),
      track('later', 'a1', { startTimeMs: 5000 }),
      track('orphan', 'gone'),
    ]
    // "orphan" plays an asset that was removed; "removed" is a track no longer in the document.
    const sounding = new Set(['playing', 'orphan', 'removed'])
    const steps = planAudioDrive(tracks, [asset('a1'), asset('a2')], { a1: 8000 }, 1000, (a) => a.id === 'a1', sounding)
    expect(steps.map((step) => (step.kind === 'play' ? `play ${step.track.id}` : `stop ${step.trackId}`))).toEqual([
      'play new',
      'stop muted',
      'stop later',
      'stop orphan',
      'stop removed',
    ])
  })
})

describe('usePreviewAudio', () => {
  function setup(document: VideoDocument) {
    const payloadCache = new Map([['a1', 'data:audio/wav;base64,AAAA']])
    return renderHook(() => {
      const [state, dispatch] = useReducer(guardedEditorReducer, stateOf(document))
      const audio = usePreviewAudio({ document: state.document, isPlaying: false, currentGlobalTimeMs: 0, payloadCache, setIsPlaying: () => {}, dispatch })
      return { state, dispatch, audio }
    })
  }

  it('decodes an asset once while edits come in, then trims against the latest tracks outside the history', async () => {
    const document = documentWith(scenesOf(4000, 6000))
    document.assets = [asset('a1')]
    document.globalTimeline = { ...document.globalTimeline, audioTracks: [track('t', 'a1')] }
    const { result } = setup(document)
    expect(engine.loads.map((load) => load.assetId)).toEqual(['a1'])

    // Edits while the decode runs re-run the decoding step; none starts a second decode.
    const moved = { ...result.current.state.document.globalTimeline.audioTracks[0], startTimeMs: 2000 }
    act(() => result.current.dispatch({ type: 'command', command: { type: 'audioTrack.update', audioTrack: moved } }))
    act(() => result.current.dispatch({ type: 'command', command: { type: 'scene.replace', scene: { ...result.current.state.document.scenes[1], durationMs: 7000 } } }))
    expect(engine.loads).toHaveLength(1)

    await act(async () => engine.loads[0].resolve({ duration: 12 }))
    const [trimmed] = result.current.state.document.globalTimeline.audioTracks
    // Document 11 000 ms, track from 2000: the cut keeps the move and the new length.
    expect([trimmed.startTimeMs, trimmed.trimEndMs]).toEqual([2000, 9000])
    expect(result.current.audio.audioDurations).toEqual({ a1: 12_000 })
    expect(result.current.audio.audioWaveforms).toEqual({ a1: [0.5] })
    // The two edits are the steps; the trim is not one.
    expect(result.current.state.history).toHaveLength(2)
    act(() => result.current.dispatch({ type: 'undo' }))
    expect(result.current.state.document.scenes[1].durationMs).toBe(6000)
    expect(engine.loads).toHaveLength(1)
  })

  it('gives the track back whole when the edits that made the document shorter are undone', async () => {
    // An 8 s track in a 10 s document; the scene is shortened in three drags, then dragged back.
    const document = documentWith(scenesOf(10_000))
    document.assets = [asset('a1')]
    document.globalTimeline = { ...document.globalTimeline, audioTracks: [track('t', 'a1')] }
    const { result } = setup(document)
    const state = () => result.current.state
    await act(async () => engine.loads[0].resolve({ duration: 8 }))
    const drag = (durationMs: number) =>
      act(() => result.current.dispatch({ type: 'command', command: { type: 'scene.replace', scene: { ...state().document.scenes[0], durationMs } } }))
    const seen = () => `${state().document.scenes[0].durationMs}/${state().document.globalTimeline.audioTracks[0].trimEndMs}`
    const walk: string[] = []
    for (const durationMs of [9000, 7000, 5000, 10_000]) {
      drag(durationMs)
      walk.push(seen())
    }
    // The rule cuts the track once the document is shorter than it, and leaves a cut track alone.
    expect(walk).toEqual(['9000/0', '7000/7000', '5000/7000', '10000/7000'])

    const undone: string[] = []
    for (let i = 0; i < 4; i += 1) {
      act(() => result.current.dispatch({ type: 'undo' }))
      undone.push(seen())
    }
    expect(undone).toEqual(['5000/7000', '7000/7000', '9000/0', '10000/0'])
    expect(state().history).toHaveLength(0)

    const redone: string[] = []
    for (let i = 0; i < 4; i += 1) {
      act(() => result.current.dispatch({ type: 'redo' }))
      redone.push(seen())
    }
    expect(redone).toEqual(walk)
  })

  it.each([
    ['with no step left to undo', 1],
    ['with a step still to undo', 2],
  ])('keeps the redo list when a decode completes after an undo, %s', async (_, edits) => {
    const document = documentWith(scenesOf(4000, 6000))
    document.assets = [asset('a1')]
    document.globalTimeline = { ...document.globalTimeline, audioTracks: [track('t', 'a1')] }
    const { result } = setup(document)
    const state = () => result.current.state
    for (let i = 1; i <= edits; i += 1) act(() => result.current.dispatch({ type: 'command', command: { type: 'document.rename', name: `Name ${i}` } }))
    act(() => result.current.dispatch({ type: 'undo' }))
    await act(async () => engine.loads[0].resolve({ duration: 12 }))
    expect(state().document.globalTimeline.audioTracks[0].trimEndMs).toBe(10_000)

    act(() => result.current.dispatch({ type: 'redo' }))
    expect(state().document.name).toBe(`Name ${edits}`)
    expect(state().document.globalTimeline.audioTracks[0].trimEndMs).toBe(10_000)
    expect(state().history).toHaveLength(edits)
  })

  it('lets every step before an import of a track longer than the document be undone, and redone', async () => {
    const document = documentWith(scenesOf(4000, 6000))
    document.assets = [asset('a1')]
    const { result } = setup(document)
    const state = () => result.current.state
    const steps: string[] = []
    const run = (label: string, command: Parameters<typeof result.current.dispatch>[0]) => {
      steps.push(label)
      act(() => result.current.dispatch(command))
    }
    run('scene', { type: 'command', command: { type: 'scene.replace', scene: { ...state().document.scenes[0], durationMs: 5000 } } })
    run('import', { type: 'command', command: { type: 'audioTrack.add', audioTrack: track('t', 'a1') } })
    await act(async () => engine.loads[0].resolve({ duration: 30 }))
    const imported = state().document
    expect(imported.globalTimeline.audioTracks[0].trimEndMs).toBe(11_000)

    // Undo walks back through the import to the first state, whatever the rule does on the way.
    const undone: string[] = []
    for (let i = 0; i < 5 && state().history.length > 0; i += 1) {
      act(() => result.current.dispatch({ type: 'undo' }))
      undone.push(`${state().document.scenes[0].durationMs}/${state().document.globalTimeline.audioTracks.length}`)
    }
    expect(undone).toEqual(['5000/0', '4000/0'])
    expect(state().future).toHaveLength(steps.length)

    for (let i = 0; i < steps.length; i += 1) act(() => result.current.dispatch({ type: 'redo' }))
    expect(state().document.scenes[0].durationMs).toBe(5000)
    expect(state().document.globalTimeline.audioTracks).toEqual(imported.globalTimeline.audioTracks)
    expect(state().future).toHaveLength(0)
    expect(state().history).toHaveLength(steps.length)
  })

  it('touches the audio output during playback only when the document has audio tracks', () => {
    const silent = documentWith(scenesOf(4000))
    const withTrack = { ...silent, assets: [asset('a1')], globalTimeline: { ...silent.globalTimeline, audioTracks: [track('t', 'a1')] } }
    const payloadCache = new Map([['a1', 'data:audio/wav;base64,AAAA']])
    const play = (document: VideoDocument) =>
      renderHook(() => usePreviewAudio({ document, isPlaying: true, currentGlobalTimeMs: 100, payloadCache, setIsPlaying: () => {}, dispatch: () => {} }))
    vi.mocked(mockedEngine.resumeAudioContext).mockClear()
    play(silent)
    expect(mockedEngine.resumeAudioContext).not.toHaveBeenCalled()
    play(withTrack)
    expect(mockedEngine.resumeAudioContext).toHaveBeenCalled()
    expect(mockedEngine.playAudioTrack).toHaveBeenCalledWith(expect.anything(), 't', 'a1', expect.objectContaining({ currentGlobalTimeMs: 100 }))
  })
})

describe('the audio output around playback', () => {
  const withTrack = () => {
    const document = documentWith(scenesOf(4000))
    return { ...document, assets: [asset('a1')], globalTimeline: { ...document.globalTimeline, audioTracks: [track('t', 'a1')] } }
  }
  const payloadCache = new Map([['a1', 'data:audio/wav;base64,AAAA']])

  function playing(setIsPlaying = vi.fn()) {
    const hook = renderHook(({ isPlaying }) => usePreviewAudio({ document: withTrack(), isPlaying, currentGlobalTimeMs: 100, payloadCache, setIsPlaying, dispatch: () => {} }), {
      initialProps: { isPlaying: true },
    })
    const state = hook.result.current.audioPlayback
    const context = { state: 'running', suspend: vi.fn(() => Promise.resolve()), close: vi.fn(() => Promise.resolve()) }
    const source = { stop: vi.fn(), disconnect: vi.fn() }
    state.audioContext = context as unknown as AudioContext
    state.activeSources.set('t', source as unknown as AudioBufferSourceNode)
    state.startTimes.set('t', 1)
    state.audioBuffers.set('a1', { duration: 4 } as AudioBuffer)
    return { ...hook, state, context, source, setIsPlaying }
  }

  it('stops every source and suspends the context when playback pauses', () => {
    const { rerender, state, context, source } = playing()
    rerender({ isPlaying: false })
    expect(source.stop).toHaveBeenCalled()
    expect([state.activeSources.size, state.startTimes.size]).toEqual([0, 0])
    expect(context.suspend).toHaveBeenCalled()
  })

  it.each([
    ['the window loses focus', () => window.dispatchEvent(new Event('blur')), true],
    ['the page is hidden', () => setHidden(true), true],
    ['the page shows again', () => setHidden(false), false],
  ])('when %s, the audio output is released and the decoded buffers stay', (_name, happen, stops) => {
    const { state, context, source, setIsPlaying } = playing()
    act(happen)
    Reflect.deleteProperty(document, 'hidden')
    expect(source.stop).toHaveBeenCalledTimes(1)
    expect(context.close).toHaveBeenCalledTimes(1)
    expect(state.audioContext).toBeNull()
    expect(state.audioBuffers.has('a1')).toBe(true)
    expect(setIsPlaying.mock.calls).toEqual(stops ? [[false]] : [])
  })

  it('says on the console when an asset cannot be decoded, and decodes it again on the next change', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const document = withTrack()
    const { result, rerender } = renderHook(({ doc }) => usePreviewAudio({ document: doc, isPlaying: false, currentGlobalTimeMs: 0, payloadCache, setIsPlaying: () => {}, dispatch: () => {} }), {
      initialProps: { doc: document },
    })
    const failure = new DOMException('Unable to decode audio data', 'EncodingError')
    await act(async () => engine.loads[0].reject(failure))
    expect(logged).toHaveBeenCalledWith('Failed to decode audio:', failure)
    expect(result.current.audioDurations).toEqual({})
    rerender({ doc: { ...document, scenes: scenesOf(5000) } })
    expect(engine.loads).toHaveLength(2)
  })
})

function setHidden(hidden: boolean) {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden })
  document.dispatchEvent(new Event('visibilitychange'))
}
