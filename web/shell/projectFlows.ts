// Saving, opening and creating projects, the question about unsaved changes
// before a project is replaced or the window closes, and the recent list's
// clearing. Every outcome ends in the status line; nothing here throws.
//
// The flows wait on the host (dialogs, reads, writes) while the user and the
// agent go on working, so each result is applied only to what it belongs to:
// the edited flag clears only when no edit came in while the file was written,
// and a save's path goes only to the project the save started with.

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

/** What the unsaved-changes question is asked before. */
export type UnsavedQuestion = 'new' | 'open' | 'close'

/**
 * The open project as the flows know it; one object for the shell's life,
 * changed in place so that a flow still waiting on the host sees it.
 */
export interface ProjectSession {
  /** Counts the projects installed (opened or created); a flow keeps the one it started with. */
  generation: number
  /** The current path was proposed by a new project's folder: nobody chose that file yet. */
  pathIsProposed: boolean
  /** What the unsaved-changes question leads to once it is answered with Discard or a save. */
  afterUnsaved: (() => void) | null
}

export function createProjectSession(): ProjectSession {
  return { generation: 0, pathIsProposed: false, afterUnsaved: null }
}

export interface ProjectFileStore extends TextFileAccess {
  exists(path: string): Promise<boolean>
}

export interface ProjectFlowContext {
  /** The newest path (a mirror of the shell's state). */
  currentPath: () => string | null
  isEdited: () => boolean
  runner: CommandRunner
  session: ProjectSession
  store: ProjectFileStore
  dialogs: ProjectDialogs
  setStatus: (message: string) => void
  setIsEdited: (value: boolean) => void
  setCurrentProjectPath: (path: string | null) => void
  setRecentProjects: (projects: RecentProject[]) => void
  /** Shows the unsaved-changes question, or hides it with null. */
  setUnsavedQuestion: (question: UnsavedQuestion | null) => void
  setShowNewProjectDialog: (value: boolean) => void
  /** Installs a whole editor state (open, new project) without marking it edited. */
  install: (state: EditorState) => void
  /** Closes the window for good. */
  closeWindow: () => void
}

/** Highest number tried for a free file name before the save gives up. */
const MAX_FILE_NUMBER = 999

/**
 * The path itself when no file is there, else the first free one of
 * "name-2.vln", "name-3.vln", ... beside it: a file the user did not choose is
 * never overwritten.
 */
export async function freeProjectPath(store: ProjectFileStore, path: string): Promise<string> {
  if (!(await store.exists(path))) return path
  const stem = path.endsWith('.vln') ? path.slice(0, -'.vln'.length) : path
  for (let number = 2; number <= MAX_FILE_NUMBER; number += 1) {
    const candidate = `${stem}-${number}.vln`
    if (!(await store.exists(candidate))) return candidate
  }
  throw new Error(`No free file name beside ${path}`)
}

export function createProjectFlows(ctx: ProjectFlowContext) {
  const { session, runner } = ctx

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

  /** Saves the open project; answers whether the file was written. */
  const save = async (): Promise<boolean> => {
    const generation = session.generation
    const isSameProject = () => session.generation === generation
    const state = runner.state()
    const currentPath = ctx.currentPath()
    // Set once the document that is written is the one shown; an edit counted
    // after that point keeps the project edited.
    let editsWritten = runner.edits()
    const markSaved = (path: string) => {
      if (!isSameProject()) return
      ctx.setCurrentProjectPath(path)
      session.pathIsProposed = false
      if (runner.edits() === editsWritten) ctx.setIsEdited(false)
    }
    try {
      if (currentPath !== null) {
        const path = session.pathIsProposed ? await freeProjectPath(ctx.store, currentPath) : currentPath
        await saveProject(ctx.store, path, state)
        remember(path, state.document.name)
        ctx.setStatus(`Saved ${new Date().toLocaleTimeString()}`)
        markSaved(path)
        return true
      }
      const chosen = await ctx.dialogs.save({
        defaultPath: defaultProjectFileName(state.document.name),
        filters: PROJECT_FILE_FILTERS,
        title: 'Save Project',
      })
      if (!chosen) {
        ctx.setStatus('Save cancelled')
        return false
      }
      const path = chosen.endsWith('.vln') ? chosen : `${chosen}.vln`
      const name = projectNameFromPath(path)
      // Another project opened while the dialog was up: the chosen file gets
      // the project the save was for, and the open one keeps its own name.
      if (isSameProject()) {
        // The rename goes into the file; an edit made while the dialog was up does not.
        const noEditMeanwhile = runner.edits() === editsWritten
        runner.run({ type: 'document.rename', name })
        if (noEditMeanwhile) editsWritten = runner.edits()
      }
      await saveProject(ctx.store, path, { ...state, document: { ...state.document, name } })
      remember(path, name)
      ctx.setStatus(`Saved to ${name}`)
      markSaved(path)
      return true
    } catch (error) {
      ctx.setStatus(`Save failed: ${failureText(error)}`)
      return false
    }
  }

  /** Runs `then` at once when nothing is unsaved, else after the user's answer to the question. */
  const askUnsaved = (question: UnsavedQuestion, then: () => void) => {
    if (!ctx.isEdited()) {
      then()
      return
    }
    session.afterUnsaved = then
    ctx.setUnsavedQuestion(question)
  }
  const takeAfterUnsaved = () => {
    const then = session.afterUnsaved
    session.afterUnsaved = null
    ctx.setUnsavedQuestion(null)
    return then
  }

  const install = (state: EditorState) => {
    session.generation += 1
    session.pathIsProposed = false
    ctx.install(state)
  }

  /** Reads the file, then asks about unsaved work (a file that cannot be opened replaces nothing). */
  const openPath = async (path: string): Promise<void> => {
    const generation = session.generation
    let state: EditorState
    try {
      state = await loadProject(ctx.store, path)
    } catch (error) {
      ctx.setStatus(`Failed to open project: ${failureText(error)}`)
      return
    }
    // Another project was installed while the file was read: that one stays.
    if (session.generation !== generation) return
    askUnsaved('open', () => {
      install(state)
      ctx.setCurrentProjectPath(path)
      remember(path, state.document.name)
      ctx.setStatus(`Opened ${projectNameFromPath(path)}`)
      ctx.setIsEdited(false)
    })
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
    install(createEditorStateFromDocument(document))
    ctx.setCurrentProjectPath(request.savePath ? projectPathInFolder(request.savePath, request.name) : null)
    session.pathIsProposed = Boolean(request.savePath)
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
    /** The host's close request (title bar, window manager, Alt+F4). */
    onCloseRequested: () => askUnsaved('close', ctx.closeWindow),
    onClearHistory: () => {
      clearRecentProjects()
      ctx.setRecentProjects([])
      ctx.setStatus('Recent projects cleared')
    },
    onNewProject: () => askUnsaved('new', () => ctx.setShowNewProjectDialog(true)),
    onUnsavedCancel: () => {
      takeAfterUnsaved()
    },
    onUnsavedDiscard: () => {
      takeAfterUnsaved()?.()
    },
    /** Saves, and goes on only when the file was written (a cancelled or failed save stops here). */
    onUnsavedSave: async () => {
      const then = takeAfterUnsaved()
      const generation = session.generation
      if ((await save()) && session.generation === generation) then?.()
    },
    onCreate: createProject,
  }
}

export type ProjectFlows = ReturnType<typeof createProjectFlows>
