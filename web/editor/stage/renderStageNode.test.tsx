import { afterEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render } from '@testing-library/react'
import { evaluateScene } from '../../model/sceneEvaluation'
import type { Animation, Asset, Element, Scene } from '../../model/types'
import { renderStageNode } from './renderStageNode'
import type { StageNodeHandlers } from './stageTypes'

afterEach(cleanup)

const timing = { startMs: 0, durationMs: 5000 }
const base = (id: string, type: string, extra: object = {}): Element =>
  ({
    id,
    name: id,
    type,
    transform: { x: 10, y: 20, width: 200, height: 100, rotation: 0 },
    timing,
    animations: [],
    visible: true,
    ...extra,
  }) as unknown as Element
const shape = (id: string, extra: object = {}) => base(id, 'shape', { shape: 'rect', fill: '#1D4ED8', stroke: null, strokeWidth: 0, ...extra })
const colorAnimation = (target: string): Animation => ({
  id: 'c',
  property: 'color',
  colorTarget: target as Animation['colorTarget'],
  easing: { type: 'preset', preset: 'linear' },
  keyframes: [
    { id: 'k1', timeMs: 0, value: '#ff0000' },
    { id: 'k2', timeMs: 1000, value: '#ff0000' },
  ],
})

function handlers(): StageNodeHandlers & { [K in keyof StageNodeHandlers]: ReturnType<typeof vi.fn> } {
  return { onSelect: vi.fn(), onStartDrag: vi.fn(), onStartResize: vi.fn(), onStartRotate: vi.fn() } as never
}

function draw(elements: Element[], selected: string[] = [], assets: Asset[] = [], timeMs = 500) {
  const scene = { id: 's', name: 's', durationMs: 5000, background: { color: '#000' }, elements } as unknown as Scene
  const h = handlers()
  const view = render(<div data-testid="scene">{evaluateScene(scene, timeMs).map((node) => renderStageNode(node, assets, selected, h))}</div>)
  const box = (id: string) => view.container.querySelector(`[data-element-id="${id}"]`) as HTMLElement | null
  return { h, view, box }
}

describe('renderStageNode', () => {
  it('draws nothing for a hidden element or its children, and paints groups back to front', () => {
    const hiddenGroup = base('hg', 'group', { visible: false, children: [shape('inner')] })
    const group = base('g', 'group', { children: [shape('A'), shape('B')] })
    const { box } = draw([hiddenGroup, group])
    expect(box('hg')).toBeNull()
    expect(box('inner')).toBeNull()
    const children = [...box('g')!.children].map((child) => child.getAttribute('data-element-id'))
    expect(children).toEqual(['A', 'B'])
    expect(box('g')!.className).toBe('canvas-element group')
  })

  it('selects and drags a top-level element; a group child is reached by double-click, then drags alone', () => {
    const group = base('g', 'group', { children: [shape('A')] })
    let view = draw([group])
    fireEvent.pointerDown(view.box('A')!, { shiftKey: true })
    expect(view.h.onSelect.mock.calls).toEqual([['g', { shift: true, meta: false }]])
    expect(view.h.onStartDrag.mock.calls[0][0]).toBe('g')
    fireEvent.doubleClick(view.box('A')!, { ctrlKey: true })
    expect(view.h.onSelect.mock.calls[1]).toEqual(['A', { shift: false, meta: true }])
    cleanup()

    view = draw([group], ['A'])
    fireEvent.pointerDown(view.box('A')!)
    expect(view.h.onSelect.mock.calls).toEqual([['A', { shift: false, meta: false }]])
    expect(view.h.onStartDrag.mock.calls.map((call) => call[0])).toEqual(['A'])
    expect(view.box('A')!.style.cursor).toBe('move')
  })

  it('marks selected boxes and leaves their handles to the selection layer', () => {
    const { box } = draw([shape('S'), base('g', 'group', { children: [] })], ['S', 'g'])
    expect(box('S')!.className).toBe('canvas-element shape selected')
    // Inside the box the handles would be clipped by it, by a clipping frame or by the scene.
    expect(box('S')!.querySelector('.resize-handle, .rotation-handle')).toBeNull()
    // A selected group: outline only.
    expect(box('g')!.querySelector('.selection-outline')).not.toBeNull()
    expect(box('g')!.querySelectorAll('.resize-handle')).toHaveLength(0)
  })

  it('applies colour overrides only to targets the kind has', () => {
    const strokeShape = shape('S', { stroke: '#00ff00', strokeWidth: 2, animations: [colorAnimation('stroke')] })
    const textFill = base('T', 'text', { text: 'Hi', font: { family: 'Source Sans 3', size: 20, weight: 400, color: '#ffffff', align: 'left' }, animations: [colorAnimation('fill')] })
    const { box } = draw([strokeShape, textFill])
    const content = box('S')!.querySelector('.element-shape') as HTMLElement
    expect(content.style.background).toBe('rgb(29, 78, 216)')
    expect(content.style.border).toBe('2px solid rgb(255, 0, 0)')
    expect(content.style.borderRadius).toBe('12px')
    const text = box('T')!.querySelector('.element-text') as HTMLElement
    expect(text.style.color).toBe('rgb(255, 255, 255)')
    expect(text.style.fontFamily).toBe('"Source Sans 3"')
  })

  it('paints a colour animation without a target on the fill, or on the text colour of a text', () => {
    const { colorTarget: _none, ...untargeted } = colorAnimation('fill')
    const filled = shape('S', { stroke: '#00ff00', strokeWidth: 2, animations: [untargeted] })
    const text = base('T', 'text', { text: 'Hi', font: { family: 'Inter', size: 20, weight: 400, color: '#ffffff', align: 'left' }, animations: [untargeted] })
    const { box } = draw([filled, text])
    const content = box('S')!.querySelector('.element-shape') as HTMLElement
    expect(content.style.background).toBe('rgb(255, 0, 0)')
    expect(content.style.border).toBe('2px solid rgb(0, 255, 0)')
    expect((box('T')!.querySelector('.element-text') as HTMLElement).style.color).toBe('rgb(255, 0, 0)')
  })

  it('clips text by its reveal and draws arrows with the head style', () => {
    const reveal: Animation = {
      id: 'r',
      property: 'reveal',
      easing: { type: 'preset', preset: 'linear' },
      keyframes: [{ id: 'k', timeMs: 0, value: 0.25 }],
    }
    const text = base('T', 'text', { text: 'Hi', font: { family: 'Inter', size: 20, weight: 400, color: '#fff', align: 'left' }, animations: [reveal] })
    const arrow = (id: string, headStyle: string) => base(id, 'arrow', { stroke: '#fff', strokeWidth: 4, headSize: 3, headStyle, tailStyle: 'none' })
    const { box } = draw([text, arrow('filled', 'filled'), arrow('outline', 'outline'), arrow('plain', 'none')])
    expect((box('T')!.querySelector('.element-text') as HTMLElement).style.clipPath).toBe('inset(0 75% 0 0)')
    expect(box('filled')!.querySelector('marker')!.id).toBe('arrow-head-filled')
    expect(box('filled')!.querySelector('marker polygon')!.getAttribute('fill')).toBe('#fff')
    expect(box('outline')!.querySelector('marker polygon')!.getAttribute('fill')).toBe('none')
    expect(box('outline')!.querySelector('marker polygon')!.getAttribute('stroke-width')).toBe('1')
    expect(box('plain')!.querySelector('marker')).toBeNull()
    expect(box('filled')!.querySelector('line')!.getAttribute('marker-end')).toBe('url(#arrow-head-filled)')
  })

  it.each([
    ['a loaded image', { kind: 'image', source: 'data:image/png;base64,AAAA' }, 'img.element-image-img'],
    ['an image not yet loaded', { kind: 'image', source: 'asset://abcd1234' }, '.element-image .image-placeholder'],
    ['a loaded video', { kind: 'video', source: 'data:video/mp4;base64,AAAA' }, 'video.element-video'],
    ['a video not yet loaded', { kind: 'video', source: 'asset://abcd1234' }, '.element-video-placeholder'],
    ['an audio asset', { kind: 'audio', source: 'asset://abcd1234' }, '.element-audio'],
    ['a missing asset', null, '.element-image .image-placeholder'],
  ])('shows %s', (_name, asset, selector) => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const assets = asset ? ([{ id: 'asset_1', name: 'clip', hash: '1', mimeType: '', size: 1, ...asset }] as Asset[]) : []
    const { box } = draw([base('I', 'image', { assetId: 'asset_1', fit: 'contain' })], [], assets)
    expect(box('I')!.querySelector(selector)).not.toBeNull()
  })

  it('draws an unknown element type as a grey dashed box that can still be selected', () => {
    const { box, h } = draw([base('X', 'sticker')])
    expect(box('X')!.className).toBe('canvas-element')
    expect(box('X')!.style.border).toBe('1px dashed rgba(128, 128, 128, 0.5)')
    fireEvent.pointerDown(box('X')!)
    expect(h.onSelect).toHaveBeenCalledTimes(1)
  })
})
