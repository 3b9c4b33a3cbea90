import { useEffect, useState } from 'react'
import { hasHost, invoke, listen } from '../host'

// Until the editor shell lands, the root shows the bridge port that the native
// side answers, so every start proves one page -> native round trip, and the
// project the command line named ("open-project-file").
export function App() {
  const [port, setPort] = useState<string>('…')
  const [projectPath, setProjectPath] = useState<string | null>(null)
  useEffect(() => {
    if (!hasHost()) {
      setPort('no native host')
      return
    }
    invoke<number>('ws_get_port')
      .then((value) => setPort(String(value)))
      .catch((error: unknown) => setPort(`error: ${String(error)}`))
    const subscription = listen<string>('open-project-file', (path) => setProjectPath(path))
    return () => {
      subscription.then((unlisten) => unlisten()).catch(() => {})
    }
  }, [])
  return (
    <main className="flex h-screen flex-col items-center justify-center gap-2 bg-slate-950 text-slate-100">
      <h1 className="text-2xl font-semibold">Vorlane</h1>
      <p data-testid="bridge-port">Bridge port: {port}</p>
      {projectPath !== null && <p data-testid="open-project-file">Project: {projectPath}</p>}
    </main>
  )
}
