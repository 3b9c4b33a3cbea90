import { cleanup, fireEvent, renderHook } from '@testing-library/react'
import { useState } from 'react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createPresetAnimation } from '../../model/presets'
import { box, scene } from '../../model/testing/fixtures'
import type { ElementClipboardApi } from '../clipboard/useElementClipboard'
import { useKeyboardShortcuts, type KeyboardShortcutOptions } from './useKeyboardShortcuts'

afterEach(cleanup)

function setup(zoom: number, overrides: Partial<KeyboardShortcutOptions> = {}) {
  const active = { ...scene('s1', [box('a'), box('b')]), durationMs: 3000 }
  const spies = { dispatch: vi.fn(), onAddMarker: vi.fn(), onRemoveElement: vi.fn(), onTogglePlay: vi.fn() }
  const hook = renderHook(() => {
    const [zoomLevel, setZoomLevel] = useState(zoom)
    const [currentTimeMs, setCurrentTimeMs] = useState(1000)
    const [isPlaying, setIsPlaying] = useState(true)
    useKeyboardShortcuts({
      activeScene: active,
      selectedElements: [active.elements[1], active.elements[0]],
      activeElement: active.elements[1],
      selectedAnimationId: null,
      markerCount: 1,
      currentTimeMs,
      currentGlobalTimeMs: 6000 + currentTimeMs,
      setIsPlaying,
      setCurrentTimeMs,
      setIsLooping: () => {},
      setIsSnapping: () => {},
      setZoomLevel,
      onNewProject: () => {},
      onSave: () => {},
      onOpenProject: () => {},
      onRemoveAnimation: () => {},
      onGroup: () => {},
      onUngroup: () => {},
      clipboard: { hasClipboard: false } as ElementClipboardApi,
      ...spies,
      ...overrides,
    })
    return { zoomLevel, currentTimeMs, isPlaying }
  })
  return { ...hook, spies }
}

const key = (key: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(window, { key, ...init })

describe('useKeyboardShortcuts', () => {
  it.each([
    [2000, '=', 2000],
    [1000, '+', 1025],
    [100, '-', 100],
    [500, '-', 475],
    [1500, '0', 100],
  ])('timeline zoom %i with Ctrl+"%s" -> %i', (zoom, pressed, expected) => {
    const { result } = setup(zoom)
    key(pressed, { ctrlKey: true })
    expect(result.current.zoomLevel).toBe(expected)
  })

  it('names a marker by the count at the global playhead, removes only the active element, and stops at the arrows', () => {
    const { result, spies } = setup(100)
    key('m')
    expect(spies.onAddMarker).toHaveBeenCalledWith(7000, 'Marker 2', '#FBBF24')
    key('Delete')
    expect(spies.onRemoveElement).toHaveBeenCalledTimes(1)
    expect(spies.onRemoveElement).toHaveBeenCalledWith('b')
    key('End')
    expect([result.current.isPlaying, result.current.currentTimeMs]).toEqual([false, 3000])
    key('ArrowRight')
    expect(result.current.currentTimeMs).toBe(3000)
    key('a', { metaKey: true })
    expect(spies.dispatch).toHaveBeenLastCalledWith({ type: 'command', command: { type: 'selection.set', selection: { sceneId: 's1', elementIds: ['a', 'b'] } } })
  })

  it('blocks the platform default only where the table says', () => {
    setup(100)
    expect(key(' ')).toBe(false)
    // Escape with elements selected clears them but keeps the key's default.
    expect(key('Escape')).toBe(true)
    expect(key('v', { ctrlKey: true })).toBe(true)
  })

  it('starts one save for a held Ctrl+S, however often the key repeats', () => {
    const onSave = vi.fn()
    setup(100, { onSave })
    expect(key('s', { ctrlKey: true })).toBe(false)
    for (let i = 0; i < 3; i += 1) expect(key('s', { ctrlKey: true, repeat: true })).toBe(false)
    expect(onSave).toHaveBeenCalledTimes(1)
  })

  it.each([
    ['Ctrl+C with an animation selected copies that one animation', 'c', { ctrlKey: true }, 'anim_1', 'copySelectedAnimation'],
    ['Ctrl+C without one copies the selected elements', 'c', { ctrlKey: true }, null, 'onCopy'],
    ['Ctrl+Shift+C copies the animation list', 'C', { ctrlKey: true, shiftKey: true }, null, 'onCopyAnimations'],
    ['Ctrl+Shift+V pastes the copied list, else the one animation', 'V', { ctrlKey: true, shiftKey: true }, null, 'pasteAnimationsOrOne'],
  ] as const)('%s', (_name, pressed, init, selectedAnimationId, called) => {
    const methods = ['copySelectedAnimation', 'onCopy', 'onCopyAnimations', 'pasteAnimationsOrOne', 'onPasteAnimations'] as const
    const clipboard = { hasClipboard: false, ...Object.fromEntries(methods.map((name) => [name, vi.fn()])) } as unknown as ElementClipboardApi
    const activeElement = { ...box('b'), animations: [{ ...createPresetAnimation('fade'), id: 'anim_1' }] }
    setup(100, { clipboard, selectedAnimationId, activeElement })
    key(pressed, init)
    expect(methods.filter((name) => vi.mocked(clipboard[name]).mock.calls.length > 0)).toEqual([called])
  })
})
