// The shell's element and animation clipboards: their state for the run and
// the handlers behind the layers panel's menu and the keyboard.
import { useCallback, useState } from 'react'
import type { Animation, EditorAction, EditorCommand, EditorState, Element, Scene } from '../../model/types'
import { getEditorView } from '../shellDerived'
import {
  copyElements,
  cutCommand,
  duplicateCommand,
  pasteAnimationList,
  pasteOneAnimation,
  planPaste,
  type ElementClipboard,
} from './elementClipboard'

export interface ElementClipboardOptions {
  activeScene: Scene | null | undefined
  selectedElements: readonly Element[]
  activeElement: Element | null | undefined
  selectedAnimationId: string | null
  setSelectedAnimationId: (id: string | null) => void
  /** The shell's sender: false when the store refused the action. */
  dispatch: (action: EditorAction) => boolean | void
  /**
   * The newest editor state (what was drawn plus what was sent since). The
   * handlers build their commands from it, so that a command that landed after
   * the drawing (an agent's) is not written back over; without it they use the
   * values above.
   */
  currentState?: () => EditorState
}

export interface ElementClipboardApi {
  elementClipboard: ElementClipboard | null
  copiedAnimation: Animation | null
  copiedAnimations: Animation[] | null
  /** For the layers panel. */
  hasClipboard: boolean
  hasAnimationClipboard: boolean
  canCopyAnimations: boolean
  onCopy: () => void
  onCut: () => void
  onPaste: () => void
  onDuplicate: () => void
  onCopyAnimations: () => void
  onPasteAnimations: () => void
  /** Keyboard: copy the animation selected on the timeline. */
  copySelectedAnimation: () => void
  /** Keyboard: paste the copied list, else the one copied animation. */
  pasteAnimationsOrOne: () => void
}

export function useElementClipboard(options: ElementClipboardOptions): ElementClipboardApi {
  const { activeScene, selectedElements, activeElement, selectedAnimationId, setSelectedAnimationId, dispatch } = options
  const [elementClipboard, setElementClipboard] = useState<ElementClipboard | null>(null)
  const [copiedAnimation, setCopiedAnimation] = useState<Animation | null>(null)
  const [copiedAnimations, setCopiedAnimations] = useState<Animation[] | null>(null)

  const run = useCallback((command: EditorCommand) => dispatch({ type: 'command', command }), [dispatch])
  const current = () => (options.currentState ? getEditorView(options.currentState()) : { activeScene, selectedElements, activeElement })

  const copyOrCut = (isCut: boolean) => {
    const { activeScene, selectedElements } = current()
    if (!activeScene || selectedElements.length === 0) return
    setElementClipboard(copyElements(selectedElements, activeScene.id, isCut))
    if (isCut) run(cutCommand(selectedElements, activeScene.id))
  }

  const onPaste = () => {
    const { activeScene, selectedElements } = current()
    if (!activeScene || !elementClipboard) return
    const plan = planPaste(elementClipboard, activeScene, selectedElements)
    // A refused paste leaves a cut on the clipboard, to be pasted elsewhere.
    if (run(plan.command) !== false && plan.clipboard !== elementClipboard) setElementClipboard(plan.clipboard)
  }

  const onDuplicate = () => {
    const { activeScene, selectedElements } = current()
    if (!activeScene || selectedElements.length === 0) return
    run(duplicateCommand(selectedElements, activeScene.id))
  }

  const onCopyAnimations = () => {
    if (activeElement && activeElement.animations.length > 0) setCopiedAnimations(activeElement.animations)
  }

  const pasteList = (list: readonly Animation[]) => {
    const { activeScene, activeElement } = current()
    if (!activeElement || !activeScene || list.length === 0) return
    const { warnings, result } = pasteAnimationList(list, activeElement, activeScene.id)
    warnings.forEach((warning) => console.warn(warning))
    if (!result) return
    run(result.command)
    setSelectedAnimationId(result.selectedAnimationId)
  }

  const pasteOne = (animation: Animation) => {
    const { activeScene, activeElement } = current()
    if (!activeElement || !activeScene) return
    const result = pasteOneAnimation(animation, activeElement, activeScene.id)
    if ('warning' in result) {
      console.warn(result.warning)
      return
    }
    run(result.command)
    setSelectedAnimationId(result.selectedAnimationId)
  }

  return {
    elementClipboard,
    copiedAnimation,
    copiedAnimations,
    hasClipboard: elementClipboard !== null,
    hasAnimationClipboard: copiedAnimations !== null && copiedAnimations.length > 0,
    canCopyAnimations: !!activeElement && activeElement.animations.length > 0,
    onCopy: () => copyOrCut(false),
    onCut: () => copyOrCut(true),
    onPaste,
    onDuplicate,
    onCopyAnimations,
    onPasteAnimations: () => pasteList(copiedAnimations ?? []),
    copySelectedAnimation: () => {
      const animation = activeElement?.animations.find((a) => a.id === selectedAnimationId)
      if (animation) setCopiedAnimation(animation)
    },
    pasteAnimationsOrOne: () => {
      if (copiedAnimations && copiedAnimations.length > 0) pasteList(copiedAnimations)
      else if (copiedAnimation) pasteOne(copiedAnimation)
    },
  }
}
