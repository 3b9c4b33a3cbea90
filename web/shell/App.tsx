// The application root: the theme and the editor store around the editor shell.

import { StrictMode } from 'react'
import { createRoot, type Root } from 'react-dom/client'
import { EditorProvider } from '../model/EditorProvider'
import { ThemeProvider } from '../model/ThemeProvider'
import { EditorShell } from './EditorShell'

export function App() {
  return (
    <ThemeProvider>
      <EditorProvider>
        <EditorShell />
      </EditorProvider>
    </ThemeProvider>
  )
}

/** Mounts the application on the page's "root" element. */
export function mountApp(page: Document = document): Root {
  const container = page.getElementById('root')
  if (!container) throw new Error('Root element not found')
  const root = createRoot(container)
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  )
  return root
}
