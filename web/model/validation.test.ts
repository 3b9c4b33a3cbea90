import { describe, expect, it } from 'vitest'
import { executeCommand } from './commands'
import { createEditorState, editorReducer } from './editorState'
import {
  createArrowElement,
  createAudioTrack,
  createDefaultDocument,
  createEffect,
  createEllipseElement,
  createGroupElement,
  createHeadlineElement,
  createImageElement,
  createLineElement,
  createMarker,
  createPolygonElement,
  createAccentBlockElement,
  createScene,
} from './factories'
import { createPresetAnimation } from './presets'
import { parseProjectFile, serializeProject } from './projectFile'
import { getTemplates } from './templates'
import { fullDocument } from './testing/fullDocument'
import { documentWith, scene, box } from './testing/fixtures'
import { seeded } from './testing/randomCommands'
import type { Animation, EditorCommand, Effect, Element, Keyframe, KeyframeValue, VideoDocument } from './types'
import { documentChangeProblem, documentProblem, elementProblem, KEYFRAME_TIME_MS } from './validation'

type Json = Record<string, unknown>

const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T

describe('what the editor writes passes', () => {
  it('the default document, a document of everything and a saved project', () => {
    expect(documentProblem(createDefaultDocument())).toBeNull()
    expect(documentProblem(fullDocument())).toBeNull()
    const saved = parseProjectFile(serializeProject({ ...createEditorState(), document: fullDocument() }))
    expect(documentProblem(saved.document)).toBeNull()
  })

  it.each(getTemplates().map((template) => [template.metadata.name, template] as const))('the template %s, at every size', (_, template) => {
    expect(documentProblem(template.createDocument())).toBeNull()
    for (const canvas of [{ width: 1080, height: 1920 }, { width: 1080, height: 1080 }, { width: 2560, height: 1080 }]) {
      expect(documentProblem(template.createDocument({ projectName: 'T', canvas }))).toBeNull()
    }
  })

  it('every factory, preset and effect', () => {
    const elements: Element[] = [
      createHeadlineElement('Hi'),
      createAccentBlockElement(),
      createImageElement('asset_1'),
      createGroupElement('G', [createLineElement()]),
      createArrowElement(),
      createPolygonElement('P', 12),
      createEllipseElement(),
    ]
    for (const element of elements) expect(elementProblem(element)).toBeNull()
    const presets = ['fade', 'slide', 'scale', 'typewriter', 'rotate', 'color', 'videoStart', undefined]
    const animated = { ...createEllipseElement(), animations: presets.map((preset) => createPresetAnimation(preset)) }
    const effected = { ...createEllipseElement(), effects: (['dropShadow', 'blur', 'blendMode'] as const).map(createEffect) }
    expect(elementProblem(animated)).toBeNull()
    expect(elementProblem(effected)).toBeNull()
    const document = createDefaultDocument()
    document.scenes.push(createScene('Two'))
    document.globalTimeline = { audioTracks: [createAudioTrack('asset_1', 'A', 100)], markers: [createMarker(300, 'M')] }
    expect(documentProblem(document)).toBeNull()
  })
})

describe('records no view can draw are refused, naming the field', () => {
  const text = () => createHeadlineElement('Hi') as unknown as Json
  const withField = (element: Json, key: string, value: unknown) => ({ ...element, [key]: value })

  it.each<[string, () => unknown, string]>([
    ['a text whose font holds only a size', () => withField(text(), 'font', { size: 40 }), 'element.font.family: expected a string'],
    ['a font family that is a number', () => withField(text(), 'font', { ...(text().font as Json), family: 5 }), 'element.font.family: expected a string'],
    ['a font weight that is a word', () => withField(text(), 'font', { ...(text().font as Json), weight: 'bold' }), 'element.font.weight: expected a number'],
    ['a font alignment the views do not know', () => withField(text(), 'font', { ...(text().font as Json), align: 'justify' }), 'element.font.align: expected one of "left", "center", "right"'],
    ['a font colour that is a list', () => withField(text(), 'font', { ...(text().font as Json), color: ['#fff'] }), 'element.font.color: expected a string'],
    ['a shape whose fill is the number 123', () => withField(createAccentBlockElement() as unknown as Json, 'fill', 123), 'element.fill: expected a string'],
    ['a fill that is not a colour', () => withField(createAccentBlockElement() as unknown as Json, 'fill', 'url(http://x)'), 'element.fill: expected a colour such as "#1D4ED8"'],
    ['a blur effect without amount', () => withField(text(), 'effects', [{ id: 'e', type: 'blur', enabled: true }]), 'element.effects[0].amount: expected a number'],
    ['a drop shadow without its fields', () => withField(text(), 'effects', [{ id: 'e', type: 'dropShadow', enabled: true }]), 'element.effects[0].offsetX: expected a number'],
    ['an effect of no known type', () => withField(text(), 'effects', [{ id: 'e', type: 'glow', enabled: true }]), 'element.effects[0].type: expected one of "dropShadow", "blur", "blendMode"'],
    ['a blur wider than the export can lay out', () => withField(text(), 'effects', [{ ...createEffect('blur'), amount: 1e6 }]), 'element.effects[0].amount: expected a number from 0 to 200'],
    ['a polygon with 30,000,000 sides', () => withField(createPolygonElement() as unknown as Json, 'sides', 30_000_000), 'element.sides: expected a whole number from 3 to 1000'],
    ['a polygon with a fractional side count', () => withField(createPolygonElement() as unknown as Json, 'sides', 5.5), 'element.sides: expected a whole number from 3 to 1000'],
    ['a text of a million characters', () => withField(text(), 'text', 'x'.repeat(1_000_000)), 'element.text: expected a string of at most 100000 characters'],
    ['an element kind no renderer knows', () => withField(text(), 'type', 'sprite'), 'element.type: expected one of "text", "shape"'],
    ['a width that is not finite', () => withField(text(), 'transform', { x: 0, y: 0, width: Infinity, height: 1, rotation: 0 }), 'element.transform.width: expected a number'],
    [
      'an opacity keyframe holding a colour',
      () => withField(text(), 'animations', [{ ...createPresetAnimation('fade'), keyframes: [{ id: 'k', timeMs: 0, value: '#fff' }] }]),
      'element.animations[0].keyframes[0].value: expected a number',
    ],
    [
      'a position keyframe holding a number',
      () => withField(text(), 'animations', [{ ...createPresetAnimation('slide'), keyframes: [{ id: 'k', timeMs: 0, value: 3 }] }]),
      'element.animations[0].keyframes[0].value: expected an object',
    ],
    ['a group child without a transform', () => createGroupElement('G', [{ ...createLineElement(), transform: undefined } as unknown as Element]), 'element.children[0].transform: expected an object'],
  ])('%s', (_, make, message) => {
    expect(elementProblem(make())).toContain(message)
  })

  it('names the place in the document: scenes[0].elements[2].font.family', () => {
    const document = clone(fullDocument()) as unknown as { scenes: Array<{ elements: Json[] }> }
    document.scenes[0].elements[2] = { ...text(), font: { size: 12 } }
    expect(documentProblem(document)).toBe('document.scenes[0].elements[2].font.family: expected a string')
  })

  it('refuses groups nested past the limit without running out of stack', () => {
    let element: Element = createLineElement()
    for (let i = 0; i < 20_000; i += 1) element = { ...createGroupElement('G'), id: `g${i}`, children: [element] }
    expect(elementProblem(element)).toMatch(/nested more than 100 levels deep$/)
  })

  it('refuses two scenes, assets, tracks or markers with one id, and an element id twice in a scene', () => {
    const twice = <T>(list: T[]) => [...list, list[0]]
    const document = fullDocument()
    const cases: Array<[VideoDocument, string]> = [
      [{ ...document, scenes: twice(document.scenes) }, 'Scene already exists: scene-1'],
      [{ ...document, assets: twice(document.assets) }, 'Asset already exists: asset_img'],
      [{ ...document, globalTimeline: { ...document.globalTimeline, audioTracks: twice(document.globalTimeline.audioTracks) } }, 'Audio track already exists: track-1'],
      [{ ...document, globalTimeline: { ...document.globalTimeline, markers: twice(document.globalTimeline.markers) } }, 'Marker already exists: marker-1'],
      [{ ...document, scenes: [{ ...document.scenes[0], elements: [...document.scenes[0].elements, createGroupElement('G', [{ ...createLineElement(), id: 'text' }])] }] }, 'Element already exists: text'],
    ]
    for (const [broken, message] of cases) expect(documentProblem(broken)).toBe(message)
    // The same element id in two scenes is fine: elements are looked up in their scene.
    const other = { ...document.scenes[1], elements: [{ ...createLineElement(), id: 'text' }] }
    expect(documentProblem({ ...document, scenes: [document.scenes[0], other] })).toBeNull()
  })
})

describe('every way in takes the same check', () => {
  const state = createEditorState()
  const sceneId = state.document.scenes[0].id
  const badText = { ...createHeadlineElement('Hi'), font: { size: 40 } } as unknown as Element

  it.each<[string, EditorCommand, string]>([
    ['element.add', { type: 'element.add', sceneId, element: badText }, 'Invalid command element.add: element.font.family: expected a string'],
    ['elements.add', { type: 'elements.add', sceneId, elements: [createLineElement(), badText] }, 'elements[1].font.family: expected a string'],
    [
      'scene.replace of a background without a colour',
      { type: 'scene.replace', scene: { ...state.document.scenes[0], background: {} } } as unknown as EditorCommand,
      'Invalid command scene.replace: scene.background.color: expected a string',
    ],
    ['document.rename to a name of megabytes', { type: 'document.rename', name: 'n'.repeat(1_000_000) }, 'Invalid command document.rename: name: expected a string of at most 10000 characters'],
    [
      'document.replace',
      { type: 'document.replace', document: { ...state.document, canvas: { width: 0, height: 1080 } } },
      'document.canvas.width: expected a number from 1 to 100000',
    ],
  ])('%s', (_, command, message) => {
    expect(() => executeCommand(state, command)).toThrow(message)
  })

  it('a loaded state (a new project, a template, an opened file)', () => {
    const broken = { ...createEditorState(), document: { ...state.document, scenes: [{ ...state.document.scenes[0], durationMs: '5s' }] } }
    expect(() => editorReducer(state, { type: 'load', state: broken as never })).toThrow('Invalid document: document.scenes[0].durationMs: expected a number')
    const sound = createEditorState()
    expect(editorReducer(state, { type: 'load', state: sound })).toBe(sound)
  })
})

describe('an edit is checked against the record it replaced', () => {
  // A sound element with two animations and an effect, standing in a scene.
  const slide = createPresetAnimation('slide')
  const fade = { ...createPresetAnimation('fade'), keyframes: Array.from({ length: 6 }, (_, k) => ({ id: `k${k}`, timeMs: k * 100, value: k % 2 }) as Keyframe) }
  const before: Element = { ...createEllipseElement('E'), id: 'E', animations: [fade, slide], effects: [createEffect('blur')] }
  const previous = documentWith([scene('s1', [box('A'), before])])
  const withFade = (change: (animation: Animation) => unknown): Element => ({ ...before, animations: [change(fade) as Animation, slide] })
  const keyframes = (change: (keyframes: Keyframe[]) => unknown) => withFade((animation) => ({ ...animation, keyframes: change(animation.keyframes) }))
  const shifted = (by: number) => fade.keyframes.map((keyframe) => ({ ...keyframe, timeMs: keyframe.timeMs + by }))

  /** What the store's check and the payload's check say of the edit, next to what a whole check of each says. */
  function verdicts(next: unknown) {
    const document = documentWith([scene('s1', [box('A'), next as Element])])
    return {
      change: documentChangeProblem(previous, document),
      whole: documentProblem(document),
      payload: elementProblem(next, 'element', before),
      payloadWhole: elementProblem(next),
    }
  }

  it.each<[string, () => unknown, string | null]>([
    ['every keyframe moved in time', () => keyframes(() => shifted(40)), null],
    ['a keyframe moved past the longest element', () => keyframes(() => shifted(KEYFRAME_TIME_MS.max - 400)), 'animations[0].keyframes[5].timeMs: expected a number from 0'],
    ['a keyframe moved to a time that is not a number', () => keyframes((list) => list.map((k, i) => (i === 3 ? { ...k, timeMs: NaN } : k))), 'animations[0].keyframes[3].timeMs: expected a number'],
    ['two keyframes given one id, times kept', () => keyframes((list) => list.map((k, i) => (i === 4 ? { ...k, id: 'k1' } : k))), "animations[0].keyframes[4].id: expected an id unique among the animation's keyframes"],
    ['two keyframes swapping ids', () => keyframes((list) => list.map((k, i) => (i < 2 ? { ...k, id: list[1 - i].id } : k))), null],
    ['a keyframe added under a taken id', () => keyframes((list) => [...list, { ...list[2], timeMs: 900 }]), "animations[0].keyframes[6].id: expected an id unique among the animation's keyframes"],
    ['a keyframe dropped', () => keyframes((list) => list.slice(1)), null],
    ['a value of another kind in place', () => keyframes((list) => list.map((k, i) => (i === 2 ? { ...k, value: '#fff' } : k))), 'animations[0].keyframes[2].value: expected a number'],
    ['the property changed, every value kept', () => withFade((animation) => ({ ...animation, property: 'position' })), 'animations[0].keyframes[0].value: expected an object'],
    ['the property changed to one its values suit', () => withFade((animation) => ({ ...animation, property: 'reveal' })), null],
    ['a keyframe that is not a record', () => keyframes((list) => list.map((k, i) => (i === 1 ? null : k))), 'animations[0].keyframes[1]: expected an object'],
    ['keyframes that are not a list', () => keyframes(() => ({ 0: fade.keyframes[0] })), 'animations[0].keyframes: expected a list'],
    ['a position keyframe whose offset lost a field', () => ({ ...before, animations: [fade, { ...slide, keyframes: [{ ...slide.keyframes[0], value: { x: 1 } }, slide.keyframes[1]] }] }), 'animations[1].keyframes[0].value.y: expected a number'],
    ['an effect turned into another kind, its fields kept', () => ({ ...before, effects: [{ ...before.effects![0], type: 'dropShadow' }] }), 'effects[0].offsetX: expected a number'],
    ['the element turned into a text, its fields kept', () => ({ ...before, type: 'text' }), 'text: expected a string'],
    ['a fill set to nothing', () => ({ ...before, fill: null }), null],
    ['a fill no view paints', () => ({ ...before, fill: 'bogus' }), 'fill: expected a colour such as "#1D4ED8"'],
  ])('%s: the same verdict as a whole check', (_, make, field) => {
    const { change, whole, payload, payloadWhole } = verdicts(make())
    expect(change).toBe(whole)
    expect(payload).toBe(payloadWhole)
    if (field === null) expect(whole).toBeNull()
    else {
      expect(whole).toContain(`document.scenes[0].elements[1].${field}`)
      expect(payload).toContain(`element.${field}`)
    }
  })

  it('agrees with a whole check on random edits of keyframes, animations and effects', () => {
    const random = seeded(36)
    // Sound and unsound values of every kind, as an agent may send them.
    const values = [0, 1, 0.5, -5000, 'current', '#fff', 'bogus', { x: 1, y: 2 }, { x: 1 }, null, undefined, NaN] as unknown as KeyframeValue[]
    const edits: Array<(element: Element) => Element> = [
      (element) => ({ ...element, animations: element.animations.map((a) => ({ ...a, keyframes: a.keyframes.map((k) => ({ ...k, timeMs: k.timeMs + random.int(3) * 7_200_000 })) })) }),
      (element) => ({ ...element, animations: element.animations.map((a) => ({ ...a, keyframes: a.keyframes.map((k) => (random.next() < 0.3 ? { ...k, value: random.pick(values) } : k)) })) }),
      (element) => ({ ...element, animations: element.animations.map((a) => ({ ...a, keyframes: a.keyframes.map((k) => (random.next() < 0.3 ? { ...k, id: random.pick(a.keyframes).id } : k)) })) }),
      (element) => ({ ...element, animations: element.animations.map((a) => ({ ...a, property: random.pick(['opacity', 'position', 'color', 'rotation', 'scale'] as const) })) }),
      (element) => ({ ...element, animations: element.animations.map((a) => (random.next() < 0.5 ? { ...a, id: random.pick(element.animations).id } : a)) }),
      (element) => ({ ...element, animations: [...element.animations].reverse() }),
      (element) => ({ ...element, animations: element.animations.map((a) => ({ ...a, keyframes: random.next() < 0.5 ? a.keyframes.slice(1) : [...a.keyframes, random.pick(a.keyframes)] })) }),
      (element) => ({ ...element, effects: (element.effects ?? []).map((e) => ({ ...e, type: random.pick(['blur', 'dropShadow', 'blendMode']) }) as Effect) }) as Element,
    ]
    let refused = 0
    for (let round = 0; round < 300; round += 1) {
      let next: Element = before
      for (let count = 1 + random.int(3); count > 0; count -= 1) next = random.pick(edits)(next)
      const { change, whole, payload, payloadWhole } = verdicts(next)
      expect(change).toBe(whole)
      expect(payload).toBe(payloadWhole)
      if (whole) refused += 1
    }
    // Both kinds of verdict were reached.
    expect(refused).toBeGreaterThan(30)
    expect(refused).toBeLessThan(270)
  })

  it('looks again at no part the edit kept: a move in time reads no value, id or other animation', () => {
    // Planted where the store never lets it: what the edit kept is taken as it was found.
    const keyframesPlanted = fade.keyframes.map((k) => ({ ...k, value: 'not a number' })) as Keyframe[]
    const planted = { ...before, animations: [{ ...fade, easing: { type: 'preset', preset: 'bouncy' }, keyframes: keyframesPlanted }, { ...slide, keyframes: [] }] } as Element
    const plantedIds = { ...planted, animations: [{ ...planted.animations[0], keyframes: planted.animations[0].keyframes.map((k) => ({ ...k, id: 'same' })) }, planted.animations[1]] }
    for (const kept of [planted, plantedIds]) {
      const moved = { ...kept, animations: [{ ...kept.animations[0], keyframes: kept.animations[0].keyframes.map((k) => ({ ...k, timeMs: k.timeMs + 10 })) }, kept.animations[1]] }
      const from = documentWith([scene('s1', [box('A'), kept])])
      const to = documentWith([scene('s1', [box('A'), moved])])
      expect(documentProblem(to)).not.toBeNull()
      expect(documentChangeProblem(from, to)).toBeNull()
      expect(elementProblem(moved, 'element', kept)).toBeNull()
    }
  })
})
