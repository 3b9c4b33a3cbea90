import { describe, expect, it } from 'vitest'
import { formatShortcut, type Shortcut } from './shortcutLabel'

describe('formatShortcut', () => {
  it.each<[Shortcut, string, string]>([
    [{ key: 'c', command: true }, '⌘C', 'Ctrl+C'],
    [{ key: 'o', command: true }, '⌘O', 'Ctrl+O'],
    [{ key: 'g', command: true, shift: true }, '⇧⌘G', 'Ctrl+Shift+G'],
    [{ key: 'v', command: true, shift: true }, '⇧⌘V', 'Ctrl+Shift+V'],
    [{ key: 'Delete' }, '⌫', 'Delete'],
  ])('%o reads %s on macOS and %s elsewhere', (shortcut, mac, other) => {
    expect(formatShortcut(shortcut, true)).toBe(mac)
    expect(formatShortcut(shortcut, false)).toBe(other)
  })
})
