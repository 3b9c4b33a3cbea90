// An agent editing the real app end to end: a WebSocket client on the loopback
// port reads the open project, changes it with editor commands, sees each change
// come back as "document_changed", and the person at the editor undoes it.
import { copyFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type WebSocket from 'ws'
import { executeCommand } from '../../web/model/commands'
import { createGroupElement } from '../../web/model/factories'
import { createPresetAnimation } from '../../web/model/presets'
import { parseProjectFile } from '../../web/model/projectFile'
import type { EditorCommand, VideoDocument } from '../../web/model/types'
import { MAX_AUDIO_TRACKS, TEXT_LENGTH } from '../../web/model/validation'
import { newProfile, repoRoot, useAppFixture, waitUntil, type AppSession } from './harness'

const fixture = join(repoRoot, 'tests/fixtures/launch-demo.vln')

const apps = useAppFixture()

interface Agent {
  socket: WebSocket
  messages: any[]
  send(request: unknown): void
  /** The first message after those already seen that matches. */
  expectMessage(match: (message: any) => boolean, what: string): Promise<any>
  /** Asks for the mirror and answers its document. */
  document(): Promise<any>
}

async function connect(stepMs = 100): Promise<Agent> {
  const socket = await apps.connectBridge(20_000, stepMs)
  const messages: any[] = []
  socket.on('message', (data) => messages.push(JSON.parse(String(data))))
  let seen = 0
  const agent: Agent = {
    socket,
    messages,
    send: (request) => socket.send(JSON.stringify(request)),
    async expectMessage(match, what) {
      return waitUntil(
        () => {
          while (seen < messages.length) {
            const message = messages[seen++]
            if (match(message)) return message
          }
          return undefined
        },
        what,
        20_000,
        10,
      )
    },
    async document() {
      agent.send({ type: 'get_document' })
      return (await agent.expectMessage((m) => m.type === 'document', 'the document')).document
    },
  }
  return agent
}

async function launchWithProject(): Promise<AppSession> {
  const profile = await newProfile()
  const project = join(profile.root, 'launch-demo.vln')
  copyFileSync(fixture, project)
  const app = await apps.launch(profile, { args: [project] })
  await app.waitForText('[data-testid=status-line]', 'Opened launch-demo')
  return app
}

/** The mirror's document once it is the opened fixture, not the placeholder or the start document. */
const openedDocument = (agent: Agent) =>
  waitUntil(async () => {
    const document = await agent.document()
    return document.name === 'Launch Demo' ? document : undefined
  }, 'the opened project in the mirror')

const titleOf = (document: any) => document.scenes[0].elements.find((e: any) => e.id === 'el_fixture_title')
const stageText = (app: AppSession) => app.execute<string>('return document.querySelector("[data-testid=stage-area]").innerText')

describe('the agent bridge in the desktop app', () => {
  it('mirrors the opened project, applies an agent edit on the stage, and follows the editor’s undo', async () => {
    const app = await launchWithProject()
    const agent = await connect()

    // The mirror holds the project the page pushed, not the placeholder.
    const opened = await openedDocument(agent)
    expect(opened.globalTimeline).toBeDefined()
    expect(titleOf(opened).text).toBe('Launch day is here')

    agent.send({ type: 'execute_command', command: { type: 'element.replace', sceneId: 'scene_fixture_1', element: { ...titleOf(opened), text: 'Changed by the agent' } } })
    await agent.expectMessage((m) => m.type === 'command_result' && m.success === true, 'the command result')
    const changed = await agent.expectMessage((m) => m.type === 'document_changed' && titleOf(m.document)?.text === 'Changed by the agent', 'the change')
    expect(changed.document.name).toBe('Launch Demo')
    await waitUntil(async () => ((await stageText(app)).includes('Changed by the agent') ? true : undefined), 'the new text on the stage')
    expect(await app.text('[data-testid=status-line]')).toBe('MCP: element.replace')

    // Ctrl+Z in the editor undoes the agent's edit, and the agent is told.
    await app.pressKey('z', ['\uE009'])
    await agent.expectMessage((m) => m.type === 'document_changed' && titleOf(m.document)?.text === 'Launch day is here', 'the restored document')
    await waitUntil(async () => ((await stageText(app)).includes('Launch day is here') ? true : undefined), 'the old text on the stage')

    // A command naming a missing element changes nothing, and the status line says why.
    const before = await agent.document()
    agent.send({ type: 'execute_command', command: { type: 'element.remove', sceneId: 'scene_fixture_1', elementId: 'el_missing' } })
    await agent.expectMessage((m) => m.type === 'command_result', 'the command result')
    await app.waitForText('[data-testid=status-line]', 'MCP command rejected: Element not found: el_missing')
    expect(await agent.document()).toEqual(before)
    expect(agent.messages.filter((m) => m.type === 'document_changed' && titleOf(m.document)?.text !== 'Launch day is here' && m.document.updatedAt > before.updatedAt)).toEqual([])

    // Duplicate identifiers are refused the same way.
    agent.send({ type: 'execute_command', command: { type: 'scene.add', scene: before.scenes[1] } })
    await app.waitForText('[data-testid=status-line]', 'MCP command rejected: Scene already exists: scene_fixture_2')
  })

  it('refuses an ungrouping whose undo could not apply, so that Ctrl+Z walks back to the project as opened', async () => {
    const app = await launchWithProject()
    const agent = await connect()
    const opened = await openedDocument(agent)
    const sceneId = 'scene_fixture_1'
    const [block, title] = opened.scenes[0].elements
    const groupId = 'el_agent_group'
    const send = (command: EditorCommand) => agent.send({ type: 'execute_command', command })

    send({ type: 'element.group', sceneId, elementIds: [block.id, title.id], group: { ...createGroupElement('Agent group', [block, title]), id: groupId } })
    await app.waitForText('[data-testid=status-line]', 'MCP: element.group')
    // What takes the group's place hands its id on, two levels down: undo could never put the group back.
    const holder = { ...createGroupElement('Holder', [{ ...title, id: groupId }]), id: 'el_agent_holder' }
    send({ type: 'element.ungroup', sceneId, groupId, elements: [block, holder], insertIndex: 0 })
    await app.waitForText('[data-testid=status-line]', `MCP command rejected: Element already exists: ${groupId}`)
    send({ type: 'document.rename', name: 'Renamed by the agent' })
    await app.waitForText('[data-testid=status-line]', 'MCP: document.rename')

    // Ctrl+Z more often than there are steps: the extra presses find nothing to undo.
    for (let i = 0; i < 4; i += 1) await app.pressKey('z', ['\uE009'])
    const content = (document: VideoDocument) => ({ ...document, updatedAt: null })
    await waitUntil(async () => {
      const document = await agent.document()
      return JSON.stringify(content(document)) === JSON.stringify(content(opened)) ? true : undefined
    }, 'the document as first opened')
  })

  it('refuses or draws each command that once blanked the window, keeps showing the project, and reports a later edit', async () => {
    const app = await launchWithProject()
    const agent = await connect()
    const opened = await openedDocument(agent)
    const [first, second] = opened.scenes
    const title = titleOf(opened)
    const block = first.elements.find((e: any) => e.id === 'el_fixture_block')
    const polygon = {
      ...block,
      id: 'el_agent_polygon',
      type: 'polygon',
      sides: 30_000_000,
      cornerRadius: 0,
    }
    const replace = (element: unknown) => ({ type: 'element.replace', sceneId: first.id, element })
    const invalidElement = (reason: string) => `Invalid command element.replace: element.${reason}`
    const refused: Array<[unknown, string]> = [
      [replace({ ...title, font: { size: 40 } }), invalidElement('font.family: expected a string')],
      [replace({ ...block, fill: 123 }), invalidElement('fill: expected a string')],
      [replace({ ...title, effects: [{ id: 'effect_a', type: 'blur', enabled: true }] }), invalidElement('effects[0].amount: expected a number')],
      [replace({ ...title, effects: [{ id: 'effect_b', type: 'dropShadow', enabled: true }] }), invalidElement('effects[0].offsetX: expected a number')],
      [{ type: 'scene.replace', scene: { ...first, background: {} } }, 'Invalid command scene.replace: scene.background.color: expected a string'],
      [replace({ ...title, font: { ...title.font, family: 7, weight: 'bold' } }), invalidElement('font.family: expected a string')],
      [{ type: 'element.add', sceneId: first.id, element: polygon }, 'Invalid command element.add: element.sides: expected a whole number from 3 to 1000'],
      [{ type: 'document.replace', document: { ...opened, scenes: [first, { ...second, id: first.id }] } }, `Scene already exists: ${first.id}`],
      [replace({ ...block, type: 'group', children: [{ ...title }] }), 'Element already exists: el_fixture_title'],
    ]
    for (const [command, reason] of refused) {
      agent.send({ type: 'execute_command', command })
      await app.waitForText('[data-testid=status-line]', `MCP command rejected: ${reason}`)
      expect(await stageText(app)).toContain('Launch day is here')
    }

    // A refusal of megabytes reaches the status line cut short.
    agent.send({ type: 'execute_command', command: { type: 'element.remove', sceneId: first.id, elementId: 'x'.repeat(7_000_000) } })
    const cut = await waitUntil(async () => {
      const status = await app.text('[data-testid=status-line]')
      return status?.startsWith('MCP command rejected: Element not found: xxx') ? status : undefined
    }, 'the cut refusal')
    expect(cut.length).toBeLessThanOrEqual(240)

    // A polygon with sane sides and a text with odd but sound fields are drawn.
    agent.send({ type: 'execute_command', command: { type: 'element.add', sceneId: first.id, element: { ...polygon, sides: 1000, name: 'Many sides' } } })
    await app.waitForText('[data-testid=status-line]', 'MCP: element.add')
    await waitUntil(async () => ((await app.execute<number>('return document.querySelectorAll(".canvas-element.polygon").length')) > 0 ? true : undefined), 'the polygon on the stage')
    expect(await stageText(app)).toContain('Launch day is here')

    // The window still shows the project, and a later edit reaches the agent.
    agent.send({ type: 'execute_command', command: replace({ ...title, text: 'Still here' }) })
    await agent.expectMessage((m) => m.type === 'document_changed' && titleOf(m.document)?.text === 'Still here', 'the later edit')
    await waitUntil(async () => ((await stageText(app)).includes('Still here') ? true : undefined), 'the later edit on the stage')
    expect(await app.text('[data-testid=project-name]')).toBe('Launch Demo')
  })

  it('draws the longest text of blanks an agent adds and answers the next edit', async () => {
    const app = await launchWithProject()
    const agent = await connect()
    const opened = await openedDocument(agent)
    const [first] = opened.scenes
    const title = titleOf(opened)
    // No break between the blanks and the bracket: the whole text is one piece of a line.
    const blanks = { ...title, id: 'el_agent_blanks', name: 'Blanks', text: `a${' '.repeat(TEXT_LENGTH - 2)})`, transform: { ...title.transform, x: 0, width: 100_000 } }
    /** Adds the text, then renames the project; ms until the rename comes back. */
    const addThenEdit = async (element: object, name: string) => {
      const sent = Date.now()
      agent.send({ type: 'execute_command', command: { type: 'element.add', sceneId: first.id, element } })
      agent.send({ type: 'execute_command', command: { type: 'document.rename', name } })
      await agent.expectMessage((m) => m.type === 'document_changed' && m.document.name === name, 'the next edit')
      return Date.now() - sent
    }
    // A short text first, for the time an add and an edit take on this machine now.
    const short = await addThenEdit({ ...title, id: 'el_agent_short', name: 'Short', text: 'a )' }, 'After the short text')
    const answered = await addThenEdit(blanks, 'After the blanks')
    await waitUntil(async () => ((await app.execute<number>('return document.querySelectorAll("[data-element-id=el_agent_blanks] .element-text-line").length')) > 0 ? true : undefined), 'the text on the stage')
    console.log(`the 100,000-character text of blanks added and the next edit answered after ${answered} ms (a short text: ${short} ms)`)
    expect(await app.text('[data-testid=project-name]')).toBe('After the blanks')
  })

  it('refuses what a project file could not hold, keeps every state openable, and reports a later edit', async () => {
    const app = await launchWithProject()
    const agent = await connect()
    const opened = await openedDocument(agent)
    const [first] = opened.scenes
    const rejected = (reason: string) => app.waitForText('[data-testid=status-line]', `MCP command rejected: ${reason}`, 60_000)
    const send = (command: unknown) => agent.send({ type: 'execute_command', command })

    // Audio tracks up to the cap are taken; the one past it is refused.
    const track = (i: number) => ({ id: `audio_agent_${i}`, name: `T${i}`, assetId: 'asset_0000abcd', startTimeMs: 0, trimStartMs: 0, trimEndMs: 0, volume: 1, muted: false, fadeInMs: 0, fadeOutMs: 0 })
    const room = MAX_AUDIO_TRACKS - opened.globalTimeline.audioTracks.length
    for (let i = 0; i <= room; i += 1) send({ type: 'audioTrack.add', audioTrack: track(i) })
    await rejected(`Invalid command audioTrack.add: document.globalTimeline.audioTracks: expected a list of at most ${MAX_AUDIO_TRACKS} entries`)
    // The mirror follows the page's pushes a moment later.
    await waitUntil(async () => ((await agent.document()).globalTimeline.audioTracks.length === MAX_AUDIO_TRACKS ? true : undefined), 'a full list of tracks in the mirror')

    // Groups dropped one into the next, as layer drags do, stop at the nesting a file opens.
    const empty = (i: number) => ({ ...first.elements[0], id: `el_agent_group_${i}`, name: `G${i}`, type: 'group', children: [], animations: [], effects: [] })
    send({ type: 'elements.add', sceneId: first.id, elements: Array.from({ length: 110 }, (_, i) => empty(i)) })
    await app.waitForText('[data-testid=status-line]', 'MCP: elements.add')
    // The model says which move is the first that would nest too deep; the app must refuse exactly that one.
    const withGroups = await waitUntil(async () => {
      const document = await agent.document()
      return document.scenes[0].elements.some((e: any) => e.id === 'el_agent_group_109') ? (document as VideoDocument) : undefined
    }, 'the groups in the mirror')
    let modelled = { document: withGroups, selection: { sceneId: first.id, elementIds: [] } }
    const moves: EditorCommand[] = []
    for (let i = 0; i < 109; i += 1) {
      const move: EditorCommand = { type: 'element.reorder', sceneId: first.id, elementId: `el_agent_group_${i}`, toIndex: 0, toParentId: `el_agent_group_${i + 1}` }
      moves.push(move)
      try {
        modelled = { ...modelled, document: executeCommand(modelled, move).document }
      } catch {
        break
      }
    }
    expect(moves.length).toBeLessThan(109)
    for (const move of moves) send(move)
    await waitUntil(async () => {
      const status = await app.text('[data-testid=status-line]')
      return status?.startsWith('MCP command rejected: Invalid command element.reorder: document.scenes[0].elements[') ? status : undefined
    }, 'the refused move')
    const expectedIds = JSON.stringify(modelled.document.scenes[0].elements.map((e) => e.id))
    await waitUntil(async () => (JSON.stringify((await agent.document()).scenes[0].elements.map((e: any) => e.id)) === expectedIds ? true : undefined), 'the nesting the model allows in the mirror')

    // Two animations with one id in one element, and colours no CSS reads.
    const title = titleOf(opened)
    const fade = createPresetAnimation('fade')
    send({ type: 'element.replace', sceneId: first.id, element: { ...title, animations: [fade, { ...fade }] } })
    await rejected("Invalid command element.replace: element.animations[1].id: expected an id unique among the element's animations")
    const block = first.elements.find((e: any) => e.id === 'el_fixture_block')
    for (const fill of ['bogus', 'rgb(,,,)', 'hsl(nonsense)']) {
      send({ type: 'element.replace', sceneId: first.id, element: { ...block, fill } })
      await rejected('Invalid command element.replace: element.fill: expected a colour such as "#1D4ED8"')
    }

    // A later edit still reaches the agent, and what the editor holds opens again as a project file.
    const sent = Date.now()
    send({ type: 'document.rename', name: 'Still openable' })
    const changed = await agent.expectMessage((m) => m.type === 'document_changed' && m.document.name === 'Still openable', 'the later edit')
    console.log(`later edit reached the agent after ${Date.now() - sent} ms`)
    const file = parseProjectFile(JSON.stringify({ version: 0, document: changed.document, eventLog: [], savedAt: new Date().toISOString() }))
    expect(file.document.globalTimeline.audioTracks).toHaveLength(MAX_AUDIO_TRACKS)
    expect(file.document.scenes[0].elements.find((e) => e.id === 'el_fixture_title')).toEqual(title)
  })

  it('applies a command sent in the first moments after start', async () => {
    const profile = await newProfile()
    // Sent while the page is still loading, before it has listened for commands.
    let early: Promise<Agent> | undefined
    const app = await apps.launch(profile, {
      onPageProcess: () => {
        early = connect(10).then((agent) => {
          agent.send({ type: 'execute_command', command: { type: 'document.rename', name: 'Named before the page listened' } })
          return agent
        })
      },
    })
    const agent = await early!
    await agent.expectMessage((m) => m.type === 'command_result' && m.success === true, 'the command result')
    await waitUntil(async () => ((await agent.document()).name === 'Named before the page listened' ? true : undefined), 'the early command in the mirror')
    await app.waitForText('[data-testid=project-name]', 'Named before the page listened')
  })

  it('holds commands across a reload of the page and applies them in arrival order', async () => {
    const profile = await newProfile()
    const app = await apps.launch(profile)
    await app.waitForShell()
    const agent = await connect()
    const scene = (await waitUntil(async () => {
      const document = await agent.document()
      return document.globalTimeline ? document : undefined
    }, "the page's document in the mirror")).scenes[0]
    // Sent once the new page has replaced the old one, before it listens.
    await app.execute('window.__beforeReload = true; setTimeout(() => location.reload(), 0); return null')
    await waitUntil(() => app.execute<boolean>('return window.__beforeReload === undefined').then((gone) => gone || undefined, () => undefined), 'the reload')
    const element = { ...scene.elements[0], id: 'el_from_agent', name: 'From the agent' }
    const commands = [
      { type: 'scene.add', scene: { ...scene, id: 'scene_from_agent', name: 'From the agent', elements: [] } },
      { type: 'element.add', sceneId: 'scene_from_agent', element },
      { type: 'document.rename', name: 'Edited across a reload' },
    ]
    for (const command of commands) agent.send({ type: 'execute_command', command })
    for (let i = 0; i < commands.length; i += 1) await agent.expectMessage((m) => m.type === 'command_result' && m.success === true, 'a command result')
    const edited = await waitUntil(async () => {
      const document = await agent.document()
      return document.name === 'Edited across a reload' ? document : undefined
    }, 'the commands applied after the reload')
    const added = edited.scenes.find((s: any) => s.id === 'scene_from_agent')
    expect(added.elements.map((e: any) => e.id)).toEqual(['el_from_agent'])
    await app.waitForShell()
    expect(await app.text('[data-testid=project-name]')).toBe('Edited across a reload')
  })
})
