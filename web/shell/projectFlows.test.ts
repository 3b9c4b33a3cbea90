import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createEditorStateFromDocument, editorReducer } from '../model/editorState'
import { createDefaultDocument } from '../model/factories'
import { serializeProject } from '../model/projectFile'
import type { EditorState } from '../model/types'
import { createCommandRunner } from './commandRunner'
import { createProjectFlows } from './projectFlows'

/** The flows over an in-memory store and scripted dialogs, with the shell's setters recorded. */
function harness({ edited = true, path = null as string | null, failWrites = false } = {}) {
  let state: EditorState = createEditorStateFromDocument(createDefaultDocument('Draft'))
  const files = new Map<string, string>()
  const reads: string[] = []
  const runner = createCommandRunner(state, (action) => {
    state = editorReducer(state, action)
  }, () => {})
  const shell = {
    setStatus: vi.fn(),
    setIsEdited: vi.fn(),
    setCurrentProjectPath: vi.fn(),
    setRecentProjects: vi.fn(),
    setShowUnsavedDialog: vi.fn(),
    setShowNewProjectDialog: vi.fn(),
  }
  const flows = createProjectFlows({
    latestState: () => state,
    currentPath: () => path,
    isEdited: () => edited,
    runner,
    store: {
      read: async (file) => {
        reads.push(file)
        const text = files.get(file)
        if (text === undefined) throw new Error(`Failed to read file at ${file}: not found`)
        return text
      },
      write: async (file, text) => {
        if (failWrites) throw new Error(`Failed to write file at ${file}: disk full`)
        files.set(file, text)
      },
    },
    dialogs: { save: async () => '/home/u/Chosen', open: async () => null },
    ...shell,
    install: (next) => {
      state = next
    },
  })
  return { flows, files, reads, shell, get state() { return state } }
}

beforeEach(() => localStorage.clear())

describe('project file flows', () => {
  it.each([
    ['opens a project file', '/x/Demo.vln', ['/x/Demo.vln'], 'Other'],
    ['ignores a PDF', '/x/report.pdf', [], 'Draft'],
    ['ignores an upper-case extension', '/x/Demo.VLN', [], 'Draft'],
    ['ignores a number', 42, [], 'Draft'],
    ['ignores nothing', null, [], 'Draft'],
  ])('"open-project-file" %s', async (_name, payload, reads, name) => {
    const h = harness()
    const text = serializeProject(createEditorStateFromDocument(createDefaultDocument('Other')))
    for (const file of ['/x/Demo.vln', '/x/Demo.VLN', '/x/report.pdf']) h.files.set(file, text)
    h.flows.onOpenProjectFileEvent(payload)
    await new Promise((settled) => setTimeout(settled, 0))
    expect(h.reads).toEqual(reads)
    expect(h.state.document.name).toBe(name)
  })

  it.each([
    ['in place', '/home/u/Draft.vln'],
    ['through the dialog', null],
  ])('a failed save %s keeps the edited mark and says why', async (_name, path) => {
    const h = harness({ path, failWrites: true })
    await h.flows.save()
    expect(h.shell.setIsEdited).not.toHaveBeenCalled()
    expect(h.shell.setStatus).toHaveBeenCalledTimes(1)
    expect(h.shell.setStatus.mock.calls[0][0]).toMatch(/^Save failed: Error: Failed to write file at .*: disk full$/)
    expect(h.shell.setCurrentProjectPath).not.toHaveBeenCalled()
  })

  it('creates the default document with the requested name and canvas from a template id no template has', () => {
    const h = harness()
    h.flows.onCreate({ name: 'Launch', savePath: null, canvas: { width: 1080, height: 1350 }, templateId: 'no-such-template' })
    const expected = createDefaultDocument('Launch', { width: 1080, height: 1350 })
    expect(h.state.document).toMatchObject({ name: 'Launch', canvas: { width: 1080, height: 1350 } })
    expect(h.state.document.scenes.map((scene) => [scene.name, scene.elements.map((element) => element.name)])).toEqual(
      expected.scenes.map((scene) => [scene.name, scene.elements.map((element) => element.name)]),
    )
    expect(h.shell.setStatus).toHaveBeenCalledWith('Created project: Launch')
  })
})
