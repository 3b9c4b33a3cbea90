// Saving, opening and creating projects, and the recent list's clearing. Every
// outcome ends in the status line; nothing here throws.

import { getTemplates } from '../model/templates'
import { createDefaultDocument } from '../model/factories'
import { createEditorStateFromDocument } from '../model/editorState'
import { loadProject, saveProject } from '../model/projectFile'
import type { TextFileAccess } from '../model/textFileStore'
import type { EditorState } from '../model/types'
import type { NewProjectRequest } from '../editor/newProject/newProjectModel'

export type { NewProjectRequest }
import { failureText, type CommandRunner } from './commandRunner'
import { PROJECT_FILE_FILTERS, defaultProjectFileName, projectPathInFolder, type ProjectDialogs } from './projectFiles'
import { addRecentProject, clearRecentProjects, getRecentProjects, projectNameFromPath, type RecentProject } from './recentProjects'

export interface ProjectFlowContext {
  /** The editor state of the latest drawing. */
  latestState: () => EditorState
  /** The newest project path (a mirror of the shell's state). */
  currentPath: () => string | null
  isEdited: () => boolean
  runner: CommandRunner
  store: TextFileAccess
  dialogs: ProjectDialogs
  setStatus: (message: string) => void
  setIsEdited: (value: boolean) => void
  setCurrentProjectPath: (path: string | null) => void
  setRecentProjects: (projects: RecentProject[]) => void
  setShowUnsavedDialog: (value: boolean) => void
  setShowNewProjectDialog: (value: boolean) => void
  /** Installs a whole editor state (open, new project) without marking it edited. */
  install: (state: EditorState) => void
}

export function createProjectFlows(ctx: ProjectFlowContext) {
  // The list must follow a save or an open, but a full or disabled storage
  // only costs the menu entry: the file itself was written or read.
  const remember = (path: string, name: string) => {
    try {
      addRecentProject(path, name)
    } catch (error) {
      console.warn('Failed to remember recent project:', failureText(error))
    }
    ctx.setRecentProjects(getRecentProjects())
  }

  const save = async (): Promise<void> => {
    const state = ctx.latestState()
    const currentPath = ctx.currentPath()
    try {
      if (currentPath !== null) {
        await saveProject(ctx.store, currentPath, state)
        remember(currentPath, state.document.name)
        ctx.setStatus(`Saved ${new Date().toLocaleTimeString()}`)
        ctx.setIsEdited(false)
        return
      }
      const chosen = await ctx.dialogs.save({
        defaultPath: defaultProjectFileName(state.document.name),
        filters: PROJECT_FILE_FILTERS,
        title: 'Save Project',
      })
      if (!chosen) {
        ctx.setStatus('Save cancelled')
        return
      }
      const path = chosen.endsWith('.vln') ? chosen : `${chosen}.vln`
      const name = projectNameFromPath(path)
      ctx.runner.run({ type: 'document.rename', name })
      await saveProject(ctx.store, path, { ...state, document: { ...state.document, name } })
      ctx.setCurrentProjectPath(path)
      remember(path, name)
      ctx.setStatus(`Saved to ${name}`)
      ctx.setIsEdited(false)
    } catch (error) {
      ctx.setStatus(`Save failed: ${failureText(error)}`)
    }
  }

  const openPath = async (path: string): Promise<void> => {
    let state: EditorState
    try {
      state = await loadProject(ctx.store, path)
    } catch (error) {
      ctx.setStatus(`Failed to open project: ${failureText(error)}`)
      return
    }
    ctx.install(state)
    ctx.setCurrentProjectPath(path)
    remember(path, state.document.name)
    ctx.setStatus(`Opened ${projectNameFromPath(path)}`)
    ctx.setIsEdited(false)
  }

  const openProject = async (): Promise<void> => {
    let chosen: string | string[] | null
    try {
      chosen = await ctx.dialogs.open({ filters: PROJECT_FILE_FILTERS, multiple: false, title: 'Open Project' })
    } catch (error) {
      ctx.setStatus(`Open failed: ${failureText(error)}`)
      return
    }
    if (typeof chosen !== 'string' || chosen === '') return
    await openPath(chosen)
  }

  const createProject = (request: NewProjectRequest): void => {
    const template = request.templateId !== null ? getTemplates().find((t) => t.metadata.id === request.templateId) : undefined
    // The template lays its scenes out for the requested canvas, so a custom
    // or portrait size keeps the template's elements on the stage.
    const document = template
      ? { ...template.createDocument({ projectName: request.name, canvas: request.canvas }), canvas: request.canvas }
      : createDefaultDocument(request.name, request.canvas)
    ctx.install(createEditorStateFromDocument(document))
    ctx.setCurrentProjectPath(request.savePath ? projectPathInFolder(request.savePath, request.name) : null)
    ctx.setIsEdited(false)
    ctx.setShowNewProjectDialog(false)
    ctx.setStatus(`Created project: ${request.name}`)
  }

  return {
    onSave: () => void save(),
    save,
    onOpenProject: () => void openProject(),
    openProject,
    onOpenRecent: (path: string) => void openPath(path),
    openPath,
    /** The host's "open-project-file": only a text ending with ".vln" is opened. */
    onOpenProjectFileEvent: (payload: unknown) => {
      if (typeof payload === 'string' && payload.endsWith('.vln')) void openPath(payload)
    },
    onClearHistory: () => {
      clearRecentProjects()
      ctx.setRecentProjects([])
      ctx.setStatus('Recent projects cleared')
    },
    onNewProject: () => {
      if (ctx.isEdited()) ctx.setShowUnsavedDialog(true)
      else ctx.setShowNewProjectDialog(true)
    },
    onUnsavedCancel: () => ctx.setShowUnsavedDialog(false),
    onUnsavedDiscard: () => {
      ctx.setShowUnsavedDialog(false)
      ctx.setShowNewProjectDialog(true)
    },
    onUnsavedSave: async () => {
      ctx.setShowUnsavedDialog(false)
      await save()
      ctx.setShowNewProjectDialog(true)
    },
    onCreate: createProject,
  }
}

export type ProjectFlows = ReturnType<typeof createProjectFlows>
