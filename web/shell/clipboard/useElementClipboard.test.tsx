import { act, cleanup, renderHook } from '@testing-library/react'
import { useReducer, useState } from 'react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { findElementPath } from '../../model/commands'
import { guardedEditorReducer } from '../../model/editorState'
import { createHeadlineElement } from '../../model/factories'
import { box, documentWith, group, scene, stateOf } from '../../model/testing/fixtures'
import type { EditorState, Element, GroupElement } from '../../model/types'
import { documentProblem } from '../../model/validation'
import { createPresetAnimation } from '../../model/presets'
import { createCommandRunner } from '../commandRunner'
import { useElementClipboard } from './useElementClipboard'

afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

function setup() {
  const text = { ...createHeadlineElement('Hi'), id: 'txt' }
  const document = documentWith([scene('s1', [box('a', 300, 200), text]), scene('s2', [])])
  return renderHook(() => {
    const [state, dispatch] = useReducer(guardedEditorReducer, stateOf(document))
    const [selectedAnimationId, setSelectedAnimationId] = useState<string | null>(null)
    const activeScene = state.document.scenes.find((s) => s.id === state.selection.sceneId) ?? null
    const selectedElements = state.selection.elementIds
      .map((id) => (activeScene ? findElementPath(activeScene.elements, id) : null))
      .filter((e): e is Element => e !== null)
    const clipboard = useElementClipboard({
      activeScene,
      selectedElements,
      activeElement: selectedElements[0] ?? null,
      selectedAnimationId,
      setSelectedAnimationId,
      dispatch,
    })
    const select = (sceneId: string, elementIds: string[]) =>
      dispatch({ type: 'command', command: { type: 'selection.set', selection: { sceneId, elementIds } } })
    return { state, clipboard, select, selectedAnimationId, setSelectedAnimationId }
  })
}

describe('useElementClipboard', () => {
  it('pastes a cut once, without the offset, and then reports an empty clipboard', () => {
    const { result } = setup()
    act(() => result.current.select('s1', ['a']))
    act(() => result.current.clipboard.onCut())
    expect(result.current.state.document.scenes[0].elements.map((e) => e.id)).toEqual(['txt'])
    expect(result.current.clipboard.hasClipboard).toBe(true)
    act(() => result.current.clipboard.onPaste())
    act(() => result.current.clipboard.onPaste())
    const elements = result.current.state.document.scenes[0].elements
    expect(elements).toHaveLength(2)
    expect([elements[1].transform.x, elements[1].transform.y]).toEqual([300, 200])
    expect(result.current.clipboard.hasClipboard).toBe(false)
  })

  it('copies in one scene and pastes at the same place in another', () => {
    const { result } = setup()
    act(() => result.current.select('s1', ['a']))
    act(() => result.current.clipboard.onCopy())
    act(() => result.current.select('s2', []))
    act(() => result.current.clipboard.onPaste())
    const [pasted] = result.current.state.document.scenes[1].elements
    expect([pasted.transform.x, pasted.transform.y, pasted.name]).toEqual([300, 200, 'a'])
    expect(result.current.clipboard.hasClipboard).toBe(true)
  })

  it('pastes an animation list twice with new animation ids and selects the last copy', () => {
    const { result } = setup()
    act(() => result.current.select('s1', ['txt']))
    act(() => result.current.clipboard.onCopyAnimations())
    expect(result.current.clipboard.hasAnimationClipboard).toBe(true)
    act(() => result.current.clipboard.onPasteAnimations())
    act(() => result.current.clipboard.onPasteAnimations())
    const animations = result.current.state.document.scenes[0].elements[1].animations
    expect(animations).toHaveLength(6)
    expect(new Set(animations.map((a) => a.id)).size).toBe(6)
    expect(animations[4].keyframes).toEqual(animations[0].keyframes)
    expect(result.current.selectedAnimationId).toBe(animations[5].id)
  })

  it('copies the one selected animation, and the paste key prefers a copied list to it', () => {
    const { result } = setup()
    const elements = () => result.current.state.document.scenes[0].elements
    act(() => result.current.select('s1', ['txt']))
    const [, second] = elements()[1].animations
    act(() => result.current.setSelectedAnimationId(second.id))
    act(() => result.current.clipboard.copySelectedAnimation())
    expect(result.current.clipboard.copiedAnimation).toBe(second)

    act(() => result.current.select('s1', ['a']))
    const before = elements()[0].animations.length
    act(() => result.current.clipboard.pasteAnimationsOrOne())
    expect(elements()[0].animations.slice(before).map((a) => a.property)).toEqual([second.property])

    act(() => result.current.select('s1', ['txt']))
    act(() => result.current.clipboard.onCopyAnimations())
    act(() => result.current.select('s1', ['a']))
    act(() => result.current.clipboard.pasteAnimationsOrOne())
    expect(elements()[0].animations.slice(before + 1).map((a) => a.property)).toEqual(elements()[1].animations.map((a) => a.property))
  })
})

/** The hook behind the shell's command runner, which tries each command before it is dispatched. */
function renderWithRunner(initial: EditorState) {
  return renderHook(() => {
    const [state, dispatch] = useReducer(guardedEditorReducer, initial)
    const [runner] = useState(() => createCommandRunner(initial, dispatch, () => {}))
    runner.sync(state)
    const activeScene = state.document.scenes[0]
    const selectedElements = state.selection.elementIds.map((id) => findElementPath(activeScene.elements, id)).filter((e): e is Element => e !== null)
    const clipboard = useElementClipboard({
      activeScene,
      selectedElements,
      activeElement: selectedElements[0] ?? null,
      selectedAnimationId: null,
      setSelectedAnimationId: () => {},
      dispatch: runner.send,
      currentState: runner.state,
    })
    return { state, clipboard, runner }
  })
}

describe('an agent command that lands between a drawing and a paste', () => {
  it('is kept: the handlers build from the newest state', () => {
    const withAnimation = { ...box('a', 10, 10), animations: [createPresetAnimation('fade')] }
    const initial = { ...stateOf(documentWith([scene('s1', [withAnimation, box('b')])])), selection: { sceneId: 's1', elementIds: ['a'] } }
    const { result } = renderWithRunner(initial)
    act(() => result.current.clipboard.onCopyAnimations())
    act(() => result.current.runner.run({ type: 'selection.set', selection: { sceneId: 's1', elementIds: ['b'] } }))
    const b = () => findElementPath(result.current.state.document.scenes[0].elements, 'b')!
    act(() => {
      // The agent renames "b"; the paste comes from the drawing before it.
      const drawn = result.current
      drawn.runner.run({ type: 'element.replace', sceneId: 's1', element: { ...b(), name: 'Agent name' } })
      drawn.clipboard.onPasteAnimations()
      drawn.clipboard.onDuplicate()
    })
    expect(b().name).toBe('Agent name')
    expect(b().animations).toHaveLength(1)
    const copies = result.current.state.document.scenes[0].elements.filter((e) => e.name.startsWith('Agent name'))
    expect(copies).toHaveLength(2)
  })
})

describe('a paste into a group', () => {
  /** An element nested as deep as a scene's top level allows: one level more is refused. */
  function deepest(): Element {
    let element: Element = box('leaf')
    for (let level = 0; ; level += 1) {
      const wrapped = group(`wrap${level}`, 0, 0, [element])
      if (documentProblem(documentWith([scene('s1', [wrapped])])) !== null) return element
      element = wrapped
    }
  }

  it('is one undo step, with the copies at their places on the stage', () => {
    const initial = { ...stateOf(documentWith([scene('s1', [box('a', 300, 200), group('G', 100, 50, [box('c')])])])), selection: { sceneId: 's1', elementIds: ['a'] } }
    const { result } = renderWithRunner(initial)
    act(() => result.current.clipboard.onCopy())
    act(() => result.current.runner.run({ type: 'selection.set', selection: { sceneId: 's1', elementIds: ['G'] } }))
    const before = result.current.state
    act(() => result.current.clipboard.onPaste())
    const G = () => result.current.state.document.scenes[0].elements[1] as GroupElement
    expect(G().children).toHaveLength(2)
    expect([G().children[0].transform.x, G().children[0].transform.y]).toEqual([210, 160])
    expect(result.current.state.history).toHaveLength(before.history.length + 1)
    act(() => void result.current.runner.send({ type: 'undo' }))
    expect(result.current.state.document.scenes[0]).toEqual(before.document.scenes[0])
  })

  it('at the depth limit is refused whole: nothing lands at the top level, and the cut stays on the clipboard', () => {
    const deep = deepest()
    const initial = { ...stateOf(documentWith([scene('s1', [deep, group('G', 0, 0, [box('c')])])])), selection: { sceneId: 's1', elementIds: [deep.id] } }
    const { result } = renderWithRunner(initial)
    act(() => result.current.clipboard.onCut())
    act(() => result.current.runner.run({ type: 'selection.set', selection: { sceneId: 's1', elementIds: ['G'] } }))
    const before = result.current.state
    act(() => result.current.clipboard.onPaste())
    expect(result.current.state).toBe(before)
    expect(result.current.clipboard.hasClipboard).toBe(true)
  })
})
