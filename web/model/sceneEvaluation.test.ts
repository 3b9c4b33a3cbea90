import { describe, expect, it } from 'vitest'
import {
  DEFAULT_PREVIEW_SIZE,
  evaluateElement,
  evaluateScene,
  getPreviewSize,
  getTargetColor,
  isElementActive,
  layoutFrameChildren,
  normalizePadding,
  resolveCurrentColorKeyframes,
  snapRectToGrid,
  snapToGrid,
} from './sceneEvaluation'
import type {
  Animation,
  Element,
  ElementBase,
  FrameElement,
  FrameLayout,
  GroupElement,
  Scene,
  ShapeElement,
  TextElement,
} from './types'

function base(id: string, startMs = 0, durationMs = 5000): Omit<ElementBase, 'type'> {
  return {
    id,
    name: id,
    transform: { x: 10, y: 20, width: 100, height: 50, rotation: 0 },
    timing: { startMs, durationMs },
    animations: [],
    visible: true,
  }
}

function shape(id: string, extra: Partial<ShapeElement> = {}): ShapeElement {
  return { ...base(id), type: 'shape', shape: 'rect', fill: '#1D4ED8', stroke: null, strokeWidth: 0, ...extra }
}

function text(id: string, extra: Partial<TextElement> = {}): TextElement {
  return {
    ...base(id),
    type: 'text',
    text: 'Hello',
    font: { family: 'Helvetica', size: 48, weight: 400, color: '#F8FAFC', align: 'left' },
    ...extra,
  }
}

function group(id: string, children: Element[], extra: Partial<GroupElement> = {}): GroupElement {
  return { ...base(id), type: 'group', children, ...extra }
}

function frame(id: string, children: Element[], layout: Partial<FrameLayout>, extra: Partial<FrameElement> = {}): FrameElement {
  return {
    ...base(id),
    type: 'frame',
    transform: { x: 0, y: 0, width: 300, height: 400, rotation: 0 },
    background: { color: '#222222' },
    layout: {
      direction: 'vertical',
      gap: 8,
      padding: { top: 16, right: 16, bottom: 16, left: 16 },
      align: 'start',
      clip: false,
      ...layout,
    },
    children,
    ...extra,
  }
}

function sized(id: string, width: number, height: number): ShapeElement {
  return shape(id, { transform: { x: 999, y: 999, width, height, rotation: 7 } })
}

function scene(elements: Element[]): Scene {
  return {
    id: 'scene_1',
    name: 'Scene',
    durationMs: 5000,
    background: { color: '#0B1220' },
    elements,
    transition: { type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' } },
  }
}

const colorAnimation = (from: string, to: string, extra: Partial<Animation> = {}): Animation => ({
  id: 'anim_c',
  property: 'color',
  keyframes: [
    { id: 'kf_1', timeMs: 0, value: from },
    { id: 'kf_2', timeMs: 1000, value: to },
  ],
  easing: { type: 'preset', preset: 'linear' },
  ...extra,
})

describe('getPreviewSize', () => {
  it.each([
    [1920, 1080, 1280, 720],
    [1080, 1920, 720, 1280],
    [1080, 1080, 1280, 1280],
    [1080, 1350, 1024, 1280],
    [2560, 1080, 1280, 540],
    [100, 7680, 17, 1280],
    [3840, 2160, 1280, 720],
  ])('%i × %i → %i × %i', (width, height, previewWidth, previewHeight) => {
    expect(getPreviewSize({ width, height })).toEqual({ width: previewWidth, height: previewHeight })
  })

  it('fits to another long side', () => {
    expect(getPreviewSize({ width: 1080, height: 1920 }, 640)).toEqual({ width: 360, height: 640 })
  })

  it.each([
    ['no canvas', undefined],
    ['null', null],
    ['zero width', { width: 0, height: 1080 }],
    ['zero height', { width: 1920, height: 0 }],
    ['negative side', { width: -1920, height: 1080 }],
    ['missing side', { width: 1920 } as { width: number; height: number }],
    ['NaN side', { width: NaN, height: 1080 }],
    ['infinite side', { width: Infinity, height: 1080 }],
  ])('falls back to the default preview size for %s', (_, canvas) => {
    expect(getPreviewSize(canvas)).toEqual(DEFAULT_PREVIEW_SIZE)
  })

  it('never yields a side below one unit', () => {
    expect(getPreviewSize({ width: 1, height: 100000 })).toEqual({ width: 1, height: 1280 })
  })
})

describe('isElementActive', () => {
  const element = { ...shape('a'), timing: { startMs: 1000, durationMs: 2000 } }
  it.each([
    [999.5, false],
    [1000, true],
    [2000, true],
    [3000, true],
    [3000.5, false],
  ])('at %f is %s', (t, expected) => {
    expect(isElementActive(element, t)).toBe(expected)
  })

  it('is never active with a duration of 0', () => {
    expect(isElementActive({ ...element, timing: { startMs: 0, durationMs: 0 } }, 0)).toBe(false)
  })
})

describe('evaluateScene', () => {
  it('keeps the active top-level elements in order, hidden ones included', () => {
    const nodes = evaluateScene(
      scene([
        shape('back'),
        { ...shape('late'), timing: { startMs: 4000, durationMs: 500 } },
        { ...shape('hidden'), visible: false },
        text('front'),
      ]),
      1000,
    )
    expect(nodes.map((n) => n.id)).toEqual(['back', 'hidden', 'front'])
    expect(nodes[0].effects).toEqual([])
    expect(nodes[0].children).toEqual([])
    expect(nodes[0].transform).toEqual({
      x: 10,
      y: 20,
      width: 100,
      height: 50,
      rotation: 0,
      opacity: 1,
      scale: 1,
      reveal: 1,
      color: null,
      videoPlayback: null,
    })
  })

  it('evaluates at scene time 0 by default and never changes the scene', () => {
    const fade: Animation = {
      id: 'anim_f',
      property: 'opacity',
      keyframes: [
        { id: 'kf_b', timeMs: 600, value: 1 },
        { id: 'kf_a', timeMs: 0, value: 0 },
      ],
      easing: { type: 'preset', preset: 'ease-out' },
    }
    const s = scene([{ ...shape('a', { fill: '#123456' }), animations: [fade, colorAnimation('current', '#ffffff')] }])
    const before = JSON.stringify(s)
    expect(evaluateScene(s)[0].transform.opacity).toBe(0)
    evaluateScene(s, 300)
    expect(JSON.stringify(s)).toBe(before)
  })

  it('drops an inactive group with all its children, and children outside their own window', () => {
    const inner = [{ ...shape('early'), timing: { startMs: 0, durationMs: 1000 } }, shape('always')]
    const late = { ...group('late', inner), timing: { startMs: 3000, durationMs: 1000 } }
    const active = group('active', inner)
    const nodes = evaluateScene(scene([late, active]), 2000)
    expect(nodes.map((n) => n.id)).toEqual(['active'])
    expect(nodes[0].children.map((n) => n.id)).toEqual(['always'])
  })

  it("counts a child's keyframes from its own start, in scene time", () => {
    const child: ShapeElement = {
      ...shape('child'),
      timing: { startMs: 0, durationMs: 5000 },
      animations: [
        {
          id: 'anim_o',
          property: 'opacity',
          keyframes: [
            { id: 'k1', timeMs: 0, value: 0 },
            { id: 'k2', timeMs: 4000, value: 1 },
          ],
          easing: { type: 'preset', preset: 'linear' },
        },
      ],
    }
    const g = { ...group('g', [child]), timing: { startMs: 2000, durationMs: 3000 } }
    expect(evaluateScene(scene([g]), 1999)).toEqual([])
    const [node] = evaluateScene(scene([g]), 2000)
    expect(node.children[0].transform.opacity).toBeCloseTo(0.5, 12)
    // Relative to the group: the child's own transform, unchanged.
    expect(node.children[0].transform.x).toBe(10)
  })

  it('nests groups and frames to any depth', () => {
    const deep = frame('f', [group('g2', [frame('f2', [sized('leaf', 20, 20)], {})])], {})
    const [node] = evaluateScene(scene([group('g1', [deep])]), 100)
    expect(node.children[0].children[0].children[0].children[0].id).toBe('leaf')
    // The innermost frame places its leaf at its own padding.
    expect(node.children[0].children[0].children[0].children[0].transform.x).toBe(16)
  })

  it('places frame children by the layout and adds their animated offsets', () => {
    const moving: ShapeElement = {
      ...sized('b', 120, 40),
      animations: [
        {
          id: 'anim_p',
          property: 'position',
          keyframes: [{ id: 'k', timeMs: 0, value: { x: 5, y: 7 } }],
          easing: { type: 'preset', preset: 'linear' },
        },
      ],
    }
    const hiddenLater = { ...sized('c', 10, 10), timing: { startMs: 4000, durationMs: 100 } }
    const f = frame('f', [sized('a', 100, 50), hiddenLater, moving], { align: 'stretch' })
    const [node] = evaluateScene(scene([f]), 0)
    expect(node.children.map((n) => n.id)).toEqual(['a', 'b'])
    // The inactive child keeps its place in the stack: b lies below it.
    expect(node.children[1].transform).toMatchObject({ x: 21, y: 16 + 50 + 8 + 10 + 8 + 7, width: 268, height: 40, rotation: 7 })
  })

  it('reports the first colour and video animations of an element', () => {
    const video: Animation = {
      id: 'anim_v',
      property: 'videoPlayback',
      keyframes: [
        { id: 'k1', timeMs: 2500, value: 1 },
        { id: 'k2', timeMs: 500, value: 0 },
      ],
      easing: { type: 'preset', preset: 'linear' },
      videoStartOffsetMs: 1200,
    }
    const element: ShapeElement = {
      ...shape('a', { stroke: '#000000' }),
      animations: [
        colorAnimation('#ff0000', '#00ff00', { colorTarget: 'stroke' }),
        colorAnimation('#0000ff', '#0000ff', { id: 'anim_c2', colorTarget: 'fill' }),
        video,
      ],
    }
    const node = evaluateElement(element, 1000)!
    expect(node.colorTarget).toBe('stroke')
    // The later colour animation wins, on the earlier one's target.
    expect(node.transform.color).toBe('#0000ff')
    expect(node.videoStartOffsetMs).toBe(1200)
    expect(node.videoAnimationDurationMs).toBe(2000)
    expect(node.transform.videoPlayback).toBeCloseTo(0.25, 12)

    const plain = evaluateElement(shape('p'), 0)!
    expect('colorTarget' in plain || 'videoStartOffsetMs' in plain || 'videoAnimationDurationMs' in plain).toBe(false)
    const oneKeyframe = evaluateElement({ ...shape('q'), animations: [{ ...video, keyframes: [video.keyframes[0]], videoStartOffsetMs: undefined }] }, 0)!
    expect('videoAnimationDurationMs' in oneKeyframe || 'videoStartOffsetMs' in oneKeyframe).toBe(false)
    expect(evaluateElement(shape('r'), 9000)).toBeNull()
  })

  it('uses a given base transform in place of the stored one', () => {
    const node = evaluateElement(shape('a'), 0, { x: 1, y: 2, width: 3, height: 4, rotation: 5 })!
    expect(node.transform).toMatchObject({ x: 1, y: 2, width: 3, height: 4, rotation: 5 })
  })
})

describe('current colour keyframes', () => {
  it('fades a shape from its own fill', () => {
    const element = { ...shape('a', { fill: '#1D4ED8' }), animations: [colorAnimation('current', '#EC4899', { colorTarget: 'fill' })] }
    expect(evaluateElement(element, 0)!.transform.color).toBe('#1D4ED8')
    expect(evaluateElement(element, 500)!.transform.color).toBe('#a12ee6')
    // The stored keyframe still says "current".
    expect(element.animations[0].keyframes[0].value).toBe('current')
  })

  it('keeps "current" where the element has no colour for the target', () => {
    const element = { ...text('t'), animations: [colorAnimation('current', '#EC4899', { colorTarget: 'fill' })] }
    expect(evaluateElement(element, 0)!.transform.color).toBe('current')
    expect(evaluateElement(element, 499)!.transform.color).toBe('current')
    expect(evaluateElement(element, 500)!.transform.color).toBe('#EC4899')
  })

  it.each<[string, Element, 'fill' | 'textColor', string]>([
    ['a shape on its fill', shape('s', { stroke: '#000000' }), 'fill', '#a12ee6'],
    ['a text on its text colour', text('t'), 'textColor', '#caaaea'],
  ])('drives %s when the colour animation names no target', (_, element, target, halfWay) => {
    // Every view paints from the node, so the target comes with it; "current" reads that colour.
    const node = evaluateElement({ ...element, animations: [colorAnimation('current', '#EC4899')] }, 500)!
    expect(node.colorTarget).toBe(target)
    expect(node.transform.color).toBe(halfWay)
  })

  it('returns the same list when nothing resolves and copies only what changes', () => {
    const fade: Animation = { ...colorAnimation('#000', '#fff'), id: 'x', property: 'opacity' }
    const noStroke = [colorAnimation('current', '#fff', { colorTarget: 'stroke' })]
    expect(resolveCurrentColorKeyframes(shape('a'), noStroke)).toBe(noStroke)
    const list = [fade, colorAnimation('current', '#fff')]
    const resolved = resolveCurrentColorKeyframes(shape('a'), list)
    expect(resolved).not.toBe(list)
    expect(resolved[0]).toBe(fade)
    expect(resolved[1].keyframes.map((k) => k.value)).toEqual(['#1D4ED8', '#fff'])
    expect(resolved[1].keyframes[1]).toBe(list[1].keyframes[1])
  })

  it.each<[string, Element, 'fill' | 'stroke' | 'textColor' | undefined, string | null]>([
    ['text textColor', text('t'), 'textColor', '#F8FAFC'],
    ['text fill', text('t'), 'fill', null],
    ['text default target', text('t'), undefined, '#F8FAFC'],
    ['shape default target', shape('s'), undefined, '#1D4ED8'],
    ['shape null stroke', shape('s'), 'stroke', null],
    ['shape stroke', shape('s', { stroke: '#abcdef' }), 'stroke', '#abcdef'],
    ['line fill', { ...base('l'), type: 'line', stroke: '#60A5FA', strokeWidth: 2, strokeCap: 'round' }, 'fill', null],
    ['line stroke', { ...base('l'), type: 'line', stroke: '#60A5FA', strokeWidth: 2, strokeCap: 'round' }, 'stroke', '#60A5FA'],
    ['frame fill', frame('f', [], {}), 'fill', '#222222'],
    ['group fill', group('g', []), 'fill', null],
    ['image fill', { ...base('i'), type: 'image', assetId: 'asset_1' }, 'fill', null],
  ])('getTargetColor of %s', (_, element, target, expected) => {
    expect(getTargetColor(element, target)).toBe(expected)
  })
})

describe('layoutFrameChildren', () => {
  const children = [sized('a', 100, 50), sized('b', 120, 40)]
  it.each<[Partial<FrameLayout>, Array<[number, number, number, number]>]>([
    [{ align: 'stretch' }, [[16, 16, 268, 50], [16, 74, 268, 40]]],
    [{ align: 'center' }, [[16 + 84, 16, 100, 50], [90, 74, 120, 40]]],
    [{ align: 'end' }, [[184, 16, 100, 50], [164, 74, 120, 40]]],
    [{ align: 'start' }, [[16, 16, 100, 50], [16, 74, 120, 40]]],
    [{ align: 'weird' as 'start' }, [[16, 16, 100, 50], [16, 74, 120, 40]]],
    [{ direction: 'horizontal', align: 'start' }, [[16, 16, 100, 50], [124, 16, 120, 40]]],
    [{ direction: 'row', align: 'center' }, [[16, 16 + 159, 100, 50], [124, 16 + 164, 120, 40]]],
    [{ direction: 'horizontal', align: 'end' }, [[16, 334, 100, 50], [124, 344, 120, 40]]],
    [{ direction: 'horizontal', align: 'stretch' }, [[16, 16, 100, 368], [124, 16, 120, 368]]],
    // Negative padding sides and a negative gap count as 0.
    [{ gap: -5, padding: { top: -4, right: 0, bottom: 0, left: -3 }, align: 'stretch' }, [[0, 0, 300, 50], [0, 50, 300, 40]]],
  ])('%j', (layout, expected) => {
    const rects = layoutFrameChildren(frame('f', children, layout))
    expect(rects.map((r) => [r.x, r.y, r.width, r.height])).toEqual(expected)
    expect(rects.every((r) => r.rotation === 7)).toBe(true)
  })

  it('centres a child wider than the inner box to before the padding', () => {
    const [rect] = layoutFrameChildren(frame('f', [sized('w', 400, 10)], { align: 'center' }))
    expect(rect.x).toBe(16 + (268 - 400) / 2)
  })

  it('lays out a stretched inner frame in its stored size', () => {
    const inner = frame('inner', [sized('x', 10, 10)], { align: 'end' }, {
      transform: { x: 0, y: 0, width: 100, height: 100, rotation: 0 },
    })
    const [outer] = evaluateScene(scene([frame('outer', [inner], { align: 'stretch' })]), 0)
    expect(outer.children[0].transform.width).toBe(268)
    // Inner box of the stored 100 wide frame is 68: x = 16 + 68 - 10.
    expect(outer.children[0].children[0].transform.x).toBe(74)
  })

  it('normalizePadding makes negative sides 0', () => {
    expect(normalizePadding({ top: -1, right: 2, bottom: -0.5, left: 0 })).toEqual({ top: 0, right: 2, bottom: 0, left: 0 })
  })
})

describe('grid snapping', () => {
  it.each([
    [4, 8],
    [3.9, 0],
    [12, 16],
    [-4, 0],
    [-12, -8],
    [7.5, 8],
    [100, 104],
  ])('snapToGrid(%f) is %f', (value, expected) => {
    expect(snapToGrid(value)).toBe(expected)
  })

  it('snapRectToGrid snaps the box, keeps rotation, and never yields a negative size', () => {
    expect(snapRectToGrid({ x: 3, y: 13, width: 3, height: -20, rotation: 33.3 })).toEqual({
      x: 0,
      y: 16,
      width: 0,
      height: 0,
      rotation: 33.3,
    })
  })
})
