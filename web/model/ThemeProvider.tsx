// The editor's theme: "dark" or "light", remembered in local storage and set
// as data-theme on the page's root element, where the style sheet's colour
// tokens pick it up.

import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react'

export const THEME_STORAGE_KEY = 'vorlane.theme'

export type ThemeName = 'dark' | 'light'

export interface ThemeState {
  /** "dark" or "light"; a foreign stored value is kept as it is until toggled. */
  theme: string
  isDark: boolean
  toggleTheme: () => void
  setTheme: (theme: ThemeName) => void
}

const ThemeContext = createContext<ThemeState | null>(null)

function readStoredTheme(): string {
  try {
    return window.localStorage.getItem(THEME_STORAGE_KEY) || 'dark'
  } catch {
    // Storage can be unavailable (disabled, sandboxed); the theme still works for this run.
    return 'dark'
  }
}

export interface ThemeProviderProps {
  children?: ReactNode
}

export function ThemeProvider({ children }: ThemeProviderProps) {
  const [theme, setThemeState] = useState<string>(readStoredTheme)

  useEffect(() => {
    document.documentElement.setAttribute('data-theme', theme)
    try {
      window.localStorage.setItem(THEME_STORAGE_KEY, theme)
    } catch {
      // Not remembered across runs, nothing else is lost.
    }
  }, [theme])

  const toggleTheme = useCallback(() => setThemeState((current) => (current === 'dark' ? 'light' : 'dark')), [])
  const setTheme = useCallback((next: ThemeName) => setThemeState(next), [])

  const value = useMemo<ThemeState>(
    () => ({ theme, isDark: theme === 'dark', toggleTheme, setTheme }),
    [theme, toggleTheme, setTheme],
  )
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>
}

export function useTheme(): ThemeState {
  const state = useContext(ThemeContext)
  if (state === null) throw new Error('useTheme must be used within a ThemeProvider')
  return state
}
