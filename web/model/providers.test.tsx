import { act, cleanup, render, renderHook, screen } from '@testing-library/react'
import type { Dispatch, ReactNode } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { EditorProvider, useEditorDispatch, useEditorState } from './EditorProvider'
import { ThemeProvider, useTheme } from './ThemeProvider'
import type { EditorAction } from './types'

afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
})

describe('EditorProvider', () => {
  it.each<[string, () => unknown, string]>([
    ['useEditorState', () => useEditorState(), 'useEditorState must be used within EditorProvider'],
    ['useEditorDispatch', () => useEditorDispatch(), 'useEditorDispatch must be used within EditorProvider'],
    ['useTheme', () => useTheme(), 'useTheme must be used within a ThemeProvider'],
  ])('%s fails outside its provider', (_, hook, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(() => renderHook(hook)).toThrow(message)
  })

  it('starts with the default document, applies commands, undo and redo, and keeps one dispatch', () => {
    const wrapper = ({ children }: { children: ReactNode }) => <EditorProvider>{children}</EditorProvider>
    const { result } = renderHook(() => ({ state: useEditorState(), dispatch: useEditorDispatch() }), { wrapper })
    const firstDispatch: Dispatch<EditorAction> = result.current.dispatch
    expect(result.current.state.document.name).toBe('Untitled Project')
    expect(result.current.state.selection.elementIds).toEqual([result.current.state.document.scenes[0].elements[0].id])

    act(() => result.current.dispatch({ type: 'command', command: { type: 'document.rename', name: 'Launch' } }))
    expect(result.current.state.document.name).toBe('Launch')
    act(() => result.current.dispatch({ type: 'undo' }))
    expect(result.current.state.document.name).toBe('Untitled Project')
    act(() => result.current.dispatch({ type: 'redo' }))
    expect(result.current.state.document.name).toBe('Launch')
    expect(result.current.state.eventLog).toHaveLength(3)
    expect(result.current.dispatch).toBe(firstDispatch)
  })

  it('survives a failing agent command and keeps working', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    function Name() {
      const state = useEditorState()
      const dispatch = useEditorDispatch()
      return (
        <div>
          <p data-testid="name">{state.document.name}</p>
          <p data-testid="log">{state.eventLog.length}</p>
          <button onClick={() => dispatch({ type: 'command', command: { type: 'element.remove', sceneId: 'scene_gone', elementId: 'x' } })}>bad</button>
          <button onClick={() => dispatch({ type: 'command', command: { type: 'nonsense' } as never })}>unknown</button>
          <button onClick={() => dispatch({ type: 'command', command: { type: 'document.rename', name: 'Fine' } })}>good</button>
        </div>
      )
    }
    render(
      <EditorProvider>
        <Name />
      </EditorProvider>,
    )
    act(() => screen.getByText('bad').click())
    act(() => screen.getByText('unknown').click())
    expect(screen.getByTestId('log').textContent).toBe('0')
    act(() => screen.getByText('good').click())
    expect(screen.getByTestId('name').textContent).toBe('Fine')
    expect(screen.getByTestId('log').textContent).toBe('1')
  })
})

describe('ThemeProvider', () => {
  beforeEach(() => {
    localStorage.clear()
    document.documentElement.removeAttribute('data-theme')
  })

  const wrapper = ({ children }: { children: ReactNode }) => <ThemeProvider>{children}</ThemeProvider>

  it('starts dark on a first run and stores it', () => {
    const { result } = renderHook(() => useTheme(), { wrapper })
    expect(result.current).toMatchObject({ theme: 'dark', isDark: true })
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark')
    expect(localStorage.getItem('vorlane.theme')).toBe('dark')
  })

  it('toggles there and back, storing each step', () => {
    const { result } = renderHook(() => useTheme(), { wrapper })
    act(() => result.current.toggleTheme())
    expect(result.current).toMatchObject({ theme: 'light', isDark: false })
    expect([document.documentElement.dataset.theme, localStorage.getItem('vorlane.theme')]).toEqual(['light', 'light'])
    act(() => result.current.toggleTheme())
    expect([document.documentElement.dataset.theme, localStorage.getItem('vorlane.theme')]).toEqual(['dark', 'dark'])
    act(() => result.current.setTheme('light'))
    expect(result.current.theme).toBe('light')
  })

  it.each([
    ['light', 'light', false, 'dark'],
    ['', 'dark', true, 'light'],
    ['sepia', 'sepia', false, 'dark'],
  ])('restores a stored %j as %s before anything else happens', (stored, theme, isDark, afterToggle) => {
    localStorage.setItem('vorlane.theme', stored)
    const { result } = renderHook(() => useTheme(), { wrapper })
    expect(result.current).toMatchObject({ theme, isDark })
    expect(document.documentElement.getAttribute('data-theme')).toBe(theme)
    act(() => result.current.toggleTheme())
    expect(result.current.theme).toBe(afterToggle)
  })
})
