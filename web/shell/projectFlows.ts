// Saving, opening and creating projects, the question about unsaved changes
// before a project is replaced or the window closes, and the recent list's
// clearing. Every outcome ends in the status line; nothing here throws.
//
// The flows wait on the host (dialogs, reads, writes) while the user and the
// agent go on working. They run one at a time, in the order they were asked
// for: the host writes files on a pool of threads, so two saves in flight could
// finish out of order and leave the older document on disk, and an open that
// read its file before the question about unsaved work would show what the
// file held before that question's save. While one flow waits, the next waits
// for it; edits go on meanwhile, and the edited flag clears only when no edit
// came in after the written state was taken. A flow that waits in the queue
// takes its state when it starts, so asking for the same flow again while one
// waits adds nothing (a held Ctrl+S, a second click on Open).

import { getTemplates } from '../model/templates'
import { createDefaultDocument } from '../model/factories'
import { createEditorStateFromDocument } from '../model/editorState'
import { loadProject, saveProject } from '../model/projectFile'
import type { TextFileAccess } from '../model/textFileStore'
import { documentProblem } from '../model/validation'
import type { EditorState } from '../model/types'
import type { NewProjectRequest } from '../editor/newProject/newProjectModel'

export type { NewProjectRequest }
import { failureText, type CommandRunner } from './commandRunner'
import { PROJECT_FILE_FILTERS, defaultProjectFileName, projectPathInFolder, type ProjectDialogs } from './projectFiles'
import { addRecentProject, clearRecentProjects, getRecentProjects, projectNameFromPath, type RecentProject } from './recentProjects'

/** What the unsaved-changes question is asked before. */
export type UnsavedQuestion = 'new' | 'open' | 'close'

/** The user's answer to the unsaved-changes question. */
export type UnsavedAnswer = 'cancel' | 'discard' | 'save'

/**
 * The open project as the flows know it; one object for the shell's life,
 * changed in place so that a flow still waiting on the host sees it.
 */
export interface ProjectSession {
  /** Counts the projects installed (opened or created); a flow keeps the one it started with. */
  generation: number
  /** The current path was proposed by a new project's folder: nobody chose that file yet. */
  pathIsProposed: boolean
  /** Settles once every flow asked for so far has ended; the next one starts after it. */
  queue: Promise<void>
  /** The flows asked for that have not started yet, by kind ("save", "open:" and the path, ...). */
  waiting: Map<string, Promise<unknown>>
  /** Hands the user's answer to the flow that shows the unsaved-changes question. */
  answerUnsaved: ((answer: UnsavedAnswer) => void) | null
  /** The edit count and project when the New Project dialog opened: a later edit is asked about at Create. */
  newProjectDialogBase: { edits: number; generation: number } | null
}

export function createProjectSession(): ProjectSession {
  return { generation: 0, pathIsProposed: false, queue: Promise.resolve(), waiting: new Map(), answerUnsaved: null, newProjectDialogBase: null }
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
  /** Installs a whole editor state (open, new project) without marking it edited; answers whether the editor took it. */
  install: (state: EditorState) => boolean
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

  /**
   * Runs the flow once every flow asked for before it has ended. A flow of a
   * kind that already waits its turn is not queued again: the waiting one
   * answers for both.
   */
  const inTurn = <T>(kind: string | null, flow: () => Promise<T>): Promise<T> => {
    const queued = kind === null ? undefined : session.waiting.get(kind)
    if (queued) return queued as Promise<T>
    const result = session.queue.then(() => {
      if (kind !== null) session.waiting.delete(kind)
      return flow()
    })
    if (kind !== null) session.waiting.set(kind, result)
    session.queue = result.then(
      () => {},
      () => {},
    )
    return result
  }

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

  /**
   * Saves the open project; answers how many edits the written file holds
   * (an edit counted after that is not in it), or null when nothing was
   * written. Runs only in its turn.
   */
  const writeNow = async (): Promise<number | null> => {
    const generation = session.generation
    const isSameProject = () => session.generation === generation
    const state = runner.state()
    const currentPath = ctx.currentPath()
    // The edits the written document holds; one counted after it keeps the project edited.
    let editsWritten = runner.edits()
    const markSaved = (path: string) => {
      if (!isSameProject()) return
      ctx.setCurrentProjectPath(path)
      session.pathIsProposed = false
      if (runner.edits() === editsWritten) ctx.setIsEdited(false)
    }
    if (currentPath !== null) {
      try {
        const path = session.pathIsProposed ? await freeProjectPath(ctx.store, currentPath) : currentPath
        await saveProject(ctx.store, path, state)
        remember(path, state.document.name)
        ctx.setStatus(`Saved ${new Date().toLocaleTimeString()}`)
        markSaved(path)
        return editsWritten
      } catch (error) {
        // The known place cannot take the file (a folder outside the ones the
        // editor may write, a folder gone or read-only, a name too long): the
        // user picks another, as for a project never saved. The reason stays
        // on the status line unless the dialog brings news.
        ctx.setStatus(`Save failed: ${failureText(error)}`)
      }
    }
    try {
      const chosen = await ctx.dialogs.save({
        defaultPath: defaultProjectFileName(state.document.name),
        filters: PROJECT_FILE_FILTERS,
        title: 'Save Project',
      })
      if (!chosen) {
        if (currentPath === null) ctx.setStatus('Save cancelled')
        return null
      }
      const path = chosen.endsWith('.vln') ? chosen : `${chosen}.vln`
      const name = projectNameFromPath(path)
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
      return editsWritten
    } catch (error) {
      ctx.setStatus(`Save failed: ${failureText(error)}`)
      return null
    }
  }
  const saveNow = async (): Promise<boolean> => (await writeNow()) !== null

  /**
   * Whether the flow may replace the open project: at once when nothing is
   * unsaved (or nothing was edited since `sinceEdits`), else after the user's
   * answer. "Save" goes on only when the file was written, only for the
   * project that was asked about, and only when the file holds every edit: an
   * edit made while the save dialog was up or the file was written (the
   * agent's) is asked about again.
   */
  const mayReplace = async (question: UnsavedQuestion, sinceEdits?: number): Promise<boolean> => {
    const generation = session.generation
    for (;;) {
      if (!ctx.isEdited()) return true
      if (sinceEdits !== undefined && runner.edits() === sinceEdits) return true
      const answer = await new Promise<UnsavedAnswer>((resolve) => {
        session.answerUnsaved = resolve
        ctx.setUnsavedQuestion(question)
      })
      session.answerUnsaved = null
      ctx.setUnsavedQuestion(null)
      if (answer === 'cancel') return false
      if (answer === 'discard') return true
      const written = await writeNow()
      if (written === null || session.generation !== generation) return false
      if (runner.edits() === written) return true
    }
  }
  const answerUnsaved = (answer: UnsavedAnswer) => session.answerUnsaved?.(answer)

  /** Installs a project; answers whether the editor took it (a refused one leaves everything as it was). */
  const install = (state: EditorState): boolean => {
    if (!ctx.install(state)) return false
    session.generation += 1
    session.pathIsProposed = false
    return true
  }

  /** Asks about unsaved work first, then reads the file: a save in that answer is what the read sees. */
  const openPathNow = async (path: string): Promise<void> => {
    if (!(await mayReplace('open'))) return
    let state: EditorState
    try {
      state = await loadProject(ctx.store, path)
    } catch (error) {
      ctx.setStatus(`Failed to open project: ${failureText(error)}`)
      return
    }
    if (!install(state)) {
      ctx.setStatus(`Failed to open project: ${documentProblem(state.document) ?? 'the editor refused the project'}`)
      return
    }
    ctx.setCurrentProjectPath(path)
    remember(path, state.document.name)
    ctx.setStatus(`Opened ${projectNameFromPath(path)}`)
    ctx.setIsEdited(false)
  }

  const openProjectNow = async (): Promise<void> => {
    let chosen: string | string[] | null
    try {
      chosen = await ctx.dialogs.open({ filters: PROJECT_FILE_FILTERS, multiple: false, title: 'Open Project' })
    } catch (error) {
      ctx.setStatus(`Open failed: ${failureText(error)}`)
      return
    }
    if (typeof chosen !== 'string' || chosen === '') return
    await openPathNow(chosen)
  }

  const newProjectNow = async (): Promise<void> => {
    if (!(await mayReplace('new'))) return
    // An edit from here on (the agent's, another panel's) is asked about again at Create.
    session.newProjectDialogBase = { edits: runner.edits(), generation: session.generation }
    ctx.setShowNewProjectDialog(true)
  }

  const createNow = async (request: NewProjectRequest): Promise<void> => {
    const base = session.newProjectDialogBase
    const sinceEdits = base !== null && base.generation === session.generation ? base.edits : undefined
    // Cancel keeps the dialog open with what was typed.
    if (!(await mayReplace('new', sinceEdits))) return
    const template = request.templateId !== null ? getTemplates().find((t) => t.metadata.id === request.templateId) : undefined
    let state: EditorState
    try {
      // The template lays its scenes out for the requested canvas, so a custom
      // or portrait size keeps the template's elements on the stage.
      const document = template
        ? { ...template.createDocument({ projectName: request.name, canvas: request.canvas }), canvas: request.canvas }
        : createDefaultDocument(request.name, request.canvas)
      const problem = documentProblem(document)
      if (problem) throw new Error(`Invalid document: ${problem}`)
      state = createEditorStateFromDocument(document)
    } catch (error) {
      ctx.setStatus(`Failed to create project: ${failureText(error)}`)
      return
    }
    // The project on screen keeps its path and its edited mark when the editor refuses the new one.
    if (!install(state)) {
      ctx.setStatus('Failed to create project: the editor refused the project')
      return
    }
    session.newProjectDialogBase = null
    ctx.setCurrentProjectPath(request.savePath ? projectPathInFolder(request.savePath, request.name) : null)
    session.pathIsProposed = Boolean(request.savePath)
    ctx.setIsEdited(false)
    ctx.setShowNewProjectDialog(false)
    ctx.setStatus(`Created project: ${request.name}`)
  }

  const closeNow = async (): Promise<void> => {
    if (await mayReplace('close')) ctx.closeWindow()
  }

  const save = () => inTurn('save', saveNow)
  const openPath = (path: string) => inTurn(`open:${path}`, () => openPathNow(path))
  const openProject = () => inTurn('open', openProjectNow)
  const newProject = () => inTurn('new', newProjectNow)
  // Each Create carries what the dialog held at that moment.
  const create = (request: NewProjectRequest) => inTurn(null, () => createNow(request))
  const close = () => inTurn('close', closeNow)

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
    onCloseRequested: () => void close(),
    close,
    onClearHistory: () => {
      clearRecentProjects()
      ctx.setRecentProjects([])
      ctx.setStatus('Recent projects cleared')
    },
    onNewProject: () => void newProject(),
    newProject,
    onCloseNewProjectDialog: () => {
      session.newProjectDialogBase = null
      ctx.setShowNewProjectDialog(false)
    },
    onUnsavedCancel: () => answerUnsaved('cancel'),
    onUnsavedDiscard: () => answerUnsaved('discard'),
    onUnsavedSave: () => answerUnsaved('save'),
    onCreate: (request: NewProjectRequest) => void create(request),
    create,
    /** Settles once every flow asked for so far has ended. */
    idle: () => session.queue,
  }
}

export type ProjectFlows = ReturnType<typeof createProjectFlows>
