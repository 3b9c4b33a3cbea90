// The page's side of the native bridge. The desktop host injects a frozen
// `window.__vorlaneHost` before any page script runs; browser tests install a
// fake one (see fakeHost.ts) with the same shape. Everything in the page talks
// to native code through `invoke` and `listen` below, never to the global.

export type InvokeArgs = Record<string, unknown> | Uint8Array

/**
 * Native events that the desktop host itself emits, besides the program's own
 * ("open-project-file", "render:encoder-progress", ...).
 *
 * "window:maximized-changed": the window was maximised (payload `true`) or
 * restored (payload `false`). The title bar reads the state once with
 * "plugin:window|is_maximized" and follows this event afterwards.
 *
 * "window:resized": the window's size changed; payload {width, height} in
 * logical pixels (a change of the maximised state resizes the window too).
 *
 * Drag regions: a primary-button press on an element that itself carries the
 * attribute `data-vorlane-drag-region` (any value but "false") moves the window;
 * a double click there toggles maximisation. Its descendants don't drag, so
 * give glyphs and text inside a region `pointer-events: none`.
 *
 * "window:close-requested": the user asked to close the window (the window
 * manager's close, Alt+F4, or "plugin:window|close"); payload null. While the
 * page listens for it, the window stays open until the page closes it for
 * good with "plugin:window|destroy"; a page that does not listen (never did, or
 * dropped its last listener) is closed at once. A page that listens but whose
 * handler has not run within a few seconds (a stuck script) leaves the
 * question to the host, which asks the user in a dialog of its own.
 *
 * The desktop host holds every event while the page has no listener for that
 * event name in its current load, so an event emitted while the page is still
 * starting (the command line's "open-project-file") is delivered once the
 * listener is registered instead of being lost. Dropping the last handler of
 * an event tells the host ("plugin:event|unlisten").
 */
export const WINDOW_MAXIMIZED_CHANGED = 'window:maximized-changed'
export const WINDOW_RESIZED = 'window:resized'
export const WINDOW_CLOSE_REQUESTED = 'window:close-requested'
export const DRAG_REGION_ATTRIBUTE = 'data-vorlane-drag-region'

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
