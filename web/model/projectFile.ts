// The ".vln" project file: the document and the command log as JSON indented
// by two spaces. Parsing refuses anything the editor could not work on, so an
// open project is only ever replaced by a sound one.

import { createEditorStateFromDocument } from './editorState'
import type { TextFileAccess } from './textFileStore'
import type { EditorCommand, EditorState, ProjectFile } from './types'
import { fitStoredTimes } from './fitTimes'
import { documentProblem } from './validation'

export function toProjectFile(state: EditorState): ProjectFile {
  return { version: 0, document: state.document, eventLog: state.eventLog, savedAt: new Date().toISOString() }
}

export function serializeProject(state: EditorState): string {
  // JSON.stringify leaves out undefined fields, writes non-finite numbers as
  // null and keeps non-ASCII characters as they are.
  return JSON.stringify(toProjectFile(state), null, 2)
}

function eventLogProblem(value: unknown): string | null {
  if (value === undefined || value === null) return null
  if (!Array.isArray(value)) return 'eventLog is not a list'
  const bad = value.findIndex((entry) => typeof entry !== 'object' || entry === null || typeof (entry as { type?: unknown }).type !== 'string')
  return bad === -1 ? null : `eventLog[${bad}] is not a command`
}

/** Reads a project file's text; throws the JSON reader's message or "Invalid project file" (and the field at fault). */
export function parseProjectFile(text: string): ProjectFile {
  const value: unknown = JSON.parse(text)
  const file = value as Partial<ProjectFile> | null
  if (!file || file.version !== 0 || !file.document) throw new Error('Invalid project file')
  fitStoredTimes(file.document)
  // A file may pass the version check and still hold no usable document (no
  // scene list, an element without timing, numbers written as null); opening
  // such a file would break the editor at its first evaluation or edit.
  const problem = documentProblem(file.document) ?? eventLogProblem(file.eventLog)
  // The field goes into the message, so the status line says what is wrong.
  if (problem) throw new Error(`Invalid project file: ${problem}`, { cause: problem })
  return file as ProjectFile
}

export async function saveProject(store: TextFileAccess, path: string, state: EditorState): Promise<void> {
  await store.write(path, serializeProject(state))
}

export async function loadProject(store: TextFileAccess, path: string): Promise<EditorState> {
  const file = parseProjectFile(await store.read(path))
  const eventLog: EditorCommand[] = Array.isArray(file.eventLog) ? file.eventLog : []
  return createEditorStateFromDocument(file.document, eventLog)
}
