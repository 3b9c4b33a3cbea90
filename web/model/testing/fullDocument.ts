// A document that holds one of everything the model has: every element kind
// (a group and a frame with children), every effect, an animation of every
// property with both easings, an asset of every kind, an audio track and a
// marker. Ids are short and readable.
import {
  createArrowElement,
  createBlendModeEffect,
  createBlurEffect,
  createDefaultDocument,
  createDropShadowEffect,
  createEllipseElement,
  createGroupElement,
  createHeadlineElement,
  createImageElement,
  createLineElement,
  createPolygonElement,
  createAccentBlockElement,
  createScene,
} from '../factories'
import { createPresetAnimation } from '../presets'
import type { Animation, Asset, Element, FrameElement, PathElement, VideoDocument } from '../types'

const PRESETS = ['fade', 'slide', 'scale', 'typewriter', 'rotate', 'color', 'videoStart'] as const

function animations(prefix: string): Animation[] {
  return PRESETS.map((preset, i) => {
    const animation = createPresetAnimation(preset)
    const withIds = {
      ...animation,
      id: `${prefix}-a${i}`,
      keyframes: animation.keyframes.map((keyframe, k) => ({ ...keyframe, id: `${prefix}-a${i}-k${k}` })),
    }
    // Every other animation eases by a curve.
    return i % 2 === 1 ? { ...withIds, easing: { type: 'cubic-bezier', x1: 0.4, y1: 0, x2: 0.2, y2: 1 } } : withIds
  })
}

function effects(prefix: string) {
  return [
    { ...createDropShadowEffect(), id: `${prefix}-shadow` },
    { ...createDropShadowEffect(), id: `${prefix}-spread`, spread: 3 },
    { ...createBlurEffect(), id: `${prefix}-blur` },
    { ...createBlendModeEffect(), id: `${prefix}-blend` },
  ]
}

function decorate<E extends Element>(element: E, id: string): E {
  return { ...element, id, animations: animations(id), effects: effects(id) }
}

export const FULL_ASSETS: Asset[] = [
  { id: 'asset_img', name: 'photo.png', kind: 'image', source: 'asset://0000000a', hash: '0000000a', mimeType: 'image/png', size: 10 },
  { id: 'asset_vid', name: 'clip.mp4', kind: 'video', source: 'asset://0000000b', hash: '0000000b', mimeType: 'video/mp4', size: 20 },
  { id: 'asset_aud', name: 'tune.mp3', kind: 'audio', source: 'asset://0000000c', hash: '0000000c', mimeType: 'audio/mpeg', size: 30 },
]

export function fullDocument(): VideoDocument {
  const base = createDefaultDocument('Everything')
  const path: PathElement = {
    ...createEllipseElement('Path'),
    type: 'path',
    d: 'M0 0 L100 0 L50 80 Z',
    fill: '#22C55E',
    stroke: '#000000',
    strokeWidth: 2,
    strokeAlignment: 'center',
    fillRule: 'evenodd',
  } as unknown as PathElement
  const frame: FrameElement = {
    ...createGroupElement('Frame'),
    type: 'frame',
    layout: { direction: 'vertical', gap: 8, padding: { top: 4, right: 4, bottom: 4, left: 4 }, align: 'stretch', clip: true },
    background: { color: '#1E293B' },
    children: [decorate(createEllipseElement('In frame'), 'frame-child')],
  }
  const star = { ...createPolygonElement('Star', 5), innerRadius: 0.5 }
  const elements: Element[] = [
    decorate(createHeadlineElement('Hello\nworld'), 'text'),
    decorate(createAccentBlockElement(), 'rect'),
    decorate({ ...createAccentBlockElement('Round'), shape: 'ellipse', stroke: '#FFFFFF', strokeWidth: 4, strokeAlignment: 'outside' }, 'roundshape'),
    decorate(createEllipseElement(), 'ellipse'),
    decorate(createPolygonElement(), 'polygon'),
    decorate(star, 'star'),
    decorate(createLineElement(), 'line'),
    decorate({ ...createArrowElement(), tailStyle: 'outline' }, 'arrow'),
    decorate(path, 'path'),
    decorate(createImageElement('asset_img', 'Photo'), 'image'),
    decorate({ ...createImageElement('asset_vid', 'Clip'), fit: 'contain' }, 'video'),
    decorate(createImageElement('asset_aud', 'Tune'), 'audio-el'),
    decorate(createGroupElement('Group', [decorate(createEllipseElement('In group'), 'group-child'), decorate(createGroupElement('Inner', [decorate(createLineElement(), 'inner-child')]), 'inner')]), 'group'),
    decorate(frame, 'frame'),
  ]
  const first = { ...createScene('One'), id: 'scene-1', elements }
  const second = {
    ...createScene('Two'),
    id: 'scene-2',
    transition: { type: 'slide' as const, durationMs: 400, easing: { type: 'preset' as const, preset: 'linear' as const }, direction: 'up' as const },
  }
  return {
    ...base,
    scenes: [first, second],
    assets: FULL_ASSETS.map((asset) => ({ ...asset })),
    globalTimeline: {
      audioTracks: [
        { id: 'track-1', name: 'Tune', assetId: 'asset_aud', startTimeMs: 500, trimStartMs: 100, trimEndMs: 0, volume: 0.8, muted: false, fadeInMs: 200, fadeOutMs: 300 },
        { id: 'track-2', name: 'Muted', assetId: 'asset_aud', startTimeMs: 0, trimStartMs: 0, trimEndMs: 4000, volume: 1, muted: true, fadeInMs: 0, fadeOutMs: 0 },
      ],
      markers: [{ id: 'marker-1', globalTimeMs: 1200, name: 'Beat', color: '#FBBF24' }],
    },
  }
}
