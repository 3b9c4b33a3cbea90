// Small documents for the model's tests: elements with readable ids.
import { createDefaultDocument, createEllipseElement, createGroupElement, createScene } from '../factories'
import type { Element, EditorState, GroupElement, Scene, VideoDocument } from '../types'

export function box(id: string, x = 0, y = 0): Element {
  const element = createEllipseElement(id)
  return { ...element, id, transform: { ...element.transform, x, y } }
}

export function group(id: string, x: number, y: number, children: Element[]): GroupElement {
  const element = createGroupElement(id, children)
  return { ...element, id, transform: { ...element.transform, x, y } }
}

export function scene(id: string, elements: Element[]): Scene {
  return { ...createScene(id), id, elements }
}

/** A document whose scenes are given; updatedAt is a fixed old moment so refreshes show. */
export function documentWith(scenes: Scene[]): VideoDocument {
  return { ...createDefaultDocument('Test'), scenes, updatedAt: '2000-01-01T00:00:00.000Z' }
}

export function stateOf(document: VideoDocument): EditorState {
  return { document, selection: { sceneId: document.scenes[0]?.id ?? null, elementIds: [] }, history: [], future: [], eventLog: [] }
}

/** The ids of a scene's top-level elements, with a group's children in brackets. */
export function layout(elements: readonly Element[]): string[] {
  return elements.map((e) => (e.type === 'group' ? `${e.id}[${layout(e.children).join(',')}]` : e.id))
}
