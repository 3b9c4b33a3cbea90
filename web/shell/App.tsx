import { useEffect, useState } from 'react'
import { hasHost, invoke } from '../host'

// Until the editor shell lands, the root shows the bridge port that the native
// side answers, so every start proves one page -> native round trip.
export function App() {
  const [port, setPort] = useState<string>('…')
  useEffect(() => {
    if (!hasHost()) {
      setPort('no native host')
      return
    }
    invoke<number>('ws_get_port')
      .then((value) => setPort(String(value)))
      .catch((error: unknown) => setPort(`error: ${String(error)}`))
  }, [])
  return (
    <main className="flex h-screen flex-col items-center justify-center gap-2 bg-slate-950 text-slate-100">
      <h1 className="text-2xl font-semibold">Vorlane</h1>
      <p data-testid="bridge-port">Bridge port: {port}</p>
    </main>
  )
}
