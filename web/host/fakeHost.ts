// A stand-in for the desktop host in browser and unit tests: installs
// `window.__vorlaneHost` with programmable command handlers and lets a test emit
// native events to the page's listeners.
import type { HostBridge, InvokeArgs, InvokeOptions, Unlisten } from './index'

export type CommandHandler = (args: InvokeArgs, options?: InvokeOptions) => unknown

export interface FakeHost {
  /** Answers `command` with the handler's value (or rejection); replaces an earlier one. */
  handle(command: string, handler: CommandHandler): void
  /** Delivers an event to every listener registered for it; answers how many there were. */
  emit(event: string, payload: unknown): number
  /** Every invoke so far, in order. */
  readonly calls: { command: string; args: InvokeArgs; options?: InvokeOptions }[]
  /** The number of listeners registered for an event. */
  listenerCount(event: string): number
}

/**
 * Installs a fake host on `target` (the page's window by default). Commands
 * without a handler reject like the native side does for unknown names.
 */
export function installFakeHost(target: Window = window): FakeHost {
  const handlers = new Map<string, CommandHandler>()
  const listeners = new Map<string, Set<{ handler: (payload: unknown) => void }>>()
  const calls: FakeHost['calls'] = []

  const bridge: HostBridge = {
    async invoke(command: string, args: InvokeArgs = {}, options?: InvokeOptions) {
      calls.push({ command, args, options })
      const handler = handlers.get(command)
      if (!handler) throw `Command ${command} not found`
      return handler(args, options)
    },
    async listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
      let entries = listeners.get(event)
      if (!entries) {
        entries = new Set()
        listeners.set(event, entries)
      }
      const entry = { handler }
      entries.add(entry)
      return () => {
        entries.delete(entry)
      }
    },
  }
  Object.defineProperty(target, '__vorlaneHost', { value: Object.freeze(bridge), configurable: true })

  return {
    handle(command, handler) {
      handlers.set(command, handler)
    },
    emit(event, payload) {
      const entries = Array.from(listeners.get(event) ?? [])
      // Payloads travel as JSON between native code and the page.
      for (const entry of entries) entry.handler(JSON.parse(JSON.stringify(payload ?? null)))
      return entries.length
    },
    calls,
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0
    },
  }
}
