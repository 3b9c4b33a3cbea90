// Test-only page: the shipped style sheet with the theme provider and a toggle.
import { createRoot } from 'react-dom/client'
import '../styles.css'
import { ThemeProvider, useTheme } from '../model/ThemeProvider'

function Toggle() {
  const { theme, toggleTheme } = useTheme()
  return (
    <button data-testid="toggle" className="bg-panel text-text-primary" onClick={toggleTheme}>
      {theme}
    </button>
  )
}

createRoot(document.getElementById('root')!).render(
  <ThemeProvider>
    <Toggle />
  </ThemeProvider>,
)
