import { beforeEach, describe, expect, it } from 'vitest'
import { createEditorStateFromDocument, editorReducer } from '../model/editorState'
import { createDefaultDocument } from '../model/factories'
import { serializeProject } from '../model/projectFile'
import type { EditorState } from '../model/types'
import { createCommandRunner } from './commandRunner'
import { createProjectFlows, createProjectSession, freeProjectPath, type ProjectFileStore, type UnsavedQuestion } from './projectFlows'

/** A promise the test settles when it wants to. */
function gate<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((done) => (resolve = done))
  return { promise, resolve }
}

const settle = () => new Promise((done) => setTimeout(done, 0))

const projectText = (name: string) => serializeProject(createEditorStateFromDocument(createDefaultDocument(name)))

/**
 * The shell around the flows: a store applying what the runner sends, the
 * edited flag the runner's edits set, files in memory whose writes can be held,
 * and dialogs answered by the test.
 */
function shell() {
  let store: EditorState = createEditorStateFromDocument(createDefaultDocument('First'))
  const files = new Map<string, string>()
  const heldWrites: { path: string; release: () => void }[] = []
  const dialogAnswers: Promise<string | null>[] = []
  const s = {
    isEdited: false,
    path: null as string | null,
    status: '',
    question: null as UnsavedQuestion | null,
    newProjectDialog: false,
    closed: 0,
    holdWrites: false,
    /** Dialogs shown: each save or open dialog, the New Project dialog. */
    dialogs: [] as string[],
    statuses: [] as string[],
  }
  const runner = createCommandRunner(store, (action) => (store = editorReducer(store, action)), (_action, error) => {
    throw error
  }, () => (s.isEdited = true))
  // Like the host's file scope: folders outside the user's are refused.
  const refuse = (operation: string, path: string) => {
    if (/^\/(media|usr)\//.test(path)) throw new Error(`Failed to ${operation} file at ${path}: forbidden path: ${path}`)
  }
  const fileStore: ProjectFileStore = {
    read: async (path) => {
      refuse('read', path)
      const text = files.get(path)
      if (text === undefined) throw new Error(`Failed to read file at ${path}: missing`)
      return text
    },
    write: async (path, text) => {
      refuse('write', path)
      if (s.holdWrites) {
        const held = gate<void>()
        heldWrites.push({ path, release: () => held.resolve() })
        await held.promise
      }
      files.set(path, text)
    },
    exists: async (path) => {
      refuse('check', path)
      return files.has(path)
    },
  }
  const session = createProjectSession()
  const flows = createProjectFlows({
    currentPath: () => s.path,
    isEdited: () => s.isEdited,
    runner,
    session,
    store: fileStore,
    dialogs: {
      save: (options) => {
        s.dialogs.push(`save ${options.defaultPath}`)
        return dialogAnswers.shift() ?? Promise.resolve(null)
      },
      open: () => {
        s.dialogs.push('open')
        return dialogAnswers.shift() ?? Promise.resolve(null)
      },
    },
    setStatus: (message) => {
      s.status = message
      s.statuses.push(message)
    },
    setIsEdited: (value) => (s.isEdited = value),
    setCurrentProjectPath: (path) => (s.path = path),
    setRecentProjects: () => {},
    setUnsavedQuestion: (question) => (s.question = question),
    setShowNewProjectDialog: (value) => {
      if (value) s.dialogs.push('new project')
      s.newProjectDialog = value
    },
    install: (state) => runner.send({ type: 'load', state }),
    closeWindow: () => (s.closed += 1),
  })
  const edit = () => runner.run({ type: 'scene.add', scene: { ...store.document.scenes[0], id: `scene_${store.document.scenes.length}`, elements: [] } })
  return {
    s,
    flows,
    runner,
    files,
    store: fileStore,
    heldWrites,
    edit,
    get document() {
      return store.document
    },
    answer: (path: string | null) => dialogAnswers.push(Promise.resolve(path)),
    answerLater: () => {
      const answer = gate<string | null>()
      dialogAnswers.push(answer.promise)
      return answer.resolve
    },
  }
}

beforeEach(() => localStorage.clear())

describe('the edited flag', () => {
  it('is set by edits only: not by installing a project or by upkeep the editor sends itself', async () => {
    const h = shell()
    h.files.set('/p/a.vln', projectText('A'))
    await h.flows.openPath('/p/a.vln')
    expect(h.document.name).toBe('A')
    expect(h.s.isEdited).toBe(false)
    const sceneNow = h.document.scenes[0]
    h.runner.run({ type: 'scene.replace', scene: { ...sceneNow, durationMs: 1234 } }, { isEdit: false })
    expect(h.s.isEdited).toBe(false)
    h.runner.run({ type: 'selection.set', selection: { sceneId: sceneNow.id, elementIds: [] } })
    expect(h.s.isEdited).toBe(false)
    h.edit()
    expect(h.s.isEdited).toBe(true)
  })

  it.each([
    ['in place', '/p/doc.vln'],
    ['under a chosen name', null],
  ])('stays set when an edit comes in while the file is written (%s)', async (_name, path) => {
    const h = shell()
    h.s.path = path
    h.answer('/p/chosen')
    h.edit()
    h.s.holdWrites = true
    const saving = h.flows.save()
    await settle()
    expect(h.heldWrites).toHaveLength(1)
    h.edit()
    h.heldWrites[0].release()
    expect(await saving).toBe(true)
    expect(h.s.isEdited).toBe(true)
    // A save with no edit during the write clears it.
    h.s.holdWrites = false
    expect(await h.flows.save()).toBe(true)
    expect(h.s.isEdited).toBe(false)
  })
  it('stays set when an edit comes in while the save dialog is up', async () => {
    const h = shell()
    const answer = h.answerLater()
    const saving = h.flows.save()
    await settle()
    h.edit()
    answer('/p/chosen.vln')
    expect(await saving).toBe(true)
    expect(JSON.parse(h.files.get('/p/chosen.vln')!).document.scenes).toHaveLength(1)
    expect(h.s.isEdited).toBe(true)
  })
})

/** Answers every question the flows put up with `answer` until they are idle. */
async function answerAll(h: ReturnType<typeof shell>, answer: 'onUnsavedDiscard' | 'onUnsavedSave' | 'onUnsavedCancel') {
  for (let i = 0; i < 10; i += 1) {
    await settle()
    if (h.s.question) h.flows[answer]()
  }
}

/** A project at /p/doc.vln (with a.vln and b.vln beside it), edited, whose save is held at its write. */
async function saveHeldAfterAnEdit() {
  const h = shell()
  h.s.path = '/p/doc.vln'
  h.files.set('/p/a.vln', projectText('A'))
  h.files.set('/p/b.vln', projectText('B'))
  h.s.holdWrites = true
  h.edit()
  const first = h.flows.save()
  await settle()
  return { h, first }
}

describe('flows one at a time', () => {
  it('two saves in flight: the second waits for the first, so the newest document is on disk whatever order the host finishes in', async () => {
    const { h, first } = await saveHeldAfterAnEdit()
    h.edit()
    const second = h.flows.save()
    // The host would finish the newest write first.
    for (let i = 0; i < 5; i += 1) {
      await settle()
      h.heldWrites.pop()?.release()
    }
    expect(await first).toBe(true)
    expect(await second).toBe(true)
    expect(JSON.parse(h.files.get('/p/doc.vln')!).document.scenes).toHaveLength(3)
    expect(h.s.isEdited).toBe(false)
  })

  it('an open of the open, edited project asks first and then reads what its "Save" wrote', async () => {
    const h = shell()
    h.files.set('/p/a.vln', projectText('A'))
    await h.flows.openPath('/p/a.vln')
    h.edit()
    const opening = h.flows.openPath('/p/a.vln')
    await settle()
    expect(h.s.question).toBe('open')
    h.flows.onUnsavedSave()
    await opening
    expect(JSON.parse(h.files.get('/p/a.vln')!).document.scenes).toHaveLength(2)
    expect(h.document.scenes).toHaveLength(2)
    expect(h.s.isEdited).toBe(false)
    expect(h.s.status).toBe('Opened a')
  })

  it('a file that cannot be opened replaces nothing, after the question', async () => {
    const h = shell()
    h.edit()
    const opening = h.flows.openPath('/p/missing.vln')
    await answerAll(h, 'onUnsavedDiscard')
    await opening
    expect(h.s.status).toMatch(/^Failed to open project: Error: Failed to read file at \/p\/missing.vln/)
    expect(h.document.scenes).toHaveLength(2)
    expect(h.s.isEdited).toBe(true)
  })

  it('the later of two opens wins when the earlier one reads last', async () => {
    const h = shell()
    h.edit()
    h.files.set('/p/slow.vln', projectText('Slow'))
    h.files.set('/p/fast.vln', projectText('Fast'))
    const read = gate<void>()
    const plainRead = h.store.read
    h.store.read = async (path) => {
      if (path === '/p/slow.vln') await read.promise
      return plainRead(path)
    }
    const slow = h.flows.openPath('/p/slow.vln')
    const fast = h.flows.openPath('/p/fast.vln')
    await answerAll(h, 'onUnsavedDiscard')
    read.resolve()
    await answerAll(h, 'onUnsavedDiscard')
    await Promise.all([slow, fast])
    expect(h.document.name).toBe('Fast')
    expect(h.s.path).toBe('/p/fast.vln')
  })

  it('an open asked for while the question\'s "Save" writes runs after the flow it waited for', async () => {
    const h = shell()
    h.s.path = '/p/doc.vln'
    h.files.set('/p/b.vln', projectText('B'))
    h.files.set('/p/c.vln', projectText('C'))
    h.edit()
    h.s.holdWrites = true
    const toB = h.flows.openPath('/p/b.vln')
    await settle()
    h.flows.onUnsavedSave()
    await settle()
    expect(h.heldWrites).toHaveLength(1)
    const toC = h.flows.openPath('/p/c.vln')
    await settle()
    h.heldWrites[0].release()
    await toB
    expect(h.document.name).toBe('B')
    await toC
    expect(h.document.name).toBe('C')
    expect(JSON.parse(h.files.get('/p/doc.vln')!).document.scenes).toHaveLength(2)
  })
})

describe('a save that ends after another project was asked for', () => {
  it('writes the project it started with; the open waits for it', async () => {
    const h = shell()
    h.edit()
    h.files.set('/p/other.vln', projectText('Other'))
    const answer = h.answerLater()
    const saving = h.flows.save()
    await settle()
    // The user opens another project while the save dialog is up.
    const opening = h.flows.openPath('/p/other.vln')
    await settle()
    expect(h.s.question).toBeNull()
    answer('/p/saved')
    expect(await saving).toBe(true)
    await opening
    expect(JSON.parse(h.files.get('/p/saved.vln')!).document.name).toBe('saved')
    expect(JSON.parse(h.files.get('/p/saved.vln')!).document.scenes).toHaveLength(2)
    expect(h.document.name).toBe('Other')
    expect(h.s.path).toBe('/p/other.vln')
    expect(h.s.isEdited).toBe(false)
    h.edit()
    await h.flows.save()
    expect(JSON.parse(h.files.get('/p/other.vln')!).document.scenes).toHaveLength(2)
    expect(JSON.parse(h.files.get('/p/saved.vln')!).document.name).toBe('saved')
  })
})

describe('creating a new project', () => {
  const request = (name: string, savePath: string | null = null) => ({ name, savePath, canvas: { width: 1920, height: 1080 }, templateId: null })

  it('asks again at Create when the project was edited after the dialog opened', async () => {
    const h = shell()
    await h.flows.newProject()
    expect(h.s.newProjectDialog).toBe(true)
    // An agent's edit while the dialog is open.
    h.edit()
    const creating = h.flows.create(request('Next'))
    await settle()
    expect(h.s.question).toBe('new')
    h.flows.onUnsavedCancel()
    await creating
    expect(h.document.name).toBe('First')
    expect(h.s.newProjectDialog).toBe(true)

    const again = h.flows.create(request('Next'))
    await settle()
    expect(h.s.question).toBe('new')
    h.flows.onUnsavedDiscard()
    await again
    expect(h.document.name).toBe('Next')
    expect(h.s.newProjectDialog).toBe(false)
  })

  it('does not ask again when nothing was edited since the question was answered', async () => {
    const h = shell()
    h.edit()
    const asking = h.flows.newProject()
    await settle()
    h.flows.onUnsavedDiscard()
    await asking
    await h.flows.create(request('Next'))
    expect(h.s.question).toBeNull()
    expect(h.document.name).toBe('Next')
  })

  it('reports a project the editor refuses, and keeps the open one with its path and edited mark', async () => {
    const h = shell()
    h.files.set('/p/a.vln', projectText('A'))
    await h.flows.openPath('/p/a.vln')
    h.edit()
    const asking = h.flows.newProject()
    await settle()
    h.flows.onUnsavedDiscard()
    await asking
    await h.flows.create(request('x'.repeat(10_001), '/p'))
    expect(h.s.status).toMatch(/^Failed to create project: .*name/)
    expect(h.document.name).toBe('A')
    expect(h.s.path).toBe('/p/a.vln')
    expect(h.s.isEdited).toBe(true)
    expect(h.s.newProjectDialog).toBe(true)
  })
})

describe('a new project created with a folder', () => {
  it('never overwrites a file there at its first save, and saves in place afterwards', async () => {
    const h = shell()
    h.files.set('/p/untitled-project.vln', projectText('Four scenes'))
    h.files.set('/p/untitled-project-2.vln', projectText('Another'))
    await h.flows.create({ name: 'Untitled Project', savePath: '/p', canvas: { width: 1920, height: 1080 }, templateId: null })
    expect(h.s.path).toBe('/p/untitled-project.vln')
    expect(await h.flows.save()).toBe(true)
    expect(JSON.parse(h.files.get('/p/untitled-project.vln')!).document.name).toBe('Four scenes')
    expect(JSON.parse(h.files.get('/p/untitled-project-2.vln')!).document.name).toBe('Another')
    expect(JSON.parse(h.files.get('/p/untitled-project-3.vln')!).document.name).toBe('Untitled Project')
    expect(h.s.path).toBe('/p/untitled-project-3.vln')
    // Now the file is the project's own: the next save writes it again.
    h.edit()
    await h.flows.save()
    expect(JSON.parse(h.files.get('/p/untitled-project-3.vln')!).document.scenes).toHaveLength(2)
    expect([...h.files.keys()]).toHaveLength(3)
  })

  it('saves an opened file in place once a folder\'s project was replaced by it', async () => {
    const h = shell()
    h.files.set('/p/x.vln', projectText('X'))
    await h.flows.create({ name: 'Untitled Project', savePath: '/p', canvas: { width: 1920, height: 1080 }, templateId: null })
    await h.flows.openPath('/p/x.vln')
    h.edit()
    expect(await h.flows.save()).toBe(true)
    expect(h.s.path).toBe('/p/x.vln')
    expect(JSON.parse(h.files.get('/p/x.vln')!).document.scenes).toHaveLength(2)
    expect(h.files.has('/p/x-2.vln')).toBe(false)
  })

  it('takes the proposed name when it is free', async () => {
    const store = { exists: async (path: string) => path === '/p/a.vln' } as ProjectFileStore
    expect(await freeProjectPath(store, '/p/b.vln')).toBe('/p/b.vln')
    expect(await freeProjectPath(store, '/p/a.vln')).toBe('/p/a-2.vln')
  })
})

describe('the unsaved-changes question', () => {
  type Start = (h: ReturnType<typeof shell>) => void
  const starts: [string, UnsavedQuestion, Start, (h: ReturnType<typeof shell>) => boolean][] = [
    ['New Project', 'new', (h) => h.flows.onNewProject(), (h) => h.s.newProjectDialog],
    ['an open from the recent list', 'open', (h) => h.flows.onOpenRecent('/p/other.vln'), (h) => h.document.name === 'Other'],
    ['the host naming a file', 'open', (h) => h.flows.onOpenProjectFileEvent('/p/other.vln'), (h) => h.document.name === 'Other'],
    ['the open dialog', 'open', (h) => {
      h.answer('/p/other.vln')
      h.flows.onOpenProject()
    }, (h) => h.document.name === 'Other'],
    ['closing the window', 'close', (h) => h.flows.onCloseRequested(), (h) => h.s.closed === 1],
  ]

  const edited = () => {
    const h = shell()
    h.files.set('/p/other.vln', projectText('Other'))
    h.edit()
    return h
  }

  it.each(starts)('%s goes straight on without edits', async (_name, _question, start, wentOn) => {
    const h = shell()
    h.files.set('/p/other.vln', projectText('Other'))
    start(h)
    await settle()
    expect(h.s.question).toBeNull()
    expect(wentOn(h)).toBe(true)
  })

  it.each(starts)('%s asks over an edited project; Cancel keeps it, Discard goes on', async (_name, question, start, wentOn) => {
    const h = edited()
    start(h)
    await settle()
    expect(h.s.question).toBe(question)
    h.flows.onUnsavedCancel()
    await settle()
    expect(h.s.question).toBeNull()
    expect(wentOn(h)).toBe(false)
    expect(h.document.name).toBe('First')

    start(h)
    await settle()
    h.flows.onUnsavedDiscard()
    await settle()
    expect(wentOn(h)).toBe(true)
  })

  it.each(starts)('%s: Save followed by a cancelled or failed save goes no further, a written one goes on', async (_name, _question, start, wentOn) => {
    const h = edited()
    const saveAnswering = async (path: string | null) => {
      start(h)
      await settle()
      h.answer(path)
      h.flows.onUnsavedSave()
      await h.flows.idle()
    }
    await saveAnswering(null)
    expect(h.s.status).toBe('Save cancelled')
    expect(wentOn(h)).toBe(false)

    const write = h.files.set.bind(h.files)
    h.files.set = (path: string, text: string) => {
      if (path.startsWith('/ro/')) throw new Error('forbidden path')
      return write(path, text)
    }
    await saveAnswering('/ro/x.vln')
    expect(h.s.status).toMatch(/^Save failed: /)
    expect(wentOn(h)).toBe(false)

    await saveAnswering('/p/kept.vln')
    expect(h.s.status).not.toMatch(/^Save failed: /)
    expect(JSON.parse(h.files.get('/p/kept.vln')!).document.scenes).toHaveLength(2)
    expect(wentOn(h)).toBe(true)
  })
})

describe('"Save" in the question, then an edit before the file holds it', () => {
  type Start = (h: ReturnType<typeof shell>) => void
  const starts: [string, UnsavedQuestion, Start, (h: ReturnType<typeof shell>) => boolean][] = [
    ['New Project', 'new', (h) => h.flows.onNewProject(), (h) => h.s.newProjectDialog],
    ['an open from the recent list', 'open', (h) => h.flows.onOpenRecent('/p/other.vln'), (h) => h.document.name === 'Other'],
    ['closing the window', 'close', (h) => h.flows.onCloseRequested(), (h) => h.s.closed === 1],
  ]
  const cases = starts.flatMap(([name, question, start, wentOn]) =>
    (['while the save dialog is up', 'while the file is written'] as const).map((moment) => [name, moment, question, start, wentOn] as const),
  )

  it.each(cases)('%s: an agent edit %s is asked about again and kept', async (_name, moment, question, start, wentOn) => {
    const h = shell()
    h.files.set('/p/other.vln', projectText('Other'))
    h.edit()
    if (moment === 'while the file is written') {
      h.s.path = '/p/kept.vln'
      h.s.holdWrites = true
    }
    start(h)
    await settle()
    expect(h.s.question).toBe(question)
    const answerDialog = moment === 'while the save dialog is up' ? h.answerLater() : null
    h.flows.onUnsavedSave()
    await settle()
    if (!answerDialog) expect(h.heldWrites).toHaveLength(1)
    h.edit()
    if (answerDialog) answerDialog('/p/kept.vln')
    else h.heldWrites[0].release()
    await settle()
    await settle()
    // The file holds the state the save took; the late scene is only on screen.
    expect(JSON.parse(h.files.get('/p/kept.vln')!).document.scenes).toHaveLength(2)
    expect(h.document.scenes).toHaveLength(3)
    expect(h.s.question).toBe(question)
    expect(wentOn(h)).toBe(false)

    // Saving again (to the file just chosen, without a dialog) writes it, and the flow goes on.
    h.s.holdWrites = false
    h.flows.onUnsavedSave()
    await h.flows.idle()
    expect(JSON.parse(h.files.get('/p/kept.vln')!).document.scenes).toHaveLength(3)
    expect(wentOn(h)).toBe(true)
    expect(h.s.dialogs.filter((dialog) => dialog.startsWith('save'))).toHaveLength(answerDialog ? 1 : 0)
  })

  it('Cancel at the second question keeps the late edit on screen and the project edited', async () => {
    const h = shell()
    h.edit()
    const answer = h.answerLater()
    h.flows.onCloseRequested()
    await settle()
    h.flows.onUnsavedSave()
    await settle()
    h.edit()
    answer('/p/kept.vln')
    await settle()
    h.flows.onUnsavedCancel()
    await h.flows.idle()
    expect(h.s.closed).toBe(0)
    expect(h.document.scenes).toHaveLength(3)
    expect(h.s.isEdited).toBe(true)
  })
})

describe('a save whose known file cannot be written', () => {
  const canvas = { width: 1920, height: 1080 }
  const arrangements: [string, string, (h: ReturnType<typeof shell>) => Promise<void>][] = [
    ['a new project\'s folder outside the scope', 'launch.vln', async (h) => {
      await h.flows.create({ name: 'Launch', savePath: '/media/usb', canvas, templateId: null })
    }],
    ['an opened file outside the scope', 'first.vln', async (h) => {
      h.s.path = '/usr/share/launch.vln'
    }],
    ['an opened file whose folder became read-only', 'launch.vln', async (h) => {
      h.files.set('/p/launch.vln', projectText('Launch'))
      await h.flows.openPath('/p/launch.vln')
      const write = h.store.write
      h.store.write = async (path, text) => {
        if (path === '/p/launch.vln') throw new Error(`Failed to write file at ${path}: Read-only file system`)
        return write(path, text)
      }
    }],
  ]

  it.each(arrangements)('%s: offers the save dialog, saves where the user chooses, and there from then on', async (_name, fileName, arrange) => {
    const h = shell()
    await arrange(h)
    h.edit()
    h.answer('/home/u/Rescued')
    expect(await h.flows.save()).toBe(true)
    // The dialog a project without a path gets.
    expect(h.s.dialogs).toEqual([`save ${fileName}`])
    expect(h.s.status).toBe('Saved to Rescued')
    expect(h.s.path).toBe('/home/u/Rescued.vln')
    expect(h.s.isEdited).toBe(false)
    expect(JSON.parse(h.files.get('/home/u/Rescued.vln')!).document.scenes).toHaveLength(2)

    h.edit()
    expect(await h.flows.save()).toBe(true)
    expect(h.s.dialogs).toHaveLength(1)
    expect(JSON.parse(h.files.get('/home/u/Rescued.vln')!).document.scenes).toHaveLength(3)
  })

  it('keeps the project, its path, its edited mark and the reason when that dialog is cancelled', async () => {
    const h = shell()
    await h.flows.create({ name: 'Launch', savePath: '/media/usb', canvas, templateId: null })
    h.edit()
    expect(await h.flows.save()).toBe(false)
    expect(h.s.dialogs).toEqual(['save launch.vln'])
    expect(h.s.status).toBe('Save failed: Error: Failed to check file at /media/usb/launch.vln: forbidden path: /media/usb/launch.vln')
    expect(h.s.path).toBe('/media/usb/launch.vln')
    expect(h.s.isEdited).toBe(true)
  })

  it('is offered by "Save" in the question too: the window closes once the file is written elsewhere', async () => {
    const h = shell()
    await h.flows.create({ name: 'Launch', savePath: '/media/usb', canvas, templateId: null })
    h.edit()
    h.answer('/home/u/launch')
    h.flows.onCloseRequested()
    await settle()
    expect(h.s.question).toBe('close')
    h.flows.onUnsavedSave()
    await h.flows.idle()
    expect(h.s.dialogs).toEqual(['save launch.vln'])
    expect(JSON.parse(h.files.get('/home/u/launch.vln')!).document.scenes).toHaveLength(2)
    expect(h.s.closed).toBe(1)
  })
})

describe('a flow asked for again while one of its kind waits', () => {
  it('is not queued twice: repeated saves write once more, Open shows one dialog, New one dialog, each recent file opens once', async () => {
    const { h, first } = await saveHeldAfterAnEdit()
    expect(h.heldWrites).toHaveLength(1)
    // While that write is held, every flow below waits its turn.
    const saves = [h.flows.save(), h.flows.save(), h.flows.save()]
    const opens = [h.flows.openProject(), h.flows.openProject()]
    const news = [h.flows.newProject(), h.flows.newProject()]
    const recents = [h.flows.openPath('/p/a.vln'), h.flows.openPath('/p/a.vln'), h.flows.openPath('/p/b.vln')]
    h.edit()
    let writes = 0
    const questions: string[] = []
    for (let i = 0; i < 20; i += 1) {
      await settle()
      const held = h.heldWrites.shift()
      if (held) {
        writes += 1
        held.release()
      }
      if (h.s.question) {
        questions.push(h.s.question)
        h.flows.onUnsavedCancel()
      }
    }
    await Promise.all([first, ...saves, ...opens, ...news, ...recents])
    // The first save, and one more that took the newest state.
    expect(writes).toBe(2)
    expect(JSON.parse(h.files.get('/p/doc.vln')!).document.scenes).toHaveLength(3)
    expect(h.s.dialogs).toEqual(['open', 'new project'])
    // One open per file named.
    expect(h.s.statuses.filter((status) => status.startsWith('Opened'))).toEqual(['Opened a', 'Opened b'])
    expect(questions).toEqual([])
  })
})

describe('project file flows', () => {
  it.each([
    ['opens a project file', '/x/Demo.vln', 'Other'],
    ['ignores a PDF', '/x/report.pdf', 'First'],
    ['ignores an upper-case extension', '/x/Demo.VLN', 'First'],
    ['ignores a number', 42, 'First'],
    ['ignores nothing', null, 'First'],
  ])('"open-project-file" %s', async (_name, payload, name) => {
    const h = shell()
    for (const file of ['/x/Demo.vln', '/x/Demo.VLN', '/x/report.pdf']) h.files.set(file, projectText('Other'))
    h.flows.onOpenProjectFileEvent(payload)
    await settle()
    await settle()
    expect(h.document.name).toBe(name)
  })

  it.each([
    ['in place', '/home/u/First.vln'],
    ['through the dialog', null],
  ])('a failed save %s keeps the edited mark and says why', async (_name, path) => {
    const h = shell()
    h.s.path = path
    h.edit()
    h.answer('/home/u/Chosen')
    h.store.write = async (file) => {
      throw new Error(`Failed to write file at ${file}: disk full`)
    }
    await h.flows.save()
    expect(h.s.isEdited).toBe(true)
    expect(h.s.status).toMatch(/^Save failed: Error: Failed to write file at .*: disk full$/)
    expect(h.s.path).toBe(path)
  })

  it('creates the default document with the requested name and canvas from a template id no template has', async () => {
    const h = shell()
    await h.flows.create({ name: 'Launch', savePath: null, canvas: { width: 1080, height: 1350 }, templateId: 'no-such-template' })
    const expected = createDefaultDocument('Launch', { width: 1080, height: 1350 })
    expect(h.document).toMatchObject({ name: 'Launch', canvas: { width: 1080, height: 1350 } })
    expect(h.document.scenes.map((scene) => [scene.name, scene.elements.map((element) => element.name)])).toEqual(
      expected.scenes.map((scene) => [scene.name, scene.elements.map((element) => element.name)]),
    )
    expect(h.s.status).toBe('Created project: Launch')
  })
})
