import { describe, expect, it, vi } from 'vitest'
import { editorReducer } from '../model/editorState'
import { box, documentWith, group, layout, scene, stateOf } from '../model/testing/fixtures'
import { createAudioTrack, createMarker } from '../model/factories'
import { createPresetAnimation } from '../model/presets'
import type { EditorAction, EditorCommand, EditorState, Element, GroupElement, Scene } from '../model/types'
import { createCommandRunner } from './commandRunner'
import { GROUP_NEEDS_TOP_LEVEL, createEditingHandlers, globalToSceneTime } from './editingHandlers'

/** A shell stand-in: a store applying what the runner dispatches, and the handlers' state setters. */
function harness(initial: EditorState, shell: { currentTimeMs?: number; isPlaying?: boolean; selectedAnimationId?: string | null } = {}) {
  let store = initial
  const dispatched: EditorAction[] = []
  const refused: string[] = []
  const runner = createCommandRunner(initial, (action) => {
    dispatched.push(action)
    store = editorReducer(store, action)
  }, (_action, error) => refused.push(String(error)))
  const deferred: (() => void)[] = []
  const setters = {
    setIsPlaying: vi.fn(),
    setCurrentTimeMs: vi.fn(),
    setLoopRegion: vi.fn(),
    setIsLooping: vi.fn(),
    setSelectedAnimationId: vi.fn(),
    report: vi.fn(),
  }
  const handlers = () =>
    createEditingHandlers({
      runner,
      currentTimeMs: shell.currentTimeMs ?? 0,
      isPlaying: shell.isPlaying ?? false,
      selectedAnimationId: shell.selectedAnimationId ?? null,
      defer: (task) => deferred.push(task),
      ...setters,
    })
  return {
    handlers,
    runner,
    get state() {
      return store
    },
    dispatched,
    refused,
    setters,
    /** Runs the deferred tasks as the next turns of the event loop would, after a redraw. */
    flush() {
      while (deferred.length > 0) {
        runner.sync(store)
        deferred.shift()!()
      }
    },
  }
}

const selected = (state: EditorState, sceneId: string, elementIds: string[]): EditorState => ({ ...state, selection: { sceneId, elementIds } })
const commandTypes = (actions: EditorAction[]) => actions.map((action) => (action.type === 'command' ? action.command.type : action.type))
const firstScene = (state: EditorState): Scene => state.document.scenes[0]

describe('refused commands', () => {
  it('never dispatches what the editor core refuses and reports it instead', () => {
    const doc = documentWith([scene('s1', [group('g', 100, 100, [box('child', 10, 10)]), box('top')])])
    const h = harness(stateOf(doc))
    h.handlers().onRemoveElement('child')
    expect(h.dispatched).toEqual([])
    expect(h.refused).toEqual(['Error: Element not found: child'])
    expect(h.state.document).toBe(doc)
    // The editor goes on working.
    h.handlers().onRemoveElement('top')
    expect(layout(firstScene(h.state).elements)).toEqual(['g[child]'])
  })

  it('tries a second command of one handler against what the first left', () => {
    const doc = documentWith([{ ...scene('s1', [box('a')]), durationMs: 5000 }])
    const h = harness(stateOf(doc))
    const element = firstScene(h.state).elements[0]
    h.handlers().onUpdateElementTiming(element, { startMs: 3000, durationMs: 2200 })
    expect(commandTypes(h.dispatched)).toEqual(['element.replace', 'scene.replace'])
    const s1 = firstScene(h.state)
    expect(s1.durationMs).toBe(5300)
    expect(s1.elements[0].timing).toEqual({ startMs: 3000, durationMs: 2200 })
  })
})

describe('a bar dragged past its scene\'s end', () => {
  it('leaves the scene at end + 100 after the timeline first lengthened it to end + 500, keeping a change that landed since', () => {
    const doc = documentWith([{ ...scene('s1', [box('a')]), durationMs: 5000 }])
    const h = harness(stateOf(doc))
    const handlers = h.handlers()
    const element = firstScene(h.state).elements[0]
    // What the timeline reports in one drag, before the next drawing.
    handlers.onUpdateSceneDuration('s1', 6000 + 500)
    h.runner.run({ type: 'scene.replace', scene: { ...firstScene(h.runner.state()), name: 'Renamed by the agent' } })
    handlers.onUpdateElementTiming(element, { startMs: 4000, durationMs: 2000 })
    expect(firstScene(h.state)).toMatchObject({ durationMs: 6100, name: 'Renamed by the agent' })
    expect(firstScene(h.state).elements[0].timing).toEqual({ startMs: 4000, durationMs: 2000 })
  })
})

describe('grouping', () => {
  it('groups top-level elements in selection order, spanning their boxes and times', () => {
    const a = { ...box('a', 100, 50), timing: { startMs: 500, durationMs: 1000 } }
    const b = { ...box('b', 300, 200), timing: { startMs: 0, durationMs: 800 } }
    const c = { ...box('c', 50, 400), timing: { startMs: 1000, durationMs: 2000 } }
    const h = harness(selected(stateOf(documentWith([scene('s1', [a, b, c])])), 's1', ['c', 'a', 'b']))
    h.handlers().onGroup()
    const [g] = firstScene(h.state).elements
    if (g.type !== 'group') throw new Error('no group')
    expect(g.children.map((e: Element) => [e.id, e.transform.x, e.transform.y])).toEqual([
      ['c', 0, 350],
      ['a', 50, 0],
      ['b', 250, 150],
    ])
    expect(g.transform).toEqual({ x: 50, y: 50, width: 370, height: 470, rotation: 0 })
    expect(g.timing).toEqual({ startMs: 0, durationMs: 3000 })
  })

  it('refuses a selection that mixes top-level elements with children of groups', () => {
    const doc = documentWith([scene('s1', [group('g', 100, 100, [box('child')]), box('top')])])
    const h = harness(selected(stateOf(doc), 's1', ['top', 'child']))
    h.handlers().onGroup()
    expect(h.dispatched).toEqual([])
    expect(h.setters.report).toHaveBeenCalledWith(GROUP_NEEDS_TOP_LEVEL)
    expect(layout(firstScene(h.state).elements)).toEqual(['g[child]', 'top'])
  })

  it('ungroups back to stage coordinates', () => {
    const doc = documentWith([scene('s1', [box('x'), group('g', 100, 50, [box('a', 10, 20), box('b', 30, 40)])])])
    const h = harness(selected(stateOf(doc), 's1', ['g']))
    h.handlers().onUngroup()
    expect(firstScene(h.state).elements.map((e) => [e.id, e.transform.x, e.transform.y])).toEqual([
      ['x', 0, 0],
      ['a', 110, 70],
      ['b', 130, 90],
    ])
  })

  it('refits a group and then the group around it, keeping the child on the stage', () => {
    const inner = group('inner', 20, 20, [box('a', 50, 60)])
    const doc = documentWith([scene('s1', [group('outer', 100, 100, [inner])])])
    const h = harness(stateOf(doc))
    h.handlers().onReflowGroup('inner')
    h.flush()
    const outer = firstScene(h.state).elements[0] as Extract<Element, { type: 'group' }>
    const innerNow = outer.children[0] as Extract<Element, { type: 'group' }>
    expect(innerNow.children[0].transform).toMatchObject({ x: 0, y: 0 })
    expect(innerNow.transform).toMatchObject({ x: 0, y: 0, width: 120, height: 120 })
    expect(outer.transform).toMatchObject({ x: 170, y: 180, width: 120, height: 120 })
  })
})

describe('selection and playhead', () => {
  it.each([
    ['a plain click selects one element', ['a'], 'b', {}, ['b']],
    ['shift adds', ['a'], 'b', { shift: true }, ['a', 'b']],
    ['meta removes a selected one', ['a', 'b'], 'a', { meta: true }, ['b']],
    ['null clears', ['a'], null, {}, []],
  ] as const)('%s', (_name, before, id, modifiers, after) => {
    const h = harness(selected(stateOf(documentWith([scene('s1', [box('a'), box('b')])])), 's1', [...before]))
    h.handlers().onSelectElement(id, modifiers)
    expect(h.state.selection).toEqual({ sceneId: 's1', elementIds: after })
    expect(h.setters.setIsPlaying).toHaveBeenCalledWith(false)
  })

  it('maps document times to scenes, past the end to the last scene at its end', () => {
    const scenes = [{ ...scene('s1', []), durationMs: 1000 }, { ...scene('s2', []), durationMs: 2000 }]
    expect(globalToSceneTime(scenes, 1000)).toMatchObject({ scene: { id: 's2' }, timeMs: 0 })
    expect(globalToSceneTime(scenes, 999)).toMatchObject({ scene: { id: 's1' }, timeMs: 999 })
    expect(globalToSceneTime(scenes, 3000)).toMatchObject({ scene: { id: 's2' }, timeMs: 2000 })
    expect(globalToSceneTime([], 5)).toBeNull()
  })

  it('starts over from the first scene when play is pressed at the end of the last', () => {
    const doc = documentWith([{ ...scene('s1', []), durationMs: 1000 }, { ...scene('s2', []), durationMs: 1000 }])
    const h = harness(selected(stateOf(doc), 's2', []), { currentTimeMs: 1000 })
    h.handlers().onTogglePlay()
    expect(h.state.selection.sceneId).toBe('s1')
    expect(h.setters.setCurrentTimeMs).toHaveBeenCalledWith(0)
    expect(h.setters.setIsPlaying).toHaveBeenCalledTimes(1)
  })

  it('adds a marker as one undoable document replacement', () => {
    const h = harness(stateOf(documentWith([scene('s1', [])])))
    h.handlers().onAddMarker(1500, 'Intro')
    expect(h.state.document.globalTimeline.markers).toMatchObject([{ globalTimeMs: 1500, name: 'Intro', color: '#FBBF24' }])
    const undone = editorReducer(h.state, { type: 'undo' })
    expect(undone.document.globalTimeline.markers).toEqual([])
  })

  it('names a new scene by the count of scenes', () => {
    const h = harness(stateOf(documentWith([scene('x', []), scene('y', []), scene('z', [])])))
    h.handlers().onAddScene()
    expect(h.state.document.scenes.map((s) => s.name).at(-1)).toBe('Scene 4')
  })
})

describe('playhead and scenes', () => {
  const twoScenes = () =>
    documentWith([
      { ...scene('s1', [box('a')]), durationMs: 1000 },
      { ...scene('s2', [box('b')]), durationMs: 2000 },
    ])

  it.each([
    ['into another scene', 1500, 's2', 500],
    ['inside the active scene, whose element selection it clears', 400, 's1', 400],
  ])('navigates to a marker %s and keeps playing', (_name, globalTimeMs, sceneId, timeMs) => {
    const h = harness(selected(stateOf(twoScenes()), 's1', ['a']), { isPlaying: true })
    h.handlers().onNavigateToMarker(globalTimeMs)
    expect(commandTypes(h.dispatched)).toEqual(['selection.set'])
    expect(h.state.selection).toEqual({ sceneId, elementIds: [] })
    expect(h.setters.setCurrentTimeMs).toHaveBeenCalledWith(timeMs)
    expect(h.setters.setIsPlaying).not.toHaveBeenCalled()
  })

  it.each([
    ['within the active scene sends no command', 400, [], 's1', 400],
    ['into another scene selects it', 1500, ['selection.set'], 's2', 500],
  ])('a global scrub %s and stops playback', (_name, globalTimeMs, commands, sceneId, timeMs) => {
    const h = harness(selected(stateOf(twoScenes()), 's1', ['a']), { isPlaying: true })
    h.handlers().onGlobalScrub(globalTimeMs)
    expect(commandTypes(h.dispatched)).toEqual(commands)
    expect(h.state.selection.sceneId).toBe(sceneId)
    expect(h.setters.setCurrentTimeMs).toHaveBeenCalledWith(timeMs)
    expect(h.setters.setIsPlaying).toHaveBeenCalledWith(false)
  })

  it('selecting a scene stops playback and puts the playhead at its start', () => {
    const h = harness(selected(stateOf(twoScenes()), 's1', ['a']), { isPlaying: true, currentTimeMs: 700 })
    h.handlers().onSelectScene('s2')
    expect(h.state.selection).toEqual({ sceneId: 's2', elementIds: [] })
    expect(h.setters.setCurrentTimeMs).toHaveBeenCalledWith(0)
    expect(h.setters.setIsPlaying).toHaveBeenCalledWith(false)
  })

  it('restarts a scene that is not the last when play is pressed at its end', () => {
    const h = harness(selected(stateOf(twoScenes()), 's1', []), { currentTimeMs: 1000 })
    h.handlers().onTogglePlay()
    expect(h.dispatched).toEqual([])
    expect(h.setters.setCurrentTimeMs).toHaveBeenCalledWith(0)
    expect(h.setters.setIsPlaying).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['a region turns looping on', { startMs: 200, endMs: 800 }, [[true]]],
    ['clearing the region leaves looping as it was', null, []],
  ])('%s', (_name, region, loopingCalls) => {
    const h = harness(stateOf(twoScenes()))
    h.handlers().onSetLoopRegion(region)
    expect(h.setters.setLoopRegion).toHaveBeenCalledWith(region)
    expect(h.setters.setIsLooping.mock.calls).toEqual(loopingCalls)
  })
})

describe('element, animation, marker and audio edits', () => {
  it.each([
    ['NaN and a negative duration', { startMs: Number.NaN, durationMs: -5 }, { startMs: 0, durationMs: 0 }],
    ['a negative start and an infinite duration', { startMs: -300, durationMs: Number.POSITIVE_INFINITY }, { startMs: 0, durationMs: 0 }],
    ['usable numbers', { startMs: 250, durationMs: 1000 }, { startMs: 250, durationMs: 1000 }],
  ])('writes a timing with %s as a usable one', (_name, timing, written) => {
    const h = harness(selected(stateOf(documentWith([scene('s1', [box('a')])])), 's1', ['a']))
    h.handlers().onUpdateElementTiming(firstScene(h.state).elements[0], timing)
    expect(firstScene(h.state).elements[0].timing).toEqual(written)
  })

  it('toggles the visibility of a child inside a group, and back', () => {
    const doc = documentWith([scene('s1', [group('g', 0, 0, [group('inner', 0, 0, [box('deep')])])])])
    const h = harness(stateOf(doc))
    const deep = () => ((firstScene(h.state).elements[0] as GroupElement).children[0] as GroupElement).children[0]
    h.handlers().onToggleVisibility('deep')
    expect(deep().visible).toBe(false)
    h.handlers().onToggleVisibility('deep')
    expect(deep().visible).toBe(true)
  })

  it.each([
    ['the selected animation clears the selection', 'fade', [[null]]],
    ['another animation keeps the selection', 'slide', []],
  ])('removing %s', (_name, removed, selectionCalls) => {
    const element = { ...box('a'), animations: [createPresetAnimation('fade'), createPresetAnimation('slide')] }
    const ids = { fade: element.animations[0].id, slide: element.animations[1].id }
    const h = harness(selected(stateOf(documentWith([scene('s1', [element])])), 's1', ['a']), { selectedAnimationId: ids.fade })
    h.handlers().onRemoveAnimation(ids[removed as keyof typeof ids])
    expect(h.setters.setSelectedAnimationId.mock.calls).toEqual(selectionCalls)
    expect(firstScene(h.state).elements[0].animations.map((a) => a.id)).toEqual(Object.values(ids).filter((id) => id !== ids[removed as keyof typeof ids]))
  })

  it('deletes one marker as one undoable step', () => {
    const doc = documentWith([scene('s1', [])])
    const h = harness(stateOf(doc))
    h.handlers().onAddMarker(100, 'One')
    h.handlers().onAddMarker(200, 'Two')
    const [one, two] = h.state.document.globalTimeline.markers
    h.handlers().onDeleteMarker(one.id)
    expect(h.state.document.globalTimeline.markers).toEqual([two])
    expect(editorReducer(h.state, { type: 'undo' }).document.globalTimeline.markers).toEqual([one, two])
  })

  it('flips a track between muted and audible, and ignores an unknown track', () => {
    const track = createAudioTrack('asset_1', 'Music', 0)
    const doc = documentWith([scene('s1', [])])
    const h = harness(stateOf({ ...doc, globalTimeline: { ...doc.globalTimeline, audioTracks: [track] } }))
    const muted = () => h.state.document.globalTimeline.audioTracks[0].muted
    h.handlers().onToggleAudioTrackMute(track.id)
    expect(muted()).toBe(true)
    h.handlers().onToggleAudioTrackMute(track.id)
    expect(muted()).toBe(false)
    h.handlers().onToggleAudioTrackMute('audio_missing')
    expect(h.dispatched).toHaveLength(2)
  })
})

describe('an agent command that lands between a drawing and an edit', () => {
  // The panels were drawn, then the agent's command went through the runner,
  // then the user's edit came from a callback of that drawing.
  const track = { ...createAudioTrack('asset_1', 'Music'), id: 'track' }
  const marker = { ...createMarker(500, 'Intro'), id: 'm1' }
  const base = (() => {
    const doc = documentWith([scene('s1', [box('a'), box('b')])])
    return selected(stateOf({ ...doc, globalTimeline: { audioTracks: [track], markers: [marker] } }), 's1', ['a'])
  })()
  const sceneOf = (state: EditorState) => firstScene(state)
  const elementA = (state: EditorState) => sceneOf(state).elements.find((e) => e.id === 'a')!
  const renameA: EditorCommand = { type: 'element.replace', sceneId: 's1', element: { ...elementA(base), name: 'Agent name' } }

  it.each<[string, (state: EditorState) => EditorCommand, (drawn: ReturnType<ReturnType<typeof harness>['handlers']>, state: EditorState) => void, (state: EditorState) => unknown[]]>([
    [
      'scene duration',
      (state) => ({ type: 'scene.replace', scene: { ...sceneOf(state), name: 'Agent scene' } }),
      (drawn) => drawn.onUpdateSceneDuration('s1', 9000),
      (state) => [sceneOf(state).name, sceneOf(state).durationMs],
    ],
    [
      'adding a marker',
      () => ({ type: 'document.rename', name: 'Agent doc' }),
      (drawn) => drawn.onAddMarker(100, 'Outro'),
      (state) => [state.document.name, state.document.globalTimeline.markers.map((m) => m.name)],
    ],
    [
      'deleting a marker',
      (state) => ({ type: 'audioTrack.update', audioTrack: { ...state.document.globalTimeline.audioTracks[0], volume: 0.25 } }),
      (drawn) => drawn.onDeleteMarker('m1'),
      (state) => [state.document.globalTimeline.audioTracks[0].volume, state.document.globalTimeline.markers.length],
    ],
    ['visibility', () => renameA, (drawn) => drawn.onToggleVisibility('a'), (state) => [elementA(state).name, elementA(state).visible]],
    [
      'renaming',
      (state) => ({ type: 'element.replace', sceneId: 's1', element: { ...elementA(state), transform: { ...elementA(state).transform, x: 77 } } }),
      (drawn) => drawn.onRenameElement('a', 'User name'),
      (state) => [elementA(state).transform.x, elementA(state).name],
    ],
    ['an animation', () => renameA, (drawn) => drawn.onAddAnimation('fade'), (state) => [elementA(state).name, elementA(state).animations.length > elementA(base).animations.length]],
    [
      'element timing',
      () => renameA,
      (drawn, state) => drawn.onUpdateElementTiming(elementA(state), { startMs: 100, durationMs: 200 }),
      (state) => [elementA(state).name, elementA(state).timing],
    ],
    [
      'muting a track',
      (state) => ({ type: 'audioTrack.update', audioTrack: { ...state.document.globalTimeline.audioTracks[0], volume: 0.25 } }),
      (drawn) => drawn.onToggleAudioTrackMute('track'),
      (state) => [state.document.globalTimeline.audioTracks[0].volume, state.document.globalTimeline.audioTracks[0].muted],
    ],
  ])('%s keeps it', (_name, agent, edit, outcome) => {
    const h = harness(base)
    const drawnState = h.state
    const drawn = h.handlers()
    expect(h.runner.run(agent(drawnState))).toBe(true)
    const agentOutcome = outcome(h.state)
    edit(drawn, drawnState)
    const after = outcome(h.state)
    // The agent's part (first) survives; the user's part (second) is applied.
    expect(after[0]).toEqual(agentOutcome[0])
    expect(after[1]).not.toEqual(agentOutcome[1])
  })
})

describe('edits carried past the bounds are applied at the bounds', () => {
  const SIX_HOURS = 21_600_000
  const twoScenes = () =>
    documentWith([
      { ...scene('s1', [box('a')]), durationMs: 1000 },
      { ...scene('s2', [box('b')]), durationMs: 2000 },
    ])

  it.each([
    ['moved past the longest scene', { startMs: 1e9, durationMs: 2000 }, { startMs: SIX_HOURS - 2000, durationMs: 2000 }],
    ['stretched past it', { startMs: 1000, durationMs: SIX_HOURS }, { startMs: 0, durationMs: SIX_HOURS }],
    ['longer than the longest scene', { startMs: 0, durationMs: 1e12 }, { startMs: 0, durationMs: SIX_HOURS }],
  ])('an element timing %s ends at six hours and its scene grows to six hours', (_name, timing, written) => {
    const h = harness(selected(stateOf(documentWith([{ ...scene('s1', [box('a')]), durationMs: 5000 }])), 's1', ['a']))
    // What the timeline's drag sends first: the scene grown past its largest duration.
    h.handlers().onUpdateSceneDuration('s1', 1e9 + 500)
    h.handlers().onUpdateElementTiming(firstScene(h.state).elements[0], timing)
    expect(h.refused).toEqual([])
    expect(firstScene(h.state).elements[0].timing).toEqual(written)
    expect(firstScene(h.state).durationMs).toBe(SIX_HOURS)
  })

  it.each([
    ['before the document', -5000, 0],
    ['past its end', 1e9, 3000],
    ['not a number', Number.NaN, 0],
  ])('a marker added %s lies within the document', (_name, timeMs, stored) => {
    const h = harness(stateOf(twoScenes()))
    h.handlers().onAddMarker(timeMs, 'M')
    expect(h.refused).toEqual([])
    expect(h.state.document.globalTimeline.markers.map((marker) => marker.globalTimeMs)).toEqual([stored])
  })

  it.each([
    ['a marker before the document', -5000, 0],
    ['not a number', Number.NaN, 0],
  ])('navigating to %s puts the playhead at the first scene start', (_name, timeMs, playhead) => {
    const h = harness(stateOf(twoScenes()))
    h.handlers().onNavigateToMarker(timeMs)
    h.handlers().onGlobalScrub(timeMs)
    h.handlers().onScrub(timeMs)
    expect(h.setters.setCurrentTimeMs.mock.calls).toEqual([[playhead], [playhead], [playhead]])
    expect(globalToSceneTime(twoScenes().scenes, timeMs)?.scene.id).toBe(twoScenes().scenes[0].id)
  })
})
