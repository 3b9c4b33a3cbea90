// The page's side of the native bridge. The desktop host injects a frozen
// `window.__vorlaneHost` before any page script runs; browser tests install a
// fake one (see fakeHost.ts) with the same shape. Everything in the page talks
// to native code through `invoke` and `listen` below, never to the global.

export type InvokeArgs = Record<string, unknown> | Uint8Array

export interface InvokeOptions {
  /** Request headers; used with a raw byte body (for example `path` of write_text_file). */
  headers?: Record<string, string>
}

export type Unlisten = () => void

export interface HostBridge {
  invoke(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>
}

declare global {
  interface Window {
    __vorlaneHost?: HostBridge
  }
}

function host(): HostBridge {
  const bridge = typeof window === 'undefined' ? undefined : window.__vorlaneHost
  if (!bridge) throw new Error('Native host is not available')
  return bridge
}

export function hasHost(): boolean {
  return typeof window !== 'undefined' && window.__vorlaneHost !== undefined
}

/** Calls a native command; rejects with the command's error text. */
export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  try {
    return (await host().invoke(command, args, options)) as T
  } catch (error) {
    // Native failures arrive as plain texts; keep them as Error objects with that text.
    throw error instanceof Error ? error : new Error(String(error))
  }
}

/** Subscribes to a native event; resolves once the subscription is registered. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return host().listen(event, handler as (payload: unknown) => void)
}
