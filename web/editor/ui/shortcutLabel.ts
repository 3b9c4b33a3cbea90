// Key hints in menus name the keys this platform uses: the command key is Cmd
// on macOS and Ctrl elsewhere, and the shortcuts answer to either (see the
// shell's keyboard table), so a hint never shows a key the keyboard lacks.

/** Worked out once when the script loads. */
export const isMacPlatform = typeof navigator !== 'undefined' && navigator.platform.toLowerCase().includes('mac')

export interface Shortcut {
  /** A letter or digit, or "Delete". */
  key: string
  /** Held together with the command key (Cmd on macOS, Ctrl elsewhere). */
  command?: boolean
  shift?: boolean
}

/** A shortcut as this platform writes it: ⇧⌘G on macOS, Ctrl+Shift+G elsewhere. */
export function formatShortcut({ key, command = false, shift = false }: Shortcut, mac = isMacPlatform): string {
  const name = key.length === 1 ? key.toUpperCase() : key
  if (mac) return `${shift ? '⇧' : ''}${command ? '⌘' : ''}${name === 'Delete' ? '⌫' : name}`
  return [command && 'Ctrl', shift && 'Shift', name].filter(Boolean).join('+')
}
