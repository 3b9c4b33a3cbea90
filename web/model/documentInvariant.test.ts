// The store's one invariant: every state it holds passes the project file's
// check. Each command path (edits, the agent's commands, undo, redo, loads) is
// refused, with the field named and nothing changed, when it would leave a
// document that could be saved but not opened again.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { executeCommand, reorderElement } from './commands'
import { applyCommandToState, createEditorState, createEditorStateFromDocument, editorReducer, guardedEditorReducer } from './editorState'
import { createAudioTrack, createDropShadowEffect, createEllipseElement, createGroupElement, createMarker, createScene } from './factories'
import { createPresetAnimation } from './presets'
import { parseProjectFile, serializeProject } from './projectFile'
import { box, documentWith, group, scene, stateOf } from './testing/fixtures'
import { allElements, makeCommand, moved, seeded, type Random } from './testing/randomCommands'
import { EDITOR_COMMAND_TYPES } from './types'
import type { EditorAction, EditorCommand, EditorState, Element, VideoDocument } from './types'
import { documentProblem, elementProblem, MAX_AUDIO_TRACKS } from './validation'

/** What the project file says of the document: null when it opens again. */
function fileProblem(document: VideoDocument): string | null {
  const state = createEditorStateFromDocument(document)
  try {
    parseProjectFile(serializeProject(state))
    return null
  } catch (error) {
    return (error as Error).message
  }
}

/** An element with `levels` groups around a leaf. */
function nestedIn(levels: number, leaf: Element = box('leaf')): Element {
  let element = leaf
  for (let i = 0; i < levels; i += 1) element = group(`wrap${i}`, 0, 0, [element])
  return element
}

/** The least nesting that is a sound element on its own but too deep once it stands in a scene. */
function tooDeepForAScene(): Element {
  for (let levels = 80; levels < 100; levels += 1) {
    const element = nestedIn(levels)
    if (elementProblem(element) === null && documentProblem(documentWith([scene('s1', [element])])) !== null) return element
  }
  throw new Error('no such nesting')
}

function withTracks(count: number): VideoDocument {
  const document = documentWith([scene('s1', [box('A')])])
  const audioTracks = Array.from({ length: count }, (_, i) => ({ ...createAudioTrack('asset_0000abcd', 'Track'), id: `audio_${i}` }))
  return { ...document, globalTimeline: { ...document.globalTimeline, audioTracks } }
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

describe('lists stay within what a project file holds', () => {
  it('accepts audio tracks one by one up to the cap and refuses the next with the field named', () => {
    let state = createEditorState()
    for (let i = 0; i < MAX_AUDIO_TRACKS; i += 1) state = applyCommandToState(state, { type: 'audioTrack.add', audioTrack: createAudioTrack('asset_0000abcd', `T${i}`) })
    expect(fileProblem(state.document)).toBeNull()
    const before = state
    const next: EditorCommand = { type: 'audioTrack.add', audioTrack: createAudioTrack('asset_0000abcd', 'One too many') }
    expect(() => editorReducer(state, { type: 'command', command: next })).toThrow(
      new Error(`Invalid command audioTrack.add: document.globalTimeline.audioTracks: expected a list of at most ${MAX_AUDIO_TRACKS} entries`),
    )
    expect(guardedEditorReducer(state, { type: 'command', command: next })).toBe(before)
  })

  it.each<[string, (document: VideoDocument) => VideoDocument, EditorCommand, string]>([
    [
      'assets',
      (document) => ({
        ...document,
        assets: Array.from({ length: 10_000 }, (_, i) => {
          const hash = i.toString(16).padStart(8, '0')
          return { id: `asset_${hash}`, name: 'a.png', kind: 'image' as const, source: `asset://${hash}`, hash, mimeType: 'image/png', size: 1 }
        }),
      }),
      { type: 'asset.add', asset: { id: 'asset_ffffffff', name: 'b.png', kind: 'image', source: 'asset://ffffffff', hash: 'ffffffff', mimeType: 'image/png', size: 1 } },
      'document.assets: expected a list of at most 10000 entries',
    ],
    [
      'scenes',
      (document) => ({ ...document, scenes: Array.from({ length: 1000 }, (_, i) => scene(`s${i}`, [])) }),
      { type: 'scene.add', scene: scene('s_new', []) },
      'document.scenes: expected a list of at most 1000 entries',
    ],
    [
      'a scene’s elements, by ungrouping',
      (document) => ({ ...document, scenes: [scene('s1', [...Array.from({ length: 9_999 }, (_, i) => box(`e${i}`)), group('G', 0, 0, [box('x'), box('y')])])] }),
      { type: 'element.ungroup', sceneId: 's1', groupId: 'G', elements: [box('x'), box('y')], insertIndex: 0 },
      'document.scenes[0].elements: expected a list of at most 10000 entries',
    ],
    [
      'a group’s children, by a layer move',
      (document) => ({ ...document, scenes: [scene('s1', [box('loose'), group('G', 0, 0, Array.from({ length: 10_000 }, (_, i) => box(`c${i}`)))])] }),
      { type: 'element.reorder', sceneId: 's1', elementId: 'loose', toIndex: 0, toParentId: 'G' },
      'document.scenes[0].elements[0].children: expected a list of at most 10000 entries',
    ],
  ])('refuses a command that would overfill %s', (_, fill, command, field) => {
    const state = stateOf(fill(documentWith([scene('s1', [])])))
    expect(documentProblem(state.document)).toBeNull()
    expect(() => executeCommand(state, command)).toThrow(new Error(`Invalid command ${command.type}: ${field}`))
  })
})

describe('nesting is counted from the document', () => {
  it('refuses the layer move that would nest groups past what a file opens, and no earlier', () => {
    // What a layers-panel drag sends: each group dropped into the next.
    const groups = Array.from({ length: 110 }, (_, i) => group(`G${i}`, 0, 0, []))
    let state = stateOf(documentWith([scene('s1', groups)]))
    let refused: string | null = null
    for (let i = 0; i < 109 && refused === null; i += 1) {
      const move: EditorCommand = { type: 'element.reorder', sceneId: 's1', elementId: `G${i}`, toIndex: 0, toParentId: `G${i + 1}` }
      const would = reorderElement(state.document.scenes[0].elements, `G${i}`, 0, `G${i + 1}`)!
      const wouldOpen = fileProblem({ ...state.document, scenes: [{ ...state.document.scenes[0], elements: would.elements }] }) === null
      try {
        state = editorReducer(state, { type: 'command', command: move })
        expect(wouldOpen).toBe(true)
      } catch (error) {
        refused = (error as Error).message
        expect(wouldOpen).toBe(false)
      }
      expect(fileProblem(state.document)).toBeNull()
    }
    expect(refused).toMatch(/^Invalid command element\.reorder: document\.scenes\[0\]\.elements\[\d+\](\.children\[0\])+\S*: nested more than 100 levels deep$/)
  })

  const inner = (element: Element) => (element as { children: Element[] }).children[0]
  // The grouping puts the element one level below the top.
  it.each<[string, number, (deep: Element) => EditorCommand]>([
    ['element.add', 0, (deep) => ({ type: 'element.add', sceneId: 's1', element: deep })],
    ['elements.add', 0, (deep) => ({ type: 'elements.add', sceneId: 's1', elements: [deep] })],
    ['element.replace', 0, (deep) => ({ type: 'element.replace', sceneId: 's1', element: { ...deep, id: 'A' } })],
    ['element.group', 1, (deep) => ({ type: 'element.group', sceneId: 's1', elementIds: ['A'], group: { ...createGroupElement('G', [box('A'), deep]) } })],
    ['scene.add', 0, (deep) => ({ type: 'scene.add', scene: scene('s2', [deep]) })],
    ['scene.replace', 0, (deep) => ({ type: 'scene.replace', scene: scene('s1', [box('A'), deep]) })],
  ])('%s checks the depth where the element lands, not from the element', (type, below, make) => {
    const state = stateOf(documentWith([scene('s1', [box('A')])]))
    const deep = below ? inner(tooDeepForAScene()) : tooDeepForAScene()
    expect(() => executeCommand(state, make(deep))).toThrow(new RegExp(`^Invalid command ${type.replace('.', '\\.')}: document\\.scenes\\[\\d\\]\\S*: nested more than 100 levels deep$`))
    // One level less lands fine.
    expect(() => executeCommand(state, make(inner(deep)))).not.toThrow()
  })
})

describe('ids are unique inside every element', () => {
  const fade = createPresetAnimation('fade')
  const shadow = createDropShadowEffect()
  const ellipse = { ...createEllipseElement('E'), id: 'A' }
  it.each<[string, Element, string]>([
    ['two animations with one id', { ...ellipse, animations: [fade, { ...createPresetAnimation('scale'), id: fade.id }] }, "element.animations[1].id: expected an id unique among the element's animations"],
    ['two effects with one id', { ...ellipse, effects: [shadow, { ...shadow, blur: 2 }] }, "element.effects[1].id: expected an id unique among the element's effects"],
    [
      'two keyframes with one id',
      { ...ellipse, animations: [{ ...fade, keyframes: [fade.keyframes[0], { ...fade.keyframes[1], id: fade.keyframes[0].id }] }] },
      "element.animations[0].keyframes[1].id: expected an id unique among the animation's keyframes",
    ],
  ])('refuses %s, from a panel or an agent, and refuses the file', (_, element, field) => {
    const state = stateOf(documentWith([scene('s1', [box('A')])]))
    expect(() => executeCommand(state, { type: 'element.replace', sceneId: 's1', element })).toThrow(new Error(`Invalid command element.replace: ${field}`))
    expect(() => executeCommand(state, { type: 'element.add', sceneId: 's1', element: { ...element, id: 'B' } })).toThrow(new Error(`Invalid command element.add: ${field}`))
    expect(fileProblem(documentWith([scene('s1', [element])]))).toBe(`Invalid project file: ${field.replace(/^element/, 'document.scenes[0].elements[0]')}`)
  })

  it('lets the same animation id stand in two elements, and the same keyframe id in two animations', () => {
    const state = stateOf(documentWith([scene('s1', [box('A'), { ...box('B'), animations: [fade] }])]))
    const pasted = { ...box('A'), animations: [fade, { ...fade, id: 'anim-pasted' }] }
    expect(() => executeCommand(state, { type: 'element.replace', sceneId: 's1', element: pasted })).not.toThrow()
  })
})

describe('every way into the store', () => {
  const full = withTracks(MAX_AUDIO_TRACKS)
  const extra = { ...createAudioTrack('asset_0000abcd', 'Extra'), id: 'audio_extra' }
  it.each<[string, EditorState, EditorAction]>([
    ['a command', stateOf(full), { type: 'command', command: { type: 'audioTrack.add', audioTrack: extra } }],
    ['an undo', { ...stateOf(full), history: [{ type: 'audioTrack.add', audioTrack: extra }] }, { type: 'undo' }],
    ['a redo', { ...stateOf(full), future: [{ type: 'audioTrack.add', audioTrack: extra }] }, { type: 'redo' }],
    ['a whole-document replacement', stateOf(full), { type: 'command', command: { type: 'document.replace', document: withTracks(1001) } }],
    ['a load', stateOf(full), { type: 'load', state: stateOf(withTracks(1001)) }],
  ])('refuses %s that would leave more tracks than a file holds, and keeps its state', (_, state, action) => {
    expect(() => editorReducer(state, action)).toThrow(`audioTracks: expected a list of at most ${MAX_AUDIO_TRACKS} entries`)
    expect(guardedEditorReducer(state, action)).toBe(state)
  })
})

// ---------------------------------------------------------------------------
// Random sequences

/** Commands that push at the bounds: deep nesting, full lists, repeated ids, foreign colours, markers. */
function hostileCommand(doc: VideoDocument, random: Random): EditorCommand | null {
  const sceneRecord = doc.scenes.length ? random.pick(doc.scenes) : null
  if (!sceneRecord) return null
  const top = sceneRecord.elements
  const sceneId = sceneRecord.id
  switch (random.int(8)) {
    case 0: {
      // Wrap the first element in a new group: nesting grows by one.
      const first = top[0]
      if (!first) return null
      const group = { ...createGroupElement('Wrap', [first]), transform: { ...first.transform, rotation: 0 } }
      return { type: 'element.group', sceneId, elementIds: [first.id], group }
    }
    case 1: {
      // Drop one top-level group into another, as a layers drag does.
      const groups = top.filter((e) => e.type === 'group')
      if (groups.length < 2) return null
      const [moving, into] = [random.pick(groups), random.pick(groups)]
      return { type: 'element.reorder', sceneId, elementId: moving.id, toIndex: random.int(3), toParentId: into.id }
    }
    case 2: {
      const all = allElements(top)
      if (!all.length) return null
      const target = random.pick(all)
      const animation = createPresetAnimation('fade')
      const animations = random.next() < 0.5 ? [animation, { ...animation }] : [animation]
      return { type: 'element.replace', sceneId, element: { ...target, animations } }
    }
    case 3: {
      const all = allElements(top).filter((e) => e.type === 'ellipse' || e.type === 'shape' || e.type === 'polygon')
      if (!all.length) return null
      const fill = random.pick(['bogus', 'rgb(,,,)', 'hsl(nonsense)', '#1d4ed8', 'rgb(10 20 30 / 50%)', 'tomato'])
      return { type: 'element.replace', sceneId, element: { ...random.pick(all), fill } as Element }
    }
    case 4: {
      const markers = doc.globalTimeline.markers
      const marker = random.next() < 0.2 && markers.length ? { ...markers[0] } : createMarker(random.int(10_000), 'M', random.pick(['#FBBF24', 'nope']))
      return { type: 'document.replace', document: { ...doc, globalTimeline: { ...doc.globalTimeline, markers: [...markers, marker] } } }
    }
    case 5:
      return { type: 'audioTrack.add', audioTrack: createAudioTrack('asset_0000abcd', 'More') }
    case 6: {
      // An agent's ungrouping that hands the group's own id to what takes its place, at some depth.
      const groups = top.filter((e) => e.type === 'group')
      if (!groups.length) return null
      const ungrouped = random.pick(groups)
      const reused = nestedIn(random.int(3), { ...createEllipseElement(), id: ungrouped.id })
      return { type: 'element.ungroup', sceneId, groupId: ungrouped.id, elements: [...ungrouped.children, reused], insertIndex: 0 }
    }
    default:
      return { type: 'element.add', sceneId, element: moved(nestedIn(random.int(3), createEllipseElement()), 5, 5) }
  }
}

/** A document as undo gives it back: all of it but the moment of its last change. */
const content = (document: VideoDocument) => JSON.stringify({ ...document, updatedAt: null })

/**
 * Undoes every step, then redoes every step, each through the store's own
 * reducer (a refused undo or redo throws), and compares each document with the
 * one the walk saw at that place in the history.
 */
function walkHistory(state: EditorState, seen: readonly string[]): void {
  let walked = state
  while (walked.history.length > 0) {
    walked = editorReducer(walked, { type: 'undo' })
    expect(content(walked.document)).toBe(seen[walked.history.length])
  }
  while (walked.future.length > 0) {
    walked = editorReducer(walked, { type: 'redo' })
    expect(content(walked.document)).toBe(seen[walked.history.length])
  }
  expect(walked.history).toHaveLength(state.history.length + state.future.length)
}

describe('random sequences of commands', () => {
  it.each([3, 11, 29])('leave a document that saves and opens again, and whose every step undoes and redoes exactly (seed %i)', (seed) => {
    const random = seeded(seed)
    // Close to the track cap, so that the walk reaches it.
    let state = createEditorStateFromDocument({ ...createEditorState().document, globalTimeline: { audioTracks: withTracks(MAX_AUDIO_TRACKS - 10).globalTimeline.audioTracks, markers: [] } })
    state = { ...state, document: { ...state.document, scenes: [...state.document.scenes, createScene('Two')] } }
    let refused = 0
    const used = new Set<string>()
    // The document at each place in the history: seen[k] once k steps are applied.
    let seen = [content(state.document)]
    for (let step = 0; step < 400; step += 1) {
      const roll = random.next()
      let action: EditorAction | null
      if (roll < 0.1) action = { type: 'undo' }
      else if (roll < 0.15) action = { type: 'redo' }
      else {
        const command = roll < 0.55 ? makeCommand(random.pick(EDITOR_COMMAND_TYPES), state.document, random) : hostileCommand(state.document, random)
        action = command && { type: 'command', command }
      }
      if (!action) continue
      used.add(action.type === 'command' ? action.command.type : action.type)
      const next = guardedEditorReducer(state, action)
      if (next === state && action.type === 'command') refused += 1
      // Undo and redo with something to do are never refused.
      if (action.type !== 'command') expect(next === state).toBe(action.type === 'undo' ? state.history.length === 0 : state.future.length === 0)
      if (action.type === 'command' && next !== state) seen = [...seen.slice(0, state.history.length + 1), content(next.document)]
      state = next
      expect(content(state.document)).toBe(seen[state.history.length])
      // Every step the store took undoes and redoes exactly, at once and from the far ends.
      if (action.type === 'command' && state.history.length > 0) {
        const undone = editorReducer(state, { type: 'undo' })
        expect(content(undone.document)).toBe(seen[state.history.length - 1])
        expect(content(editorReducer(undone, { type: 'redo' }).document)).toBe(seen[state.history.length])
      }
      if (step % 40 === 39) walkHistory(state, seen)
      expect(documentProblem(state.document)).toBeNull()
      // The log is left out: it holds whole documents and would make every save quadratic here.
      const saved = serializeProject({ ...state, eventLog: [] })
      expect(JSON.stringify(parseProjectFile(saved).document)).toBe(JSON.stringify(state.document))
    }
    expect(refused).toBeGreaterThan(0)
    expect([...used].sort()).toEqual([...EDITOR_COMMAND_TYPES, 'redo', 'undo'].sort())
  })
})
