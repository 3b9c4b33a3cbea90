// executeCommand: the one way the document changes. Pure and copy-on-write:
// only the records along the changed path are rebuilt, every untouched scene,
// element and list is shared with the input. Every command also yields its
// inverse, which the editor store keeps for undo.
//
// Commands arrive from the editor's own panels and, unchecked, from an agent
// over the bridge, so every payload is checked before anything is built.

import type {
  Asset,
  AudioTrack,
  CommandResult,
  EditorCommand,
  EditorState,
  Element,
  GroupElement,
  InsertIndex,
  Scene,
  Selection,
  VideoDocument,
} from './types'
import {
  assetProblem,
  audioTrackProblem,
  documentChangeProblem,
  elementProblem,
  nameProblem,
  repeatedElementId,
  sceneProblem,
  selectionProblem,
} from './validation'

// ---------------------------------------------------------------------------
// Tree helpers

export function findScene(document: VideoDocument, sceneId: string): { scene: Scene; index: number } {
  const index = document.scenes.findIndex((scene) => scene.id === sceneId)
  if (index === -1) throw new Error(`Scene not found: ${sceneId}`)
  return { scene: document.scenes[index], index }
}

export function findTopLevelElement(scene: Scene, elementId: string): { element: Element; index: number } {
  const index = scene.elements.findIndex((element) => element.id === elementId)
  if (index === -1) throw new Error(`Element not found: ${elementId}`)
  return { element: scene.elements[index], index }
}

/** The first element with that id, depth-first through groups (frames are not entered). */
export function findElementPath(elements: readonly Element[], elementId: string): Element | null {
  for (const element of elements) {
    if (element.id === elementId) return element
    if (element.type === 'group') {
      const found = findElementPath(element.children, elementId)
      if (found) return found
    }
  }
  return null
}

/**
 * `findElementPath` of each id, in one walk of the tree when there are more
 * than a few ids: a selection may name every element of a large scene, and a
 * search per id would be quadratic.
 */
export function findElementsByIds(elements: readonly Element[], elementIds: readonly string[]): Array<Element | null> {
  if (elementIds.length <= 4) return elementIds.map((id) => findElementPath(elements, id))
  const byId = new Map<string, Element>()
  const visit = (list: readonly Element[]) => {
    for (const element of list) {
      // The first match in depth-first order, as findElementPath takes.
      if (!byId.has(element.id)) byId.set(element.id, element)
      if (element.type === 'group') visit(element.children)
    }
  }
  visit(elements)
  return elementIds.map((id) => byId.get(id) ?? null)
}

/** True when the id is in the list or, at any depth, among a group's children. */
export function containsElement(elements: readonly Element[], elementId: string): boolean {
  return findElementPath(elements, elementId) !== null
}

/**
 * Replaces every element with that id, at the top level or inside groups.
 * Lists and groups with nothing replaced below them are returned as they were.
 */
export function replaceElementDeep(elements: Element[], elementId: string, next: Element): Element[] {
  let changed = false
  const result = elements.map((element) => {
    if (element.id === elementId) {
      changed = true
      return next
    }
    if (element.type === 'group') {
      const children = replaceElementDeep(element.children, elementId, next)
      if (children !== element.children) {
        changed = true
        return { ...element, children }
      }
    }
    return element
  })
  return changed ? result : elements
}

/** Collects the ids of the elements and of everything inside them (groups and frames). */
function collectElementIds(elements: readonly Element[], into: Set<string>): Set<string> {
  for (const element of elements) {
    into.add(element.id)
    if (element.type === 'group' || element.type === 'frame') collectElementIds(element.children, into)
  }
  return into
}

function containsElementDeep(elements: readonly Element[], elementId: string): boolean {
  return collectElementIds(elements, new Set()).has(elementId)
}

/**
 * Refuses elements whose id, or the id of anything inside them, is already in
 * the scene at any depth or repeats within what is added: an element id names
 * one element, and removal and undo go by that id.
 */
function refuseTakenElementIds(scene: Pick<Scene, 'elements'>, added: readonly Element[]): void {
  const taken = collectElementIds(scene.elements, new Set())
  const check = (elements: readonly Element[]) => {
    for (const element of elements) {
      if (taken.has(element.id)) throw new Error(`Element already exists: ${element.id}`)
      taken.add(element.id)
      if (element.type === 'group' || element.type === 'frame') check(element.children)
    }
  }
  check(added)
}

/**
 * Refuses an element list that would name one id twice, at any depth: what a
 * replacement, an ungrouping or a new scene brings in may not reuse an id that
 * stays in the scene.
 */
function refuseRepeatedElementIds(elements: readonly Element[]): void {
  const repeated = repeatedElementId(elements)
  if (repeated !== null) throw new Error(`Element already exists: ${repeated}`)
}

export interface ElementsBounds {
  x: number
  y: number
  width: number
  height: number
}

/** The smallest box holding the elements' boxes, rotation disregarded. */
export function getElementsBounds(elements: readonly Element[]): ElementsBounds {
  if (elements.length === 0) return { x: 0, y: 0, width: 100, height: 100 }
  let minX = Infinity
  let minY = Infinity
  let maxX = -Infinity
  let maxY = -Infinity
  for (const { transform } of elements) {
    minX = Math.min(minX, transform.x)
    minY = Math.min(minY, transform.y)
    maxX = Math.max(maxX, transform.x + transform.width)
    maxY = Math.max(maxY, transform.y + transform.height)
  }
  return { x: minX, y: minY, width: maxX - minX, height: maxY - minY }
}

/** The selection restricted to a scene that exists and to elements found in it. */
export function normalizeSelection(document: VideoDocument, selection: Selection): Selection {
  const wanted = typeof selection.sceneId === 'string' && selection.sceneId !== '' ? selection.sceneId : null
  const scene = (wanted !== null ? document.scenes.find((s) => s.id === wanted) : undefined) ?? document.scenes[0]
  if (!scene) return { sceneId: null, elementIds: [] }
  const ids = Array.isArray(selection.elementIds) ? selection.elementIds : []
  const found = findElementsByIds(scene.elements, ids)
  return { sceneId: scene.id, elementIds: ids.filter((_, i) => found[i] !== null) }
}

export function getDefaultSelection(document: VideoDocument): Selection {
  const scene = document.scenes[0]
  if (!scene) return { sceneId: null, elementIds: [] }
  const first = scene.elements[0]
  return { sceneId: scene.id, elementIds: first && first.id ? [first.id] : [] }
}

export function touchDocument(document: VideoDocument): VideoDocument {
  return { ...document, updatedAt: new Date().toISOString() }
}

export function replaceSceneAt(document: VideoDocument, scene: Scene, index: number): VideoDocument {
  const scenes = document.scenes.slice()
  scenes[index] = scene
  return touchDocument({ ...document, scenes })
}

/** Where an insertion position lands in a list of the given length. */
export function resolveInsertIndex(length: number, index: InsertIndex | undefined): number {
  if (index === undefined || index === null) return length
  const whole = Math.trunc(index)
  if (whole < 0) return Math.max(0, length + whole)
  return Math.min(whole, length)
}

function insertAt<T>(list: readonly T[], index: InsertIndex | undefined, item: T): T[] {
  const at = resolveInsertIndex(list.length, index)
  return [...list.slice(0, at), item, ...list.slice(at)]
}

function removeAt<T>(list: readonly T[], index: number): T[] {
  return [...list.slice(0, index), ...list.slice(index + 1)]
}

export interface ReorderResult {
  elements: Element[]
  fromIndex: number
  fromParentId: string | null
}

/**
 * Moves an element within or between a scene's top level and its top-level
 * groups (one level deep). Returns null when there is nothing to do.
 */
export function reorderElement(
  elements: Element[],
  elementId: string,
  toIndex: number,
  toParentId?: string | null,
): ReorderResult | null {
  const targetParentId = toParentId ?? null

  // 1. Find the element and its parent.
  let fromIndex = elements.findIndex((element) => element.id === elementId)
  let fromGroup: GroupElement | null = null
  let fromGroupIndex = -1
  if (fromIndex === -1) {
    for (let i = 0; i < elements.length; i += 1) {
      const candidate = elements[i]
      if (candidate.type !== 'group') continue
      const childIndex = candidate.children.findIndex((child) => child.id === elementId)
      if (childIndex !== -1) {
        fromGroup = candidate
        fromGroupIndex = i
        fromIndex = childIndex
        break
      }
    }
  }
  if (fromIndex === -1) return null
  const fromParentId = fromGroup ? fromGroup.id : null
  if (fromIndex === toIndex && fromParentId === targetParentId) return null

  // 2. Take it out of its old list.
  let moved: Element
  let top: Element[]
  if (fromGroup) {
    moved = fromGroup.children[fromIndex]
    top = elements.slice()
    top[fromGroupIndex] = { ...fromGroup, children: removeAt(fromGroup.children, fromIndex) }
  } else {
    moved = elements[fromIndex]
    top = removeAt(elements, fromIndex)
  }

  // 3. The target parent must be a top-level group still standing after the removal.
  let targetIndex = -1
  let target: GroupElement | null = null
  if (targetParentId !== null) {
    targetIndex = top.findIndex((element) => element.id === targetParentId && element.type === 'group')
    if (targetIndex === -1) return null
    target = top[targetIndex] as GroupElement
  }

  // 4. Keep its place on the canvas when the parent changes.
  if (fromParentId !== targetParentId) {
    const dx = (fromGroup?.transform.x ?? 0) - (target?.transform.x ?? 0)
    const dy = (fromGroup?.transform.y ?? 0) - (target?.transform.y ?? 0)
    moved = { ...moved, transform: { ...moved.transform, x: moved.transform.x + dx, y: moved.transform.y + dy } }
  }

  // 5. Insert it into the target list.
  if (target) {
    top[targetIndex] = { ...target, children: insertAt(target.children, toIndex, moved) }
  } else {
    top = insertAt(top, toIndex, moved)
  }
  return { elements: top, fromIndex, fromParentId }
}

// ---------------------------------------------------------------------------
// Payload checks

class PayloadCheck {
  private readonly command: Record<string, unknown>
  private readonly type: string

  constructor(command: Record<string, unknown>) {
    this.command = command
    this.type = String(command.type)
  }

  private fail(reason: string): never {
    throw new Error(`Invalid command ${this.type}: ${reason}`)
  }

  text(key: string): string {
    const value = this.command[key]
    if (typeof value !== 'string') this.fail(`${key} is not a text`)
    return value
  }

  number(key: string): number {
    const value = this.command[key]
    if (typeof value !== 'number' || Number.isNaN(value)) this.fail(`${key} is not a number`)
    return value
  }

  optionalIndex(key: string): InsertIndex | undefined {
    const value = this.command[key]
    if (value === undefined || value === null) return value
    if (typeof value !== 'number' || Number.isNaN(value)) this.fail(`${key} is not a position`)
    return value
  }

  optionalParent(key: string): string | null {
    const value = this.command[key]
    if (value === undefined || value === null) return null
    if (typeof value !== 'string') this.fail(`${key} is not a text or null`)
    return value
  }

  texts(key: string): string[] {
    const value = this.command[key]
    if (!Array.isArray(value) || !value.every((id) => typeof id === 'string')) this.fail(`${key} is not a list of texts`)
    return value as string[]
  }

  indices(key: string): Array<InsertIndex | undefined> | undefined {
    const value = this.command[key]
    if (value === undefined || value === null) return undefined
    if (!Array.isArray(value)) this.fail(`${key} is not a list`)
    for (const entry of value) {
      if (entry !== null && entry !== undefined && (typeof entry !== 'number' || Number.isNaN(entry))) this.fail(`${key} holds a non-position`)
    }
    return value as Array<InsertIndex | undefined>
  }

  record<T>(key: string, problemOf: (value: unknown, path: string) => string | null): T {
    const problem = problemOf(this.command[key], key)
    if (problem) this.fail(problem)
    return this.command[key] as T
  }

  elements(key: string): Element[] {
    const value = this.command[key]
    if (!Array.isArray(value)) this.fail(`${key} is not a list`)
    for (let i = 0; i < value.length; i += 1) {
      const problem = elementProblem(value[i], `${key}[${i}]`)
      if (problem) this.fail(problem)
    }
    return value as Element[]
  }
}

// ---------------------------------------------------------------------------
// executeCommand

type CommandInput = Pick<EditorState, 'document' | 'selection'>

function unchanged(state: CommandInput): CommandResult {
  return { document: state.document, selection: state.selection, inverse: { type: 'selection.set', selection: state.selection } }
}

/** Builds the scene with new top-level elements and installs it, touched. */
function withSceneElements(document: VideoDocument, scene: Scene, index: number, elements: Element[]): VideoDocument {
  return replaceSceneAt(document, { ...scene, elements }, index)
}

/**
 * Applies the command, and refuses it when the document it leaves could not be
 * saved and opened again: nesting counted from the document, list lengths,
 * ids unique at every level. Each payload is checked as a record of its own
 * first; this looks at what the command rebuilt, where it now stands, so the
 * store (edits, the agent's commands, undo and redo alike) only ever holds a
 * document that passes the project file's check.
 */
export function executeCommand(state: CommandInput, command: EditorCommand): CommandResult {
  const result = applyCommand(state, command)
  // A replaced document was checked the same way before it was installed.
  if (command.type !== 'document.replace') refuseChange(command.type, state.document, result.document)
  return result
}

function refuseChange(type: string, previous: VideoDocument, next: VideoDocument): void {
  const problem = documentChangeProblem(previous, next)
  if (!problem) return
  // A field is named from the document ("document.scenes[0]..."); a repeated
  // id is said as the commands' own checks say it ("Element already exists: ").
  throw new Error(problem.startsWith('document') ? `Invalid command ${type}: ${problem}` : problem)
}

function applyCommand(state: CommandInput, command: EditorCommand): CommandResult {
  if (typeof command !== 'object' || command === null) throw new Error(`Unhandled command: ${String(command)}`)
  const payload = new PayloadCheck(command as unknown as Record<string, unknown>)
  const { document, selection } = state

  switch (command.type) {
    case 'document.replace': {
      // Only what the new document does not share with the open one is
      // checked: adding a marker to a large project costs the marker list.
      const next = (command as { document?: unknown }).document as VideoDocument
      refuseChange(command.type, document, next)
      return {
        document: next,
        selection: normalizeSelection(next, selection),
        inverse: { type: 'document.replace', document },
      }
    }

    case 'document.rename': {
      const name = payload.record<string>('name', nameProblem)
      return {
        document: touchDocument({ ...document, name }),
        selection,
        inverse: { type: 'document.rename', name: document.name },
      }
    }

    case 'scene.add': {
      const scene = payload.record<Scene>('scene', sceneProblem)
      if (document.scenes.some((s) => s.id === scene.id)) throw new Error(`Scene already exists: ${scene.id}`)
      refuseRepeatedElementIds(scene.elements)
      const next = touchDocument({ ...document, scenes: insertAt(document.scenes, payload.optionalIndex('index'), scene) })
      const first = scene.elements[0]
      return {
        document: next,
        selection: normalizeSelection(next, { sceneId: scene.id, elementIds: first && first.id ? [first.id] : [] }),
        inverse: { type: 'scene.remove', sceneId: scene.id },
      }
    }

    case 'scene.remove': {
      const { scene, index } = findScene(document, payload.text('sceneId'))
      const next = touchDocument({ ...document, scenes: removeAt(document.scenes, index) })
      return {
        document: next,
        selection: normalizeSelection(next, selection),
        inverse: { type: 'scene.add', scene, index },
      }
    }

    case 'scene.replace': {
      // A missing scene is reported as such, before the rest of the record is checked.
      const givenId = (command as { scene?: { id?: unknown } | null }).scene?.id
      if (typeof givenId === 'string') findScene(document, givenId)
      const scene = payload.record<Scene>('scene', sceneProblem)
      const found = findScene(document, scene.id)
      refuseRepeatedElementIds(scene.elements)
      const next = replaceSceneAt(document, scene, found.index)
      return {
        document: next,
        selection: normalizeSelection(next, selection),
        inverse: { type: 'scene.replace', scene: found.scene },
      }
    }

    case 'asset.add': {
      const asset = payload.record<Asset>('asset', assetProblem)
      if (document.assets.some((a) => a.id === asset.id)) throw new Error(`Asset already exists: ${asset.id}`)
      return {
        document: touchDocument({ ...document, assets: insertAt(document.assets, payload.optionalIndex('index'), asset) }),
        selection,
        inverse: { type: 'asset.remove', assetId: asset.id },
      }
    }

    case 'asset.remove': {
      const assetId = payload.text('assetId')
      const index = document.assets.findIndex((asset) => asset.id === assetId)
      if (index === -1) throw new Error(`Asset not found: ${assetId}`)
      return {
        document: touchDocument({ ...document, assets: removeAt(document.assets, index) }),
        selection,
        inverse: { type: 'asset.add', asset: document.assets[index], index },
      }
    }

    case 'element.add': {
      const sceneId = payload.text('sceneId')
      const { scene, index } = findScene(document, sceneId)
      const element = payload.record<Element>('element', elementProblem)
      refuseTakenElementIds(scene, [element])
      const next = withSceneElements(document, scene, index, insertAt(scene.elements, payload.optionalIndex('index'), element))
      return {
        document: next,
        selection: normalizeSelection(next, { sceneId, elementIds: [element.id] }),
        inverse: { type: 'element.remove', sceneId, elementId: element.id },
      }
    }

    case 'element.remove': {
      const sceneId = payload.text('sceneId')
      const { scene, index } = findScene(document, sceneId)
      const found = findTopLevelElement(scene, payload.text('elementId'))
      const next = withSceneElements(document, scene, index, removeAt(scene.elements, found.index))
      return {
        document: next,
        selection: normalizeSelection(next, selection),
        inverse: { type: 'element.add', sceneId, element: found.element, index: found.index },
      }
    }

    case 'element.replace': {
      const sceneId = payload.text('sceneId')
      const { scene, index } = findScene(document, sceneId)
      const givenId = (command as { element?: { id?: unknown } | null }).element?.id
      const previous = typeof givenId === 'string' ? (scene.elements.find((e) => e.id === givenId) ?? findElementPath(scene.elements, givenId)) : null
      // What the element kept of the one it replaces was checked where that one stands, deeper than a payload.
      const element = payload.record<Element>('element', (value, path) => elementProblem(value, path, previous ?? undefined))
      if (!previous) throw new Error(`Element not found: ${element.id}`)
      // The new element's ids are checked against the scene with what the command leaves.
      const next = withSceneElements(document, scene, index, replaceElementDeep(scene.elements, element.id, element))
      return {
        document: next,
        selection: normalizeSelection(next, selection),
        inverse: { type: 'element.replace', sceneId, element: previous },
      }
    }

    case 'element.group': {
      const sceneId = payload.text('sceneId')
      const { scene, index } = findScene(document, sceneId)
      const elementIds = payload.texts('elementIds')
      const group = payload.record<GroupElement>('group', elementProblem)
      if (group.type !== 'group') throw new Error(`Invalid command element.group: group is not of type group`)
      if (containsElementDeep(scene.elements, group.id)) throw new Error(`Element already exists: ${group.id}`)

      const taken = new Set<number>()
      const grouped: Element[] = []
      // First position of each id, so that grouping many elements stays linear.
      const positions = new Map<string, number>()
      scene.elements.forEach((e, position) => {
        if (!positions.has(e.id)) positions.set(e.id, position)
      })
      // The group takes the place of the grouped element that stood furthest back.
      let insertIndex = Infinity
      for (const id of elementIds) {
        const position = positions.get(id)
        if (position === undefined || taken.has(position)) continue
        taken.add(position)
        grouped.push(scene.elements[position])
        insertIndex = Math.min(insertIndex, position)
      }
      if (grouped.length === 0) return unchanged(state)

      const remaining = scene.elements.filter((_, position) => !taken.has(position))
      remaining.splice(insertIndex, 0, group)
      refuseRepeatedElementIds(remaining)
      const next = withSceneElements(document, scene, index, remaining)
      return {
        document: next,
        selection: normalizeSelection(next, { sceneId, elementIds: [group.id] }),
        inverse: { type: 'element.ungroup', sceneId, groupId: group.id, elements: grouped, insertIndex },
      }
    }

    case 'element.ungroup': {
      const sceneId = payload.text('sceneId')
      const { scene, index } = findScene(document, sceneId)
      const groupId = payload.text('groupId')
      const elements = payload.elements('elements')
      payload.number('insertIndex')
      const position = scene.elements.findIndex((e) => e.id === groupId)
      if (position === -1) return unchanged(state)
      const group = scene.elements[position]
      if (group.type !== 'group') throw new Error(`Element is not a group: ${groupId}`)
      // Undo puts the group back under its id, which must then be free again.
      if (containsElementDeep(elements, groupId)) throw new Error(`Element already exists: ${groupId}`)
      // The elements always take the group's own place; insertIndex is only carried.
      const list = [...scene.elements.slice(0, position), ...elements, ...scene.elements.slice(position + 1)]
      refuseRepeatedElementIds(list)
      const next = withSceneElements(document, scene, index, list)
      const ids = elements.map((e) => e.id)
      return {
        document: next,
        selection: normalizeSelection(next, { sceneId, elementIds: ids }),
        // Grouping nothing would change nothing, so an ungrouping into no
        // elements is undone by putting the group itself back in its place.
        inverse:
          elements.length === 0
            ? { type: 'element.add', sceneId, element: group, index: position }
            : { type: 'element.group', sceneId, elementIds: ids, group },
      }
    }

    case 'selection.set': {
      const requested = payload.record<Selection>('selection', selectionProblem)
      return {
        document,
        selection: normalizeSelection(document, requested),
        inverse: { type: 'selection.set', selection },
      }
    }

    case 'element.reorder': {
      const sceneId = payload.text('sceneId')
      const { scene, index } = findScene(document, sceneId)
      const elementId = payload.text('elementId')
      const result = reorderElement(scene.elements, elementId, payload.number('toIndex'), payload.optionalParent('toParentId'))
      if (!result) return unchanged(state)
      return {
        document: withSceneElements(document, scene, index, result.elements),
        selection,
        inverse: { type: 'element.reorder', sceneId, elementId, toIndex: result.fromIndex, toParentId: result.fromParentId },
      }
    }

    case 'elements.add': {
      const sceneId = payload.text('sceneId')
      const { scene, index } = findScene(document, sceneId)
      const elements = payload.elements('elements')
      const indices = payload.indices('indices')
      refuseTakenElementIds(scene, elements)
      let list = scene.elements
      elements.forEach((element, i) => {
        list = insertAt(list, indices?.[i], element)
      })
      const next = withSceneElements(document, scene, index, list === scene.elements ? list.slice() : list)
      const ids = elements.map((e) => e.id)
      return {
        document: next,
        selection: normalizeSelection(next, { sceneId, elementIds: ids }),
        inverse: { type: 'elements.remove', sceneId, elementIds: ids },
      }
    }

    case 'elements.remove': {
      const sceneId = payload.text('sceneId')
      const { scene, index } = findScene(document, sceneId)
      const listed = new Set(payload.texts('elementIds'))
      const kept: Element[] = []
      const removed: Element[] = []
      const positions: number[] = []
      scene.elements.forEach((element, position) => {
        if (listed.has(element.id)) {
          removed.push(element)
          positions.push(position)
        } else {
          kept.push(element)
        }
      })
      const next = withSceneElements(document, scene, index, kept)
      return {
        document: next,
        selection: normalizeSelection(next, selection),
        inverse: { type: 'elements.add', sceneId, elements: removed, indices: positions },
      }
    }

    case 'audioTrack.add': {
      const track = payload.record<AudioTrack>('audioTrack', audioTrackProblem)
      if (document.globalTimeline.audioTracks.some((t) => t.id === track.id)) throw new Error(`Audio track already exists: ${track.id}`)
      const audioTracks = insertAt(document.globalTimeline.audioTracks, payload.optionalIndex('index'), track)
      return {
        document: touchDocument({ ...document, globalTimeline: { ...document.globalTimeline, audioTracks } }),
        selection,
        inverse: { type: 'audioTrack.remove', audioTrackId: track.id },
      }
    }

    case 'audioTrack.remove': {
      const trackId = payload.text('audioTrackId')
      const tracks = document.globalTimeline.audioTracks
      const position = tracks.findIndex((track) => track.id === trackId)
      if (position === -1) throw new Error(`Audio track not found: ${trackId}`)
      return {
        document: touchDocument({ ...document, globalTimeline: { ...document.globalTimeline, audioTracks: removeAt(tracks, position) } }),
        selection,
        inverse: { type: 'audioTrack.add', audioTrack: tracks[position], index: position },
      }
    }

    case 'audioTrack.update': {
      const track = payload.record<AudioTrack>('audioTrack', audioTrackProblem)
      const tracks = document.globalTimeline.audioTracks
      const position = tracks.findIndex((t) => t.id === track.id)
      if (position === -1) throw new Error(`Audio track not found: ${track.id}`)
      const audioTracks = tracks.slice()
      audioTracks[position] = track
      return {
        document: touchDocument({ ...document, globalTimeline: { ...document.globalTimeline, audioTracks } }),
        selection,
        inverse: { type: 'audioTrack.update', audioTrack: tracks[position] },
      }
    }

    default:
      throw new Error(`Unhandled command: ${String((command as { type?: unknown }).type)}`)
  }
}
