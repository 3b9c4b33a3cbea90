// Reads and writes text files by absolute path through the host's file-system
// commands. Failures are rethrown with the operation and the path in front of
// the host's own error text.

import { invoke } from '../host'

/** What saveProject and loadProject need of a store; tests pass their own. */
export interface TextFileAccess {
  read(path: string): Promise<string>
  write(path: string, text: string): Promise<void>
}

function reason(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

/**
 * The host answers a file's bytes, normally as a JSON array of numbers; a raw
 * buffer or an already decoded text is accepted as well. Malformed UTF-8
 * becomes U+FFFD and a leading byte-order mark is dropped.
 */
export function decodeFileText(answer: unknown): string {
  if (typeof answer === 'string') return answer.charCodeAt(0) === 0xfeff ? answer.slice(1) : answer
  let bytes: Uint8Array
  if (answer instanceof Uint8Array) bytes = answer
  else if (answer instanceof ArrayBuffer) bytes = new Uint8Array(answer)
  else if (ArrayBuffer.isView(answer)) bytes = new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength)
  else if (Array.isArray(answer) && answer.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) bytes = Uint8Array.from(answer as number[])
  else throw new Error('unexpected answer from the host')
  return new TextDecoder('utf-8').decode(bytes)
}

export class TextFileStore implements TextFileAccess {
  async read(path: string): Promise<string> {
    try {
      return decodeFileText(await invoke('plugin:fs|read_text_file', { path }))
    } catch (error) {
      throw new Error(`Failed to read file at ${path}: ${reason(error)}`, { cause: error })
    }
  }

  async exists(path: string): Promise<boolean> {
    try {
      return (await invoke<boolean>('plugin:fs|exists', { path })) === true
    } catch (error) {
      throw new Error(`Failed to look for file at ${path}: ${reason(error)}`, { cause: error })
    }
  }

  async write(path: string, text: string): Promise<void> {
    try {
      await invoke('plugin:fs|write_text_file', new TextEncoder().encode(text), {
        headers: { path: encodeURIComponent(path) },
      })
    } catch (error) {
      throw new Error(`Failed to write file at ${path}: ${reason(error)}`, { cause: error })
    }
  }
}
