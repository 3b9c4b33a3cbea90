import { describe, expect, it } from 'vitest'
import { resolveShortcut, type ShortcutContext } from './shortcutRules'

const fullContext: ShortcutContext = {
  hasActiveScene: true,
  selectedElementCount: 1,
  hasActiveElement: true,
  activeElementAnimationCount: 2,
  hasSelectedAnimation: false,
  hasElementClipboard: true,
  activeSceneElementCount: 3,
}
const emptyContext: ShortcutContext = {
  hasActiveScene: true,
  selectedElementCount: 0,
  hasActiveElement: false,
  activeElementAnimationCount: 0,
  hasSelectedAnimation: false,
  hasElementClipboard: false,
  activeSceneElementCount: 0,
}

const full = fullContext
const empty = emptyContext

function target(kind: 'none' | 'div' | 'input' | 'checkbox' | 'textarea' | 'editable' | 'select' | 'button'): EventTarget | null {
  if (kind === 'none') return null
  if (kind === 'checkbox') {
    const input = document.createElement('input')
    input.type = 'checkbox'
    return input
  }
  if (kind === 'editable') {
    const div = document.createElement('div')
    div.contentEditable = 'true'
    // jsdom does not derive isContentEditable from the attribute.
    Object.defineProperty(div, 'isContentEditable', { value: true })
    return div
  }
  return document.createElement(kind)
}

type Mods = '' | 'ctrl' | 'meta' | 'shift' | 'ctrl+shift'
const press = (key: string, mods: Mods = '', on: Parameters<typeof target>[0] = 'div') => ({
  key,
  ctrlKey: mods.includes('ctrl'),
  metaKey: mods === 'meta',
  shiftKey: mods.includes('shift'),
  target: target(on),
})

describe('resolveShortcut', () => {
  // key, modifiers, focus target, context -> action, default prevented
  it.each([
    ['n', 'ctrl', 'input', full, 'newProject', true],
    ['n', 'meta', 'div', full, 'newProject', true],
    ['s', 'ctrl', 'textarea', full, 'save', true],
    ['o', 'ctrl', 'div', full, 'open', true],
    ['z', 'ctrl', 'input', full, 'undo', true],
    ['Z', 'ctrl+shift', 'div', full, 'redo', true],
    ['z', 'ctrl+shift', 'input', full, 'redo', true],
    ['Z', 'ctrl', 'div', full, null, false],
    ['Delete', '', 'div', full, 'removeElement', true],
    ['Backspace', '', 'div', { ...full, hasSelectedAnimation: true }, 'removeAnimation', true],
    ['Backspace', '', 'input', full, null, false],
    ['Delete', '', 'div', empty, null, false],
    ['Escape', '', 'input', full, 'clearSelection', false],
    ['Escape', '', 'div', empty, null, false],
    ['g', 'ctrl', 'div', full, 'group', true],
    ['G', 'ctrl+shift', 'div', full, 'ungroup', true],
    ['g', 'ctrl+shift', 'div', full, 'ungroup', true],
    ['ArrowLeft', '', 'div', full, 'stepBack', true],
    ['ArrowRight', 'shift', 'none', full, 'stepForward', true],
    ['ArrowLeft', '', 'input', full, null, false],
    ['ArrowLeft', '', 'div', { ...empty, hasActiveScene: false }, null, true],
    ['Home', '', 'div', empty, 'home', true],
    ['End', '', 'div', full, 'end', true],
    [' ', '', 'div', empty, 'togglePlay', true],
    [' ', '', 'button', empty, 'togglePlay', true],
    [' ', '', 'select', empty, 'togglePlay', true],
    [' ', '', 'checkbox', empty, null, false],
    [' ', '', 'editable', empty, null, false],
    ['l', '', 'div', empty, 'toggleLoop', true],
    ['l', 'ctrl', 'div', empty, 'toggleLoop', true],
    ['L', 'shift', 'div', empty, null, false],
    ['m', '', 'div', empty, 'addMarker', true],
    ['s', '', 'div', empty, 'toggleSnap', true],
    ['s', '', 'input', empty, null, false],
    ['=', 'ctrl', 'input', empty, 'zoomIn', true],
    ['+', 'ctrl+shift', 'div', empty, 'zoomIn', true],
    ['-', 'ctrl', 'div', empty, 'zoomOut', true],
    ['0', 'ctrl', 'div', empty, 'zoomReset', true],
    ['C', 'ctrl+shift', 'div', full, 'copyAnimations', true],
    ['C', 'ctrl+shift', 'div', { ...full, activeElementAnimationCount: 0 }, null, false],
    ['c', 'ctrl', 'div', { ...full, hasSelectedAnimation: true }, 'copyAnimation', true],
    ['c', 'ctrl', 'div', full, 'copyElements', true],
    ['c', 'ctrl', 'div', empty, null, true],
    ['c', 'ctrl', 'input', full, null, false],
    ['x', 'ctrl', 'div', full, 'cut', true],
    ['x', 'ctrl', 'textarea', full, null, false],
    ['v', 'ctrl', 'div', full, 'paste', true],
    ['v', 'meta', 'div', full, 'paste', true],
    // An empty element clipboard lets the key through to the system clipboard's paste.
    ['v', 'ctrl', 'div', { ...full, hasElementClipboard: false }, null, false],
    ['v', 'ctrl', 'input', full, null, false],
    ['V', 'ctrl+shift', 'div', full, 'pasteAnimations', true],
    ['V', 'ctrl+shift', 'div', { ...full, hasActiveElement: false }, null, false],
    ['d', 'ctrl', 'div', full, 'duplicate', true],
    ['d', 'ctrl', 'div', empty, null, true],
    ['a', 'ctrl', 'div', full, 'selectAll', true],
    ['a', 'ctrl', 'div', empty, null, true],
    ['a', 'ctrl', 'input', full, null, false],
    ['q', '', 'div', full, null, false],
  ] as const)('"%s" with "%s" on %s -> %s', (key, mods, on, context, action, blocked) => {
    const result = resolveShortcut(press(key, mods, on), context)
    expect(result.action).toBe(action)
    expect(result.preventDefault).toBe(blocked)
  })

  it.each(['n', 's', 'o'])('runs the file flow of Ctrl+"%s" once per press: a held key\'s repeats only keep the platform off it', (key) => {
    expect(resolveShortcut(press(key, 'ctrl'), full).action).not.toBeNull()
    expect(resolveShortcut({ ...press(key, 'ctrl'), repeat: true }, full)).toEqual({ action: null, preventDefault: true })
  })

  it('leaves the selection alone when an open menu, popover or dialog took the Escape', () => {
    expect(resolveShortcut({ ...press('Escape'), defaultPrevented: true }, full)).toEqual({ action: null, preventDefault: false })
  })

  it.each([
    ['', 33],
    ['shift', 333],
  ] as const)('steps the playhead with "%s" by %i ms', (mods, step) => {
    expect(resolveShortcut(press('ArrowRight', mods), full).stepMs).toBe(step)
    expect(resolveShortcut(press('ArrowLeft', mods), full).stepMs).toBe(step)
  })
})
