// Random editor commands for the model's property tests: a seeded source and
// a maker of sound commands of every type for a given document.
import {
  createAccentBlockElement,
  createArrowElement,
  createAudioTrack,
  createEllipseElement,
  createGroupElement,
  createHeadlineElement,
  createImageElement,
  createLineElement,
  createPolygonElement,
  createScene,
} from '../factories'
import type { EditorCommand, EditorCommandType, Element, VideoDocument } from '../types'

/** A small deterministic random source (mulberry32). */
export function seeded(seed: number) {
  let a = seed >>> 0
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
  const int = (n: number) => Math.floor(next() * n)
  const pick = <T>(list: readonly T[]): T => list[int(list.length)]
  const position = (length: number): number | null | undefined =>
    pick([undefined, null, int(length + 2), -1 - int(length + 1), int(length + 1) + 0.5])
  return { next, int, pick, position }
}

export type Random = ReturnType<typeof seeded>

export function newElement(random: Random): Element {
  const makers = [
    () => createHeadlineElement(`Text ${random.int(100)}`),
    () => createAccentBlockElement(),
    () => createEllipseElement(),
    () => createPolygonElement('Star', 3 + random.int(5)),
    () => createLineElement(),
    () => createArrowElement(),
    () => createImageElement('asset_0000abcd'),
  ]
  return random.pick(makers)()
}

export function moved(element: Element, dx: number, dy: number): Element {
  return { ...element, transform: { ...element.transform, x: element.transform.x + dx, y: element.transform.y + dy } }
}

/** Every element of a scene's top level and inside groups. */
export function allElements(list: readonly Element[]): Element[] {
  return list.flatMap((e) => (e.type === 'group' ? [e, ...allElements(e.children)] : [e]))
}

/** A valid command of the given type for the document, or null when none can be made. */
export function makeCommand(type: EditorCommandType, doc: VideoDocument, random: Random): EditorCommand | null {
  const scene = doc.scenes.length ? random.pick(doc.scenes) : null
  const top = scene?.elements ?? []
  const tracks = doc.globalTimeline.audioTracks
  switch (type) {
    case 'document.replace':
      return { type, document: { ...doc, name: `Replaced ${random.int(1000)}` } }
    case 'document.rename':
      return { type, name: `Name ${random.int(1000)} ✓` }
    case 'scene.add':
      return { type, scene: createScene(`Scene ${random.int(100)}`), index: random.position(doc.scenes.length) }
    case 'scene.remove':
      return scene && doc.scenes.length > 1 ? { type, sceneId: scene.id } : null
    case 'scene.replace':
      return scene ? { type, scene: { ...scene, durationMs: 1000 + random.int(9000), name: `${scene.name}'` } } : null
    case 'asset.add': {
      const hash = random.int(0xffffffff).toString(16).padStart(8, '0')
      const asset = { id: `asset_${hash}`, name: 'a.png', kind: 'image' as const, source: `asset://${hash}`, hash, mimeType: 'image/png', size: 10 }
      return doc.assets.some((a) => a.id === asset.id) ? null : { type, asset, index: random.position(doc.assets.length) }
    }
    case 'asset.remove':
      return doc.assets.length ? { type, assetId: random.pick(doc.assets).id } : null
    case 'element.add':
      return scene ? { type, sceneId: scene.id, element: newElement(random), index: random.position(top.length) } : null
    case 'element.remove':
      return scene && top.length ? { type, sceneId: scene.id, elementId: random.pick(top).id } : null
    case 'element.replace': {
      const all = allElements(top)
      return scene && all.length ? { type, sceneId: scene.id, element: moved(random.pick(all), random.int(20) - 10, random.int(20) - 10) } : null
    }
    case 'element.group': {
      if (!scene || top.length === 0) return null
      // Undoing a grouping puts the elements back side by side in listed order,
      // so only a run of neighbours listed front to back round-trips exactly.
      const from = random.int(top.length + 1)
      const children = top.slice(from, from + 1 + random.int(3))
      const ids = children.map((e) => e.id)
      if (random.next() < 0.3) ids.push(random.pick(['el_missing', ids[ids.length - 1] ?? 'el_missing']))
      const group = { ...createGroupElement('Group'), transform: { x: 50, y: 40, width: 400, height: 300, rotation: 0 } }
      return { type, sceneId: scene.id, elementIds: ids, group: { ...group, children: children.map((c) => moved(c, -50, -40)) } }
    }
    case 'element.ungroup': {
      const groups = top.filter((e) => e.type === 'group')
      if (!scene || groups.length === 0) return null
      const group = random.pick(groups)
      return { type, sceneId: scene.id, groupId: group.id, elements: group.children.map((c) => moved(c, group.transform.x, group.transform.y)), insertIndex: random.int(5) }
    }
    case 'selection.set': {
      const target = random.next() < 0.1 ? 'scene_missing' : (scene?.id ?? null)
      const ids = allElements(top).filter(() => random.next() < 0.3).map((e) => e.id)
      return { type, selection: { sceneId: target, elementIds: ids } }
    }
    case 'element.reorder': {
      if (!scene) return null
      const candidates = top.flatMap((e) => (e.type === 'group' ? [e, ...e.children] : [e]))
      if (candidates.length === 0) return null
      const groups = top.filter((e) => e.type === 'group').map((g) => g.id)
      const parent = random.pick<string | null>([null, null, ...groups, 'el_missing'])
      return { type, sceneId: scene.id, elementId: random.pick(candidates).id, toIndex: random.int(top.length + 1), toParentId: parent }
    }
    case 'elements.add': {
      if (!scene) return null
      const elements = Array.from({ length: random.int(3) + 1 }, () => newElement(random))
      return { type, sceneId: scene.id, elements, indices: elements.map(() => random.position(top.length) ?? null) }
    }
    case 'elements.remove':
      return scene ? { type, sceneId: scene.id, elementIds: top.filter(() => random.next() < 0.4).map((e) => e.id).concat('el_missing') } : null
    case 'audioTrack.add':
      return { type, audioTrack: createAudioTrack('asset_0000abcd', 'Track', random.int(5000)), index: random.position(tracks.length) }
    case 'audioTrack.remove':
      return tracks.length ? { type, audioTrackId: random.pick(tracks).id } : null
    case 'audioTrack.update':
      return tracks.length ? { type, audioTrack: { ...random.pick(tracks), volume: random.next() } } : null
  }
}

