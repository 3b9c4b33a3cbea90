// The editor's own clipboards for elements and animations, as pure operations
// over the model: each answers the editor commands to dispatch (and the next
// clipboard), the shell dispatches them in order.
import { generateId } from '../../model/ids'
import type { Animation, EditorCommand, Element, GroupElement, Scene } from '../../model/types'

export interface ElementClipboard {
  /** Copies of the copied elements, in selection order, already with fresh identifiers. */
  elements: Element[]
  sourceSceneId: string
  isCut: boolean
}

export const PASTE_OFFSET = 10

/**
 * A copy with fresh element, animation and keyframe identifiers, at every depth:
 * the children of groups and of frames are renewed too, so that no paste can put
 * two elements with one identifier into a document. Effects keep their ids.
 */
export function cloneWithNewIds<E extends Element>(element: E): E {
  const copy = {
    ...element,
    id: generateId('el'),
    animations: element.animations.map((animation) => ({
      ...animation,
      id: generateId('anim'),
      keyframes: animation.keyframes.map((keyframe) => ({ ...keyframe, id: generateId('kf') })),
    })),
  }
  if (copy.type === 'group' || copy.type === 'frame') {
    return { ...copy, children: copy.children.map((child) => cloneWithNewIds(child)) } as E
  }
  return copy
}

/** "anim-", the time in ms, "-" and up to seven base-36 characters of a random fraction. */
export function pastedAnimationId(): string {
  return `anim-${Date.now()}-${Math.random().toString(36).substring(2, 9)}`
}

export function copyElements(selected: readonly Element[], sceneId: string, isCut: boolean): ElementClipboard {
  return { elements: selected.map((element) => cloneWithNewIds(element)), sourceSceneId: sceneId, isCut }
}

/** The commands of a cut after the clipboard is filled: only top-level elements leave the scene. */
export function cutCommand(selected: readonly Element[], sceneId: string): EditorCommand {
  return { type: 'elements.remove', sceneId, elementIds: selected.map((element) => element.id) }
}

/** The groups that hold the element, outermost first; null when the element is not in the list. */
export function ancestorGroups(elements: readonly Element[], elementId: string): GroupElement[] | null {
  for (const element of elements) {
    if (element.id === elementId) return []
    if (element.type === 'group') {
      const below = ancestorGroups(element.children, elementId)
      if (below) return [element, ...below]
    }
  }
  return null
}

type PasteTarget = { kind: 'group'; groupId: string } | { kind: 'after'; index: number } | { kind: 'end' }

/**
 * Where pasted copies go. Groups can only be entered at the scene's top level,
 * so a target inside a nested group sends the copies after the outermost group.
 */
export function pasteTarget(scene: Scene, selected: readonly Element[]): PasteTarget {
  if (selected.length !== 1) return { kind: 'end' }
  const target = selected[0]
  const ancestors = ancestorGroups(scene.elements, target.id)
  if (ancestors === null) return { kind: 'end' }
  const afterTopLevel = (id: string): PasteTarget => ({ kind: 'after', index: scene.elements.findIndex((e) => e.id === id) })
  if (target.type === 'group') return ancestors.length === 0 ? { kind: 'group', groupId: target.id } : afterTopLevel(ancestors[0].id)
  if (ancestors.length === 0) return afterTopLevel(target.id)
  if (ancestors.length === 1) return { kind: 'group', groupId: ancestors[0].id }
  return afterTopLevel(ancestors[0].id)
}

export interface PastePlan {
  /** One command, so that the store takes the whole paste or refuses it whole, and one undo takes it back. */
  command: EditorCommand
  /** The clipboard after the paste: a cut is pasted once. */
  clipboard: ElementClipboard | null
}

export function planPaste(clipboard: ElementClipboard, scene: Scene, selected: readonly Element[]): PastePlan {
  const offset = clipboard.sourceSceneId === scene.id && !clipboard.isCut ? PASTE_OFFSET : 0
  const copies = clipboard.elements.map((element) => {
    const copy = cloneWithNewIds(element)
    return offset === 0 ? copy : { ...copy, transform: { ...copy.transform, x: copy.transform.x + offset, y: copy.transform.y + offset } }
  })
  const sceneId = scene.id
  const target = pasteTarget(scene, selected)
  const clipboardAfter = clipboard.isCut ? null : clipboard
  if (target.kind === 'group') {
    // The copies go first among the group's children, in clipboard order, at
    // their places on the stage (their x, y made relative to the group). The
    // group is replaced with them inside, so the store checks the group as it
    // will stand (its depth, its list) before anything is applied; the
    // selection stays where it was.
    const group = scene.elements.find((element) => element.id === target.groupId) as GroupElement
    const { x, y } = group.transform
    const inside = copies.map((copy) => ({ ...copy, transform: { ...copy.transform, x: copy.transform.x - x, y: copy.transform.y - y } }))
    return { command: { type: 'element.replace', sceneId, element: { ...group, children: [...inside, ...group.children] } }, clipboard: clipboardAfter }
  }
  const indices = target.kind === 'after' ? copies.map((_, i) => target.index + 1 + i) : undefined
  return { command: { type: 'elements.add', sceneId, elements: copies, ...(indices ? { indices } : {}) }, clipboard: clipboardAfter }
}

export function duplicateCommand(selected: readonly Element[], sceneId: string): EditorCommand {
  const elements = selected.map((element) => {
    const copy = cloneWithNewIds(element)
    return {
      ...copy,
      name: `${element.name} Copy`,
      transform: { ...copy.transform, x: copy.transform.x + PASTE_OFFSET, y: copy.transform.y + PASTE_OFFSET },
    }
  })
  return { type: 'elements.add', sceneId, elements }
}

export type AnimationPaste = { command: EditorCommand; selectedAnimationId: string } | { warning: string }

const typewriterMisfit = (animation: Animation, element: Element) => animation.preset === 'typewriter' && element.type !== 'text'

export function pasteOneAnimation(animation: Animation, element: Element, sceneId: string): AnimationPaste {
  if (typewriterMisfit(animation, element)) return { warning: 'Cannot paste typewriter animation to non-text element' }
  const copy = { ...animation, id: pastedAnimationId() }
  return { command: { type: 'element.replace', sceneId, element: { ...element, animations: [...element.animations, copy] } }, selectedAnimationId: copy.id }
}

export interface AnimationListPaste {
  warnings: string[]
  result: { command: EditorCommand; selectedAnimationId: string } | null
}

export function pasteAnimationList(animations: readonly Animation[], element: Element, sceneId: string): AnimationListPaste {
  const warnings: string[] = []
  const copies: Animation[] = []
  for (const animation of animations) {
    if (typewriterMisfit(animation, element)) warnings.push('Skipping typewriter animation for non-text element')
    else copies.push({ ...animation, id: pastedAnimationId() })
  }
  if (copies.length === 0) return { warnings: [...warnings, 'No compatible animations to paste'], result: null }
  return {
    warnings,
    result: {
      command: { type: 'element.replace', sceneId, element: { ...element, animations: [...element.animations, ...copies] } },
      selectedAnimationId: copies[copies.length - 1].id,
    },
  }
}
