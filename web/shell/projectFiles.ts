// Names and dialogs of project files: the default file name of a project, the
// dialog filters, and the host's open, save and folder dialogs.

import { invoke } from '../host'

export { defaultProjectFileName, projectFileSlug, projectPathInFolder } from '../editor/newProject/newProjectModel'

export const PROJECT_FILE_FILTERS = [{ name: 'Vorlane Project', extensions: ['vln'] }]

// The host rejects a dialog with a plain text; it reaches the status line unchanged.
async function dialog<T>(command: string, options: Record<string, unknown>): Promise<T> {
  try {
    return await invoke<T>(command, { options })
  } catch (error) {
    throw error instanceof Error ? error.message : String(error)
  }
}

export interface ProjectDialogs {
  save(options: { defaultPath: string; filters: typeof PROJECT_FILE_FILTERS; title: string }): Promise<string | null>
  open(options: { filters: typeof PROJECT_FILE_FILTERS; multiple: false; title: string }): Promise<string | string[] | null>
}

export const hostDialogs: ProjectDialogs = {
  save: (options) => dialog<string | null>('plugin:dialog|save', options),
  open: (options) => dialog<string | string[] | null>('plugin:dialog|open', options),
}
