// The editor's keyboard table as one pure function: a key press and what the
// editor holds at that moment -> the operation to run and whether the
// platform's own handling of the key is blocked. The rows are tried in order
// and the first one whose key matches takes the key, even when it then finds
// nothing to do.
import { isTextEditingTarget } from '../import/clipboardContent'

/** What the handler reads of a "keydown" event. */
export interface KeyPress {
  key: string
  shiftKey: boolean
  /** Cmd on macOS; on Linux and Windows Ctrl stands for it. */
  metaKey: boolean
  ctrlKey: boolean
  target: EventTarget | null
  /** Set when an open menu, popover or dialog has already taken the key (Escape). */
  defaultPrevented?: boolean
  /** Set on the key-downs a held key repeats. */
  repeat?: boolean
}

/** What the rows' conditions read of the editor. */
export interface ShortcutContext {
  hasActiveScene: boolean
  selectedElementCount: number
  hasActiveElement: boolean
  activeElementAnimationCount: number
  hasSelectedAnimation: boolean
  hasElementClipboard: boolean
  activeSceneElementCount: number
}

export type ShortcutAction =
  | 'newProject'
  | 'save'
  | 'open'
  | 'undo'
  | 'redo'
  | 'removeAnimation'
  | 'removeElement'
  | 'clearSelection'
  | 'group'
  | 'ungroup'
  | 'stepBack'
  | 'stepForward'
  | 'home'
  | 'end'
  | 'togglePlay'
  | 'toggleLoop'
  | 'addMarker'
  | 'toggleSnap'
  | 'zoomIn'
  | 'zoomOut'
  | 'zoomReset'
  | 'copyAnimations'
  | 'copyAnimation'
  | 'copyElements'
  | 'cut'
  | 'paste'
  | 'pasteAnimations'
  | 'duplicate'
  | 'selectAll'

export interface ShortcutResult {
  /** The operation to run, or null when the key matched a row that does nothing now (or no row). */
  action: ShortcutAction | null
  /** The playhead step of the arrow keys, in ms. */
  stepMs?: number
  preventDefault: boolean
}

export const PLAYHEAD_STEP_MS = 33
export const PLAYHEAD_STEP_LARGE_MS = 333

const NONE: ShortcutResult = { action: null, preventDefault: false }
const take = (action: ShortcutAction | null, preventDefault: boolean, stepMs?: number): ShortcutResult =>
  stepMs === undefined ? { action, preventDefault } : { action, preventDefault, stepMs }

export function resolveShortcut(press: KeyPress, context: ShortcutContext): ShortcutResult {
  const command = press.metaKey || press.ctrlKey
  const inText = isTextEditingTarget(press.target)
  const key = press.key
  // Letters match in lower case only, except in the four Shift combinations.
  const shifted = (letter: string) => command && press.shiftKey && key.toLowerCase() === letter
  const plain = (letter: string) => command && key === letter

  // Rows that act in text fields too. A file flow runs once per press: the
  // key-downs of a held key would queue a dialog or a question each.
  const once = (action: ShortcutAction) => take(press.repeat ? null : action, true)
  if (plain('n')) return once('newProject')
  if (plain('s')) return once('save')
  if (plain('o')) return once('open')
  if (shifted('z')) return take('redo', true)
  if (plain('z')) return take('undo', true)

  if (key === 'Delete' || key === 'Backspace') {
    if (inText) return NONE
    if (context.hasSelectedAnimation && context.hasActiveElement) return take('removeAnimation', true)
    if (context.hasActiveElement) return take('removeElement', true)
    return NONE
  }
  // An Escape that closed a menu, popover or dialog has done its work: the
  // selection (and with it the inspector's contents) stays.
  if (key === 'Escape') return !press.defaultPrevented && context.selectedElementCount > 0 ? take('clearSelection', false) : NONE
  if (shifted('g')) return take('ungroup', true)
  if (plain('g')) return take('group', true)

  if (!inText) {
    const step = press.shiftKey ? PLAYHEAD_STEP_LARGE_MS : PLAYHEAD_STEP_MS
    if (key === 'ArrowLeft') return take(context.hasActiveScene ? 'stepBack' : null, true, step)
    if (key === 'ArrowRight') return take(context.hasActiveScene ? 'stepForward' : null, true, step)
    if (key === 'Home') return take('home', true)
    if (key === 'End') return take(context.hasActiveScene ? 'end' : null, true)
    if (key === ' ') return take('togglePlay', true)
    if (key === 'l') return take('toggleLoop', true)
    if (key === 'm') return take(context.hasActiveScene ? 'addMarker' : null, true)
    if (key === 's' && !command) return take('toggleSnap', true)
  }

  if (command && (key === '=' || key === '+')) return take('zoomIn', true)
  if (plain('-')) return take('zoomOut', true)
  if (plain('0')) return take('zoomReset', true)

  if (inText) return NONE
  if (shifted('c')) return context.activeElementAnimationCount > 0 ? take('copyAnimations', true) : NONE
  if (plain('c')) {
    if (context.hasSelectedAnimation && context.hasActiveElement) return take('copyAnimation', true)
    if (context.selectedElementCount > 0 && context.hasActiveScene) return take('copyElements', true)
    return take(null, true)
  }
  if (plain('x')) return take(context.selectedElementCount > 0 && context.hasActiveScene ? 'cut' : null, true)
  if (plain('v') && !press.shiftKey) {
    // With nothing on the element clipboard the key is let through, so the
    // platform raises its paste event and the system clipboard's content is
    // imported; otherwise the keyboard could never reach that import.
    return context.hasElementClipboard ? take(context.hasActiveScene ? 'paste' : null, true) : NONE
  }
  if (shifted('v')) return context.hasActiveElement && context.hasActiveScene ? take('pasteAnimations', true) : NONE
  if (plain('d')) return take(context.selectedElementCount > 0 && context.hasActiveScene ? 'duplicate' : null, true)
  if (plain('a')) return take(context.activeSceneElementCount > 0 ? 'selectAll' : null, true)
  return NONE
}
