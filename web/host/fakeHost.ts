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

/** What a dialog command answers next: a path, a list, null (cancelled) or a failure text. */
export type FakeDialogAnswer = string | string[] | null | { fail: string }

export interface FakeDesktop {
  /** The text files by path; read and written by the fs commands. */
  readonly files: Map<string, string>
  /** Answers of the next dialogs, oldest first; an empty queue answers null. */
  readonly dialogAnswers: FakeDialogAnswer[]
  /** The options of every dialog shown, in order. */
  readonly dialogs: { command: string; options: Record<string, unknown> }[]
  /** Paths whose reads and writes fail with this text. */
  readonly failingPaths: Map<string, string>
}

/**
 * Adds what the editor shell asks of the desktop: the bridge port, the window
 * commands, text files in memory and scripted file dialogs.
 */
export function installFakeDesktop(host: FakeHost): FakeDesktop {
  const desktop: FakeDesktop = { files: new Map(), dialogAnswers: [], dialogs: [], failingPaths: new Map() }
  host.handle('ws_get_port', () => 9847)
  host.handle('ws_update_document', () => null)
  for (const command of ['minimize', 'toggle_maximize', 'close', 'destroy', 'start_dragging']) host.handle(`plugin:window|${command}`, () => null)
  host.handle('plugin:window|is_maximized', () => false)
  const dialog = (command: string) => (args: InvokeArgs) => {
    desktop.dialogs.push({ command, options: ((args as { options?: Record<string, unknown> }).options ?? {}) })
    const answer = desktop.dialogAnswers.length > 0 ? desktop.dialogAnswers.shift()! : null
    if (answer !== null && typeof answer === 'object' && !Array.isArray(answer)) throw answer.fail
    return answer
  }
  host.handle('plugin:dialog|save', dialog('save'))
  host.handle('plugin:dialog|open', dialog('open'))
  host.handle('plugin:fs|read_text_file', (args) => {
    const path = String((args as { path?: unknown }).path)
    const failure = desktop.failingPaths.get(path)
    if (failure !== undefined) throw failure
    const text = desktop.files.get(path)
    if (text === undefined) throw `failed to open file at path: ${path} with error: No such file or directory (os error 2)`
    return Array.from(new TextEncoder().encode(text))
  })
  host.handle('plugin:fs|exists', (args) => desktop.files.has(String((args as { path?: unknown }).path)))
  host.handle('plugin:fs|write_text_file', (args, options) => {
    const path = decodeURIComponent(options?.headers?.path ?? '')
    const failure = desktop.failingPaths.get(path)
    if (failure !== undefined) throw failure
    desktop.files.set(path, new TextDecoder().decode(args as Uint8Array))
    return null
  })
  return desktop
}
