import { describe, expect, it } from 'vitest'
import {
  executeCommand,
  getDefaultSelection,
  getElementsBounds,
  normalizeSelection,
  reorderElement,
  replaceElementDeep,
  resolveInsertIndex,
} from './commands'
import { createAudioTrack } from './factories'
import type { Asset, EditorCommand, Element, VideoDocument } from './types'
import { box, documentWith, group, layout, scene, stateOf } from './testing/fixtures'

const OLD = '2000-01-01T00:00:00.000Z'

function abcd(): VideoDocument {
  return documentWith([scene('s1', [box('A'), box('B'), box('C'), box('D')]), scene('s2', [box('E')])])
}

/** Runs a command, then its inverse, and returns both results. */
function roundTrip(document: VideoDocument, command: EditorCommand) {
  const state = stateOf(document)
  const done = executeCommand(state, command)
  const undone = executeCommand({ document: done.document, selection: done.selection }, done.inverse)
  return { done, undone }
}

describe('insertion positions', () => {
  it.each([
    [undefined, 3],
    [null, 3],
    [0, 0],
    [2, 2],
    [7, 3],
    [-1, 2],
    [-3, 0],
    [-9, 0],
    [1.9, 1],
    [-1.5, 2],
  ])('position %s in a list of 3 lands at %i', (index, expected) => {
    expect(resolveInsertIndex(3, index)).toBe(expected)
  })
})

describe('element lists: insert, remove, group, ungroup, and their inverses', () => {
  it.each<[string, EditorCommand, string[], string[]]>([
    ['element.add at the end', { type: 'element.add', sceneId: 's1', element: box('X') }, ['A', 'B', 'C', 'D', 'X'], ['A', 'B', 'C', 'D']],
    ['element.add at 0', { type: 'element.add', sceneId: 's1', element: box('X'), index: 0 }, ['X', 'A', 'B', 'C', 'D'], ['A', 'B', 'C', 'D']],
    ['element.add at -1', { type: 'element.add', sceneId: 's1', element: box('X'), index: -1 }, ['A', 'B', 'C', 'X', 'D'], ['A', 'B', 'C', 'D']],
    ['element.remove', { type: 'element.remove', sceneId: 's1', elementId: 'C' }, ['A', 'B', 'D'], ['A', 'B', 'C', 'D']],
    ['element.group [D, B]', { type: 'element.group', sceneId: 's1', elementIds: ['D', 'B', 'B'], group: group('G', 0, 0, []) }, ['A', 'G[]', 'C'], ['A', 'D', 'B', 'C']],
    ['elements.remove [C, A]', { type: 'elements.remove', sceneId: 's1', elementIds: ['C', 'A', 'nope'] }, ['B', 'D'], ['A', 'B', 'C', 'D']],
    ['elements.add at [2, 3]', { type: 'elements.add', sceneId: 's1', elements: [box('X'), box('Y')], indices: [2, 3] }, ['A', 'B', 'X', 'Y', 'C', 'D'], ['A', 'B', 'C', 'D']],
    ['elements.add without indices', { type: 'elements.add', sceneId: 's1', elements: [box('X'), box('Y')] }, ['A', 'B', 'C', 'D', 'X', 'Y'], ['A', 'B', 'C', 'D']],
    ['elements.add with a gap in indices', { type: 'elements.add', sceneId: 's1', elements: [box('X'), box('Y')], indices: [0] }, ['X', 'A', 'B', 'C', 'D', 'Y'], ['A', 'B', 'C', 'D']],
  ])('%s', (_, command, after, afterUndo) => {
    const { done, undone } = roundTrip(abcd(), command)
    expect(layout(done.document.scenes[0].elements)).toEqual(after)
    expect(layout(undone.document.scenes[0].elements)).toEqual(afterUndo)
  })

  it('elements.add of [X, Y] at [2, 3] into [A, B, C] gives [A, B, X, Y, C]', () => {
    const doc = documentWith([scene('s1', [box('A'), box('B'), box('C')])])
    const { done } = roundTrip(doc, { type: 'elements.add', sceneId: 's1', elements: [box('X'), box('Y')], indices: [2, 3] })
    expect(layout(done.document.scenes[0].elements)).toEqual(['A', 'B', 'X', 'Y', 'C'])
    expect(done.selection).toEqual({ sceneId: 's1', elementIds: ['X', 'Y'] })
  })

  it('grouping selects the group and its inverse carries the taken elements and position', () => {
    const state = stateOf(abcd())
    const result = executeCommand(state, { type: 'element.group', sceneId: 's1', elementIds: ['D', 'B'], group: group('G', 0, 0, []) })
    expect(result.selection).toEqual({ sceneId: 's1', elementIds: ['G'] })
    expect(result.inverse).toMatchObject({ type: 'element.ungroup', sceneId: 's1', groupId: 'G', insertIndex: 1 })
    expect(layout((result.inverse as { elements: Element[] }).elements)).toEqual(['D', 'B'])
  })

  it('ungrouping puts the elements at the group’s place whatever insertIndex says', () => {
    const doc = documentWith([scene('s1', [box('A'), group('G', 10, 10, [box('g1')]), box('C')])])
    const { done, undone } = roundTrip(doc, { type: 'element.ungroup', sceneId: 's1', groupId: 'G', elements: [box('P'), box('Q')], insertIndex: 0 })
    expect(layout(done.document.scenes[0].elements)).toEqual(['A', 'P', 'Q', 'C'])
    expect(done.selection).toEqual({ sceneId: 's1', elementIds: ['P', 'Q'] })
    expect(layout(undone.document.scenes[0].elements)).toEqual(['A', 'G[g1]', 'C'])
  })

  it('undoes an ungrouping into no elements by putting the group back', () => {
    const doc = documentWith([scene('s1', [box('A'), group('G', 10, 10, []), box('C')])])
    const { done, undone } = roundTrip(doc, { type: 'element.ungroup', sceneId: 's1', groupId: 'G', elements: [], insertIndex: 1 })
    expect(layout(done.document.scenes[0].elements)).toEqual(['A', 'C'])
    expect(undone.document.scenes[0].elements).toEqual(doc.scenes[0].elements)
  })

  it.each<[string, EditorCommand]>([
    ['grouping nothing at the top level', { type: 'element.group', sceneId: 's1', elementIds: ['nope', 'g1'], group: group('G2', 0, 0, []) }],
    ['ungrouping a group that is not at the top level', { type: 'element.ungroup', sceneId: 's1', groupId: 'inner', elements: [], insertIndex: 0 }],
    ['moving an element to where it is', { type: 'element.reorder', sceneId: 's1', elementId: 'B', toIndex: 1 }],
    ['moving into a shape', { type: 'element.reorder', sceneId: 's1', elementId: 'B', toIndex: 0, toParentId: 'A' }],
    ['moving into a missing parent', { type: 'element.reorder', sceneId: 's1', elementId: 'B', toIndex: 0, toParentId: 'missing' }],
    ['moving a group into itself', { type: 'element.reorder', sceneId: 's1', elementId: 'G', toIndex: 0, toParentId: 'G' }],
    ['moving a missing element', { type: 'element.reorder', sceneId: 's1', elementId: 'missing', toIndex: 0 }],
  ])('%s changes nothing and its inverse only restores the selection', (_, command) => {
    const doc = documentWith([scene('s1', [box('A'), box('B'), group('G', 0, 0, [box('g1'), group('inner', 0, 0, [])])])])
    const state = { ...stateOf(doc), selection: { sceneId: 's1', elementIds: ['A'] } }
    const result = executeCommand(state, command)
    expect(result.document).toBe(doc)
    expect(result.selection).toBe(state.selection)
    expect(result.inverse).toEqual({ type: 'selection.set', selection: state.selection })
  })
})

describe('reorder between the top level and groups', () => {
  const doc = () =>
    documentWith([scene('s1', [box('A'), box('B', 5, 5), group('G', 100, 50, [box('c', 10, 10), box('d')]), group('H', 20, 30, [box('h')])])])

  it.each<[string, string, number, string | null | undefined, string[]]>([
    ['within the top level', 'A', 2, null, ['B', 'G[c,d]', 'A', 'H[h]']],
    ['top level past the end', 'B', 99, undefined, ['A', 'G[c,d]', 'H[h]', 'B']],
    ['within a group', 'c', 1, 'G', ['A', 'B', 'G[d,c]', 'H[h]']],
    ['out of a group', 'c', 0, null, ['c', 'A', 'B', 'G[d]', 'H[h]']],
    ['into a group', 'B', 1, 'G', ['A', 'G[c,B,d]', 'H[h]']],
    ['between groups', 'c', 0, 'H', ['A', 'B', 'G[d]', 'H[c,h]']],
    ['a group into another group', 'H', 0, 'G', ['A', 'B', 'G[H[h],c,d]']],
  ])('%s', (_, id, toIndex, toParentId, after) => {
    const original = doc()
    const { done, undone } = roundTrip(original, { type: 'element.reorder', sceneId: 's1', elementId: id, toIndex, toParentId })
    expect(layout(done.document.scenes[0].elements)).toEqual(after)
    expect(undone.document.scenes[0].elements).toEqual(original.scenes[0].elements)
  })

  it.each<[string, string, number, string | null, [number, number]]>([
    ['out of a group adds its corner', 'c', 0, null, [110, 60]],
    ['into a group subtracts its corner', 'B', 0, 'G', [-95, -45]],
    ['between groups adds the old and subtracts the new corner', 'c', 0, 'H', [90, 30]],
    ['within a group keeps the coordinates', 'c', 1, 'G', [10, 10]],
  ])('%s', (_, id, toIndex, toParentId, [x, y]) => {
    const result = reorderElement(doc().scenes[0].elements, id, toIndex, toParentId)
    const flat = result!.elements.flatMap((e) => (e.type === 'group' ? [e, ...e.children] : [e]))
    const moved = flat.find((e) => e.id === id)!
    expect([moved.transform.x, moved.transform.y]).toEqual([x, y])
    expect(moved.transform.width).toBe(120)
  })

  it('reports where the element came from', () => {
    expect(reorderElement(doc().scenes[0].elements, 'c', 0, null)).toMatchObject({ fromIndex: 0, fromParentId: 'G' })
    expect(reorderElement(doc().scenes[0].elements, 'B', 0)).toMatchObject({ fromIndex: 1, fromParentId: null })
  })

  it('does not reach below the first level of groups or into frames', () => {
    const nested = documentWith([scene('s1', [group('G', 0, 0, [group('inner', 0, 0, [box('deep')])])])])
    expect(reorderElement(nested.scenes[0].elements, 'deep', 0, null)).toBeNull()
  })
})

describe('scenes, assets, audio tracks, document and selection', () => {
  it('adds a scene where asked and selects it with its first element', () => {
    const added = scene('s3', [box('Z'), box('Y')])
    const first = executeCommand(stateOf(abcd()), { type: 'scene.add', scene: added, index: 0 })
    expect(first.document.scenes.map((s) => s.id)).toEqual(['s3', 's1', 's2'])
    expect(first.selection).toEqual({ sceneId: 's3', elementIds: ['Z'] })
    expect(first.inverse).toEqual({ type: 'scene.remove', sceneId: 's3' })
    const last = executeCommand(stateOf(abcd()), { type: 'scene.add', scene: scene('s4', []) })
    expect(last.document.scenes.map((s) => s.id)).toEqual(['s1', 's2', 's4'])
    expect(last.selection).toEqual({ sceneId: 's4', elementIds: [] })
  })

  it('removes the only scene and brings it back at position 0 on undo', () => {
    const doc = documentWith([scene('only', [box('A')])])
    const { done, undone } = roundTrip(doc, { type: 'scene.remove', sceneId: 'only' })
    expect(done.document.scenes).toEqual([])
    expect(done.selection).toEqual({ sceneId: null, elementIds: [] })
    expect(done.inverse).toEqual({ type: 'scene.add', scene: doc.scenes[0], index: 0 })
    expect(undone.document.scenes).toEqual(doc.scenes)
    expect(undone.selection).toEqual({ sceneId: 'only', elementIds: ['A'] })
  })

  it('replaces a scene and a nested element, and refuses an element inside a group for removal', () => {
    const doc = documentWith([scene('s1', [box('A'), group('G', 0, 0, [box('child')])])])
    const moved = { ...box('child', 7, 7), name: 'renamed' }
    const replaced = executeCommand(stateOf(doc), { type: 'element.replace', sceneId: 's1', element: moved })
    const g = replaced.document.scenes[0].elements[1]
    expect(g.type === 'group' && g.children[0]).toBe(moved)
    expect(replaced.inverse).toEqual({ type: 'element.replace', sceneId: 's1', element: (doc.scenes[0].elements[1] as { children: Element[] }).children[0] })
    expect(() => executeCommand(stateOf(doc), { type: 'element.remove', sceneId: 's1', elementId: 'child' })).toThrow('Element not found: child')

    const renamed = { ...doc.scenes[0], name: 'Renamed' }
    const sceneResult = executeCommand(stateOf(doc), { type: 'scene.replace', scene: renamed })
    expect(sceneResult.document.scenes[0]).toBe(renamed)
    expect(sceneResult.inverse).toEqual({ type: 'scene.replace', scene: doc.scenes[0] })
  })

  it('adds and removes assets and audio tracks, with inverses that put them back in place', () => {
    const asset: Asset = { id: 'asset_deadbeef', name: 'a.png', kind: 'image', source: 'asset://deadbeef', hash: 'deadbeef', mimeType: 'image/png', size: 3 }
    const other: Asset = { ...asset, id: 'asset_00000001', hash: '00000001', source: 'asset://00000001' }
    const withAssets = { ...abcd(), assets: [asset, other] }
    const { done, undone } = roundTrip(withAssets, { type: 'asset.remove', assetId: 'asset_deadbeef' })
    expect(done.document.assets).toEqual([other])
    expect(undone.document.assets).toEqual([asset, other])
    expect(executeCommand(stateOf(abcd()), { type: 'asset.add', asset }).inverse).toEqual({ type: 'asset.remove', assetId: asset.id })

    const track = createAudioTrack(asset.id, 'Music')
    const added = executeCommand(stateOf(abcd()), { type: 'audioTrack.add', audioTrack: track })
    expect(added.document.globalTimeline.audioTracks).toEqual([track])
    const louder = { ...track, volume: 0.5 }
    const updated = executeCommand(added, { type: 'audioTrack.update', audioTrack: louder })
    expect(updated.document.globalTimeline.audioTracks).toEqual([louder])
    expect(updated.inverse).toEqual({ type: 'audioTrack.update', audioTrack: track })
    const removed = executeCommand(updated, { type: 'audioTrack.remove', audioTrackId: track.id })
    expect(removed.document.globalTimeline.audioTracks).toEqual([])
    expect(removed.inverse).toEqual({ type: 'audioTrack.add', audioTrack: louder, index: 0 })
  })

  it.each<[string, Parameters<typeof normalizeSelection>[1], { sceneId: string | null; elementIds: string[] }]>([
    ['keeps what exists, in order', { sceneId: 's1', elementIds: ['C', 'A'] }, { sceneId: 's1', elementIds: ['C', 'A'] }],
    ['unknown scene falls back to the first and drops foreign ids', { sceneId: 'zz', elementIds: ['E', 'B', 'x'] }, { sceneId: 's1', elementIds: ['B'] }],
    ['empty scene id falls back to the first scene', { sceneId: '', elementIds: ['A'] }, { sceneId: 's1', elementIds: ['A'] }],
    ['finds children of groups', { sceneId: 's2', elementIds: ['inner', 'E'] }, { sceneId: 's2', elementIds: ['inner', 'E'] }],
  ])('selection: %s', (_, requested, expected) => {
    const doc = documentWith([scene('s1', [box('A'), box('B'), box('C')]), scene('s2', [box('E'), group('G', 0, 0, [box('inner')])])])
    const result = executeCommand(stateOf(doc), { type: 'selection.set', selection: requested })
    expect(result.selection).toEqual(expected)
    expect(result.document).toBe(doc)
    expect(normalizeSelection(documentWith([]), requested)).toEqual({ sceneId: null, elementIds: [] })
  })

  it('gives the default selection of a document', () => {
    expect(getDefaultSelection(abcd())).toEqual({ sceneId: 's1', elementIds: ['A'] })
    expect(getDefaultSelection(documentWith([scene('s', [])]))).toEqual({ sceneId: 's', elementIds: [] })
    expect(getDefaultSelection(documentWith([]))).toEqual({ sceneId: null, elementIds: [] })
  })

  it('measures the bounds of elements, rotation disregarded', () => {
    expect(getElementsBounds([])).toEqual({ x: 0, y: 0, width: 100, height: 100 })
    const rotated = { ...box('r', -10, 40), transform: { x: -10, y: 40, width: 20, height: 20, rotation: 45 } }
    expect(getElementsBounds([box('a', 0, 0), rotated])).toEqual({ x: -10, y: 0, width: 130, height: 120 })
  })
})

describe('updatedAt and sharing', () => {
  it.each<[string, EditorCommand, boolean]>([
    ['document.rename', { type: 'document.rename', name: 'New' }, true],
    ['elements.remove naming nothing', { type: 'elements.remove', sceneId: 's1', elementIds: [] }, true],
    ['elements.add of nothing', { type: 'elements.add', sceneId: 's1', elements: [] }, true],
    ['element.reorder that moves', { type: 'element.reorder', sceneId: 's1', elementId: 'A', toIndex: 3 }, true],
    ['selection.set', { type: 'selection.set', selection: { sceneId: 's2', elementIds: [] } }, false],
  ])('%s refreshes updatedAt: %s', (_, command, refreshed) => {
    const result = executeCommand(stateOf(abcd()), command)
    expect(result.document.updatedAt !== OLD).toBe(refreshed)
  })

  it('document.replace installs the given document as it is', () => {
    const given = { ...abcd(), name: 'Other', updatedAt: '1999-09-09T09:09:09.999Z' }
    const result = executeCommand(stateOf(abcd()), { type: 'document.replace', document: given })
    expect(result.document).toBe(given)
    expect(result.document.updatedAt).toBe('1999-09-09T09:09:09.999Z')
  })

  it('rebuilds only the changed path and never touches its input', () => {
    const doc = documentWith([scene('s1', [box('A'), group('G', 0, 0, [box('c'), box('d')])]), scene('s2', [box('E')])])
    const frozen = structuredClone(doc)
    const c = { ...box('c', 1, 1) }
    const result = executeCommand(stateOf(doc), { type: 'element.replace', sceneId: 's1', element: c })
    expect(doc).toEqual(frozen)
    const [s1, s2] = result.document.scenes
    expect(s2).toBe(doc.scenes[1])
    expect(s1).not.toBe(doc.scenes[0])
    expect(s1.elements[0]).toBe(doc.scenes[0].elements[0])
    const g = s1.elements[1] as { children: Element[] }
    expect(g.children[1]).toBe((doc.scenes[0].elements[1] as { children: Element[] }).children[1])
    expect(result.document.assets).toBe(doc.assets)
    expect(result.document.globalTimeline).toBe(doc.globalTimeline)
  })

  it('replaceElementDeep reuses groups without a replaced descendant', () => {
    const list = [group('G', 0, 0, [box('x')]), group('H', 0, 0, [box('y')])]
    const next = replaceElementDeep(list, 'y', box('y', 3, 3))
    expect(next[0]).toBe(list[0])
    expect(next[1]).not.toBe(list[1])
    expect(replaceElementDeep(list, 'missing', box('z'))).toBe(list)
  })
})

describe('identifiers stay unique', () => {
  const asset: Asset = { id: 'asset_1', name: 'a.png', kind: 'image', source: 'asset://1', hash: '1', mimeType: 'image/png', size: 3 }
  const track = { ...createAudioTrack('asset_1', 'Music'), id: 'audio_1' }
  /** Scenes s1 [A, G[g1, G2[g2]]] and s2 [E], one asset and one audio track. */
  function nested(): VideoDocument {
    const doc = documentWith([scene('s1', [box('A'), group('G', 0, 0, [box('g1'), group('G2', 0, 0, [box('g2')])])]), scene('s2', [box('E')])])
    return { ...doc, assets: [asset], globalTimeline: { ...doc.globalTimeline, audioTracks: [track] } }
  }

  it.each<[string, EditorCommand, string]>([
    ['scene.add with a scene id in use', { type: 'scene.add', scene: scene('s2', []) }, 'Scene already exists: s2'],
    ['scene.add whose elements repeat an id', { type: 'scene.add', scene: scene('s3', [box('X'), group('H', 0, 0, [box('X')])]) }, 'Element already exists: X'],
    ['asset.add with an asset id in use', { type: 'asset.add', asset: { ...asset, name: 'b.png' } }, 'Asset already exists: asset_1'],
    ['audioTrack.add with a track id in use', { type: 'audioTrack.add', audioTrack: { ...track, volume: 0.2 } }, 'Audio track already exists: audio_1'],
    ['element.add of a top-level id', { type: 'element.add', sceneId: 's1', element: box('A') }, 'Element already exists: A'],
    ['element.add of an id two groups deep', { type: 'element.add', sceneId: 's1', element: box('g2') }, 'Element already exists: g2'],
    ['element.add of a group holding an id in use', { type: 'element.add', sceneId: 's1', element: group('N', 0, 0, [box('g1')]) }, 'Element already exists: g1'],
    ['element.add of a group repeating its own child', { type: 'element.add', sceneId: 's1', element: group('N', 0, 0, [box('N')]) }, 'Element already exists: N'],
    ['elements.add of an id in use', { type: 'elements.add', sceneId: 's1', elements: [box('X'), box('G2')] }, 'Element already exists: G2'],
    ['elements.add repeating an id', { type: 'elements.add', sceneId: 's1', elements: [box('X'), box('X')] }, 'Element already exists: X'],
    ['element.group with a group id in use', { type: 'element.group', sceneId: 's1', elementIds: ['A'], group: group('g1', 0, 0, [box('A')]) }, 'Element already exists: g1'],
    ['element.group whose group holds an element left in place', { type: 'element.group', sceneId: 's1', elementIds: ['A'], group: group('N', 0, 0, [box('A'), box('g2')]) }, 'Element already exists: g2'],
    ['element.ungroup into children with ids in use', { type: 'element.ungroup', sceneId: 's1', groupId: 'G', elements: [box('g1'), box('A')], insertIndex: 1 }, 'Element already exists: A'],
    ['element.ungroup into an element with the group’s id', { type: 'element.ungroup', sceneId: 's1', groupId: 'G', elements: [box('g1'), box('G')], insertIndex: 1 }, 'Element already exists: G'],
    ['element.ungroup into a group holding the group’s id', { type: 'element.ungroup', sceneId: 's1', groupId: 'G', elements: [group('N', 0, 0, [group('M', 0, 0, [box('G')])])], insertIndex: 1 }, 'Element already exists: G'],
    ['element.ungroup repeating a child', { type: 'element.ungroup', sceneId: 's1', groupId: 'G', elements: [box('g1'), box('g1')], insertIndex: 1 }, 'Element already exists: g1'],
    ['element.replace of a group whose new children reuse ids', { type: 'element.replace', sceneId: 's1', element: group('G', 0, 0, [box('g1'), box('A')]) }, 'Element already exists: A'],
    ['element.replace of a leaf by a group holding its neighbour', { type: 'element.replace', sceneId: 's1', element: group('g1', 0, 0, [box('g2')]) }, 'Element already exists: g2'],
    ['scene.replace whose elements repeat an id', { type: 'scene.replace', scene: scene('s1', [box('A'), group('G', 0, 0, [box('A')])]) }, 'Element already exists: A'],
    ['document.replace with two scenes "s1"', { type: 'document.replace', document: documentWith([scene('s1', []), scene('s1', [])]) }, 'Scene already exists: s1'],
    ['document.replace with an element twice in a scene', { type: 'document.replace', document: documentWith([scene('s1', [box('A'), box('A')])]) }, 'Element already exists: A'],
  ])('refuses %s and changes nothing', (_, command, message) => {
    const state = stateOf(nested())
    const before = structuredClone(state)
    expect(() => executeCommand(state, command)).toThrow(new Error(message))
    expect(state).toEqual(before)
  })

  it('lets an ungrouping keep its children and a replacement keep its own id', () => {
    const state = stateOf(nested())
    const ungrouped = executeCommand(state, { type: 'element.ungroup', sceneId: 's1', groupId: 'G', elements: [box('g1'), group('G2', 0, 0, [box('g2')])], insertIndex: 1 })
    expect(layout(ungrouped.document.scenes[0].elements)).toEqual(['A', 'g1', 'G2[g2]'])
    // A group may take back the id of an element it replaces as a child.
    const replaced = executeCommand(state, { type: 'element.replace', sceneId: 's1', element: group('G', 0, 0, [box('g1')]) })
    expect(layout(replaced.document.scenes[0].elements)).toEqual(['A', 'G[g1]'])
  })

  it('allows the same element id in another scene, and undo of an add removes the newcomer', () => {
    const state = stateOf(nested())
    const added = executeCommand(state, { type: 'element.add', sceneId: 's2', element: { ...box('A'), name: 'Newcomer' } })
    expect(layout(added.document.scenes[1].elements)).toEqual(['E', 'A'])
    const undone = executeCommand(added, added.inverse)
    expect(undone.document.scenes[1].elements).toEqual(nested().scenes[1].elements)
    expect(undone.document.scenes[0]).toEqual(nested().scenes[0])
  })
})

describe('failures', () => {
  it.each<[string, EditorCommand, string]>([
    ['missing scene', { type: 'element.add', sceneId: 'nope', element: box('X') }, 'Scene not found: nope'],
    ['missing scene to replace', { type: 'scene.replace', scene: scene('nope', []) }, 'Scene not found: nope'],
    ['missing scene to replace, record incomplete', { type: 'scene.replace', scene: { ...scene('nope', []), elements: undefined } } as unknown as EditorCommand, 'Scene not found: nope'],
    ['missing scene to remove', { type: 'scene.remove', sceneId: 'nope' }, 'Scene not found: nope'],
    ['missing element to remove', { type: 'element.remove', sceneId: 's1', elementId: 'Q' }, 'Element not found: Q'],
    ['missing element to replace', { type: 'element.replace', sceneId: 's1', element: box('Q') }, 'Element not found: Q'],
    ['ungroup of a non-group', { type: 'element.ungroup', sceneId: 's1', groupId: 'A', elements: [], insertIndex: 0 }, 'Element is not a group: A'],
    ['missing asset', { type: 'asset.remove', assetId: 'asset_x' }, 'Asset not found: asset_x'],
    ['missing track to remove', { type: 'audioTrack.remove', audioTrackId: 'audio_x' }, 'Audio track not found: audio_x'],
    ['missing track to update', { type: 'audioTrack.update', audioTrack: { ...createAudioTrack('a', 'n'), id: 'audio_y' } }, 'Audio track not found: audio_y'],
    ['unknown type', { type: 'element.explode' } as unknown as EditorCommand, 'Unhandled command: element.explode'],
  ])('%s', (_, command, message) => {
    expect(() => executeCommand(stateOf(abcd()), command)).toThrow(new Error(message))
  })

  it.each<[string, unknown]>([
    ['no sceneId', { type: 'element.add', element: box('X') }],
    ['an element without timing', { type: 'element.add', sceneId: 's1', element: { ...box('X'), timing: undefined } }],
    ['a non-finite transform', { type: 'element.replace', sceneId: 's1', element: { ...box('A'), transform: { x: null, y: 0, width: 1, height: 1, rotation: 0 } } }],
    ['a scene without elements', { type: 'scene.add', scene: { ...scene('s9', []), elements: undefined } }],
    ['a document without scenes', { type: 'document.replace', document: { ...abcd(), scenes: undefined } }],
    ['a non-group group', { type: 'element.group', sceneId: 's1', elementIds: ['A'], group: box('G') }],
    ['a text position', { type: 'element.add', sceneId: 's1', element: box('X'), index: 'first' }],
    ['a selection without ids', { type: 'selection.set', selection: { sceneId: 's1' } }],
    ['no command at all', null],
  ])('refuses a malformed payload: %s', (_, command) => {
    expect(() => executeCommand(stateOf(abcd()), command as EditorCommand)).toThrow()
  })
})
