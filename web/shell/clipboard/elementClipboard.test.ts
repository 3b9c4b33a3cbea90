import { describe, expect, it, vi } from 'vitest'
import { applyCommandToState } from '../../model/editorState'
import { createHeadlineElement } from '../../model/factories'
import { createPresetAnimation } from '../../model/presets'
import { box, documentWith, group, layout, scene, stateOf } from '../../model/testing/fixtures'
import type { EditorState, Element, FrameElement, Scene } from '../../model/types'
import {
  cloneWithNewIds,
  copyElements,
  duplicateCommand,
  pasteAnimationList,
  pasteOneAnimation,
  pastedAnimationId,
  planPaste,
} from './elementClipboard'

function animated(id: string, x = 0, y = 0): Element {
  return { ...box(id, x, y), animations: [createPresetAnimation('fade'), createPresetAnimation('slide')] }
}

function frame(id: string, children: Element[]): FrameElement {
  return {
    ...box(id),
    type: 'frame',
    layout: { direction: 'vertical', gap: 0, padding: { top: 0, right: 0, bottom: 0, left: 0 }, align: 'start', clip: true },
    background: { color: '#000000' },
    children,
  } as FrameElement
}

/** Every element, animation and keyframe id in the elements, at any depth. */
function allIds(elements: readonly Element[]): string[] {
  return elements.flatMap((element) => [
    element.id,
    ...element.animations.flatMap((a) => [a.id, ...a.keyframes.map((k) => k.id)]),
    ...(element.type === 'group' || element.type === 'frame' ? allIds(element.children) : []),
  ])
}

const run = (state: EditorState, plan: ReturnType<typeof planPaste>) => applyCommandToState(state, plan.command)
const sceneOf = (state: EditorState, id = 's1'): Scene => state.document.scenes.find((s) => s.id === id)!
const find = (elements: readonly Element[], id: string): Element | undefined => {
  for (const element of elements) {
    if (element.id === id) return element
    if (element.type === 'group' || element.type === 'frame') {
      const found = find(element.children, id)
      if (found) return found
    }
  }
  return undefined
}

describe('cloneWithNewIds', () => {
  it('renews element, animation and keyframe ids at every depth, groups and frames alike, and keeps names', () => {
    const original = group('g', 100, 50, [animated('a'), group('inner', 0, 0, [animated('b')]), frame('f', [animated('c'), frame('f2', [box('d')])])])
    const copy = cloneWithNewIds(original)
    const before = allIds([original])
    const after = allIds([copy])
    expect(after).toHaveLength(before.length)
    expect(new Set([...before, ...after]).size).toBe(before.length * 2)
    expect(copy.name).toBe(original.name)
    expect(copy.children.map((c) => c.name)).toEqual(original.children.map((c) => c.name))
  })

  it('builds pasted animation ids as anim-, the time and up to seven base-36 characters', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000)
    vi.spyOn(Math, 'random').mockReturnValue(0.123456789)
    expect(pastedAnimationId()).toBe(`anim-1700000000000-${(0.123456789).toString(36).substring(2, 9)}`)
    vi.restoreAllMocks()
    expect(pastedAnimationId()).toMatch(/^anim-\d+-[0-9a-z]{1,7}$/)
  })
})

describe('paste', () => {
  const twoScenes = () => documentWith([scene('s1', [box('a', 300, 200), box('b', 0, 0), group('g', 100, 50, [box('c', 5, 5), group('n', 10, 10, [box('d', 1, 1)])])]), scene('s2', [])])

  // copied from, cut, pasted into -> where the copy of "a" (300, 200) lands
  it.each([
    ['the same scene', 's1', false, 's1', 310, 210],
    ['another scene', 's1', false, 's2', 300, 200],
    ['the same scene after a cut', 's1', true, 's1', 300, 200],
  ])('from %s moves by the offset only for a copy into its own scene', (_label, from, isCut, into, x, y) => {
    const document = twoScenes()
    const clipboard = copyElements([document.scenes[0].elements[0]], from, isCut)
    const state = stateOf(document)
    const plan = planPaste(clipboard, sceneOf(state, into), [])
    const after = run(state, plan)
    const pasted = sceneOf(after, into).elements.at(-1)!
    expect([pasted.transform.x, pasted.transform.y]).toEqual([x, y])
    expect(plan.clipboard).toBe(isCut ? null : clipboard)
  })

  it('gives two pastes of one copy the same offset from the original and different ids', () => {
    const state = stateOf(twoScenes())
    const clipboard = copyElements([sceneOf(state).elements[0]], 's1', false)
    let next = run(state, planPaste(clipboard, sceneOf(state), []))
    next = run(next, planPaste(clipboard, sceneOf(next), []))
    const [first, second] = sceneOf(next).elements.slice(-2)
    expect([first.transform.x, first.transform.y, second.transform.x, second.transform.y]).toEqual([310, 210, 310, 210])
    expect(new Set([first.id, second.id, clipboard.elements[0].id, 'a']).size).toBe(4)
    expect(next.selection.elementIds).toEqual([second.id])
  })

  it('puts copies after a selected top-level element, in clipboard order', () => {
    const state = stateOf(documentWith([scene('s1', [box('p'), box('q'), box('t'), box('r')])]))
    const clipboard = copyElements(['p', 'q', 'r'].map((id) => find(sceneOf(state).elements, id)!), 's1', false)
    const next = run(state, planPaste(clipboard, sceneOf(state), [find(sceneOf(state).elements, 't')!]))
    const names = sceneOf(next).elements.map((e) => e.name)
    expect(names).toEqual(['p', 'q', 't', 'p', 'q', 'r', 'r'])
  })

  // selected element -> layout after pasting a copy of "a" (shown as "+")
  it.each([
    ['a top-level group: into it, first, relative to it', 'g', ['a', 'b', 'g[+,c,n[d]]']],
    ['a child of a top-level group: into that group', 'c', ['a', 'b', 'g[+,c,n[d]]']],
    ['a group inside a group: after the outermost group', 'n', ['a', 'b', 'g[c,n[d]]', '+']],
    ['an element two levels deep: after the outermost group', 'd', ['a', 'b', 'g[c,n[d]]', '+']],
  ])('with %s', (_label, selectedId, expected) => {
    const state = stateOf(twoScenes())
    const clipboard = copyElements([sceneOf(state).elements[0]], 's1', false)
    const plan = planPaste(clipboard, sceneOf(state), [find(sceneOf(state).elements, selectedId)!])
    const next = run(state, plan)
    const known = new Set(allIds(sceneOf(state).elements))
    const pastedId = allIds(sceneOf(next).elements).find((id) => id.startsWith('el_') && !known.has(id))!
    expect(layout(sceneOf(next).elements).map((entry) => entry.replace(pastedId, '+'))).toEqual(expected)
    // On the stage the copy stands at the copied element's place plus the offset.
    const inGroup = expected[2].includes('+')
    const pasted = find(sceneOf(next).elements, pastedId)!
    expect([pasted.transform.x, pasted.transform.y]).toEqual(inGroup ? [210, 160] : [310, 210])
  })

  it('renews the ids of a pasted frame and its children each time', () => {
    const state = stateOf(documentWith([scene('s1', [frame('f', [box('x'), box('y')])])]))
    const clipboard = copyElements([sceneOf(state).elements[0]], 's1', false)
    let next = run(state, planPaste(clipboard, sceneOf(state), []))
    next = run(next, planPaste(clipboard, sceneOf(next), []))
    const ids = allIds(sceneOf(next).elements)
    expect(new Set(ids).size).toBe(ids.length)
  })
})

describe('duplicate', () => {
  it('appends renamed copies at the offset, renaming only the group, and selects them', () => {
    const state = stateOf(documentWith([scene('s1', [{ ...box('t', 40, 40), name: 'Title' }, group('g', 0, 0, [box('c')])])]))
    const selected = sceneOf(state).elements
    const next = applyCommandToState(state, duplicateCommand(selected, 's1'))
    const [title, copy] = sceneOf(next).elements.slice(2) as [Element, Element & { children: Element[] }]
    expect([title.name, title.transform.x, title.transform.y]).toEqual(['Title Copy', 50, 50])
    expect([copy.name, copy.children[0].name]).toEqual(['g Copy', 'c'])
    expect(copy.children[0].id).not.toBe('c')
    expect(next.selection.elementIds).toEqual([title.id, copy.id])
  })
})

describe('animation paste', () => {
  const shape = animated('s')
  const text = { ...createHeadlineElement('Hi'), id: 'txt', animations: [] }

  it.each([
    ['onto a shape', shape, 'Cannot paste typewriter animation to non-text element'],
    ['onto a text', text, null],
  ] as const)('pastes one typewriter animation %s only where it fits', (_label, element, warning) => {
    const result = pasteOneAnimation(createPresetAnimation('typewriter'), element, 's1')
    if (warning) expect(result).toEqual({ warning })
    else expect('command' in result && (result.command as { element: Element }).element.animations.at(-1)?.id).toBe((result as { selectedAnimationId: string }).selectedAnimationId)
  })

  it('skips typewriter animations of a list on a shape, and keeps keyframe ids', () => {
    const list = [createPresetAnimation('fade'), createPresetAnimation('typewriter'), createPresetAnimation('scale')]
    const { warnings, result } = pasteAnimationList(list, shape, 's1')
    expect(warnings).toEqual(['Skipping typewriter animation for non-text element'])
    const animations = (result!.command as { element: Element }).element.animations
    expect(animations.map((a) => a.preset)).toEqual(['fade', 'slide', 'fade', 'scale'])
    expect(animations[2].id).not.toBe(list[0].id)
    expect(animations[2].keyframes).toEqual(list[0].keyframes)
    expect(result!.selectedAnimationId).toBe(animations[3].id)
  })

  it('pastes nothing from a list of typewriter animations onto a shape', () => {
    const { warnings, result } = pasteAnimationList([createPresetAnimation('typewriter')], shape, 's1')
    expect(result).toBeNull()
    expect(warnings.at(-1)).toBe('No compatible animations to paste')
  })
})
