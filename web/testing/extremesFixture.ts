// A document at the validator's maxima, for the browser test and the benchmark
// that load it into every view: the longest scene, an element as long as it
// with the most keyframes, one with the most animations, the longest text, the
// deepest nesting of groups the check lets in, and the most audio tracks and
// markers. Ids are short and readable.
import { createDefaultDocument } from '../model/factories'
import type { Animation, AudioTrack, Element, GroupElement, Marker, Scene, ShapeElement, TextElement, VideoDocument } from '../model/types'
import {
  MAX_ANIMATIONS,
  MAX_AUDIO_TRACKS,
  MAX_KEYFRAMES,
  MAX_MARKERS,
  SCENE_DURATION_MS,
  TEXT_LENGTH,
  documentProblem,
} from '../model/validation'

export const LONGEST_SCENE_MS = SCENE_DURATION_MS.max
export const EXTREMES_AUDIO_ASSET = 'asset_0badf00d'

const linear = { type: 'preset', preset: 'linear' } as const

function base(id: string, x: number, y: number, width: number, height: number) {
  return { id, name: id, transform: { x, y, width, height, rotation: 0 }, timing: { startMs: 0, durationMs: LONGEST_SCENE_MS }, animations: [] as Animation[], effects: [], visible: true }
}

function rect(id: string, x: number, y: number, width: number, height: number, fill: string): ShapeElement {
  return { ...base(id, x, y, width, height), type: 'shape', shape: 'rect', fill, stroke: null, strokeWidth: 0, cornerRadius: 0 }
}

/** An opacity animation with `count` keyframes spread evenly over the longest scene. */
function opacityKeyframes(id: string, count: number, spanMs: number): Animation {
  const step = count > 1 ? spanMs / (count - 1) : 0
  const keyframes = Array.from({ length: count }, (_, k) => ({ id: `${id}-k${k}`, timeMs: Math.round(k * step), value: k % 2 === 0 ? 1 : 0.4 }))
  return { id, property: 'opacity', keyframes, easing: linear }
}

/** Words of varied length, wrapping inside the box, exactly `length` characters in all. */
function longestText(length: number): string {
  const words = ['motion', 'graphics', 'scene', 'a', 'bold', 'story', 'frame', 'of', 'light']
  let text = ''
  for (let i = 0; text.length < length; i++) text += `${words[i % words.length]} `
  return text.slice(0, length)
}

function nested(depth: number): GroupElement {
  let inner: Element = rect('el-deepest', 0, 0, 40, 40, '#F59E0B')
  for (let level = depth; level >= 1; level--) {
    inner = { ...base(`group-${level}`, level === 1 ? 900 : 2, level === 1 ? 420 : 2, 200, 200), type: 'group', children: [inner] }
  }
  return inner as GroupElement
}

function documentWith(elements: Element[]): VideoDocument {
  const scene: Scene = {
    id: 'scene-longest',
    name: 'Longest scene',
    durationMs: LONGEST_SCENE_MS,
    background: { color: '#0B1220' },
    elements,
    transition: { type: 'none', durationMs: 500, easing: linear },
  }
  const tracks: AudioTrack[] = Array.from({ length: MAX_AUDIO_TRACKS }, (_, i) => ({
    id: `audio-${i}`,
    name: `Track ${i + 1}`,
    assetId: EXTREMES_AUDIO_ASSET,
    startTimeMs: Math.round((i / MAX_AUDIO_TRACKS) * LONGEST_SCENE_MS),
    trimStartMs: 0,
    trimEndMs: 0,
    volume: 1,
    muted: i % 2 === 1,
    fadeInMs: 0,
    fadeOutMs: 0,
  }))
  const markers: Marker[] = Array.from({ length: MAX_MARKERS }, (_, i) => ({
    id: `marker-${i}`,
    globalTimeMs: Math.round((i / (MAX_MARKERS - 1)) * LONGEST_SCENE_MS),
    name: `Marker ${i + 1}`,
    color: '#FBBF24',
  }))
  return {
    ...createDefaultDocument('Extremes'),
    scenes: [scene],
    assets: [{ id: EXTREMES_AUDIO_ASSET, name: 'theme.wav', kind: 'audio', source: 'asset://0badf00d', hash: '0badf00d', mimeType: 'audio/wav', size: 4844 }],
    globalTimeline: { audioTracks: tracks, markers },
  }
}

/** The deepest nesting of groups in that document that the document check lets in. */
function deepestNesting(others: Element[]): number {
  let low = 1
  let high = 400
  while (low < high) {
    const middle = Math.ceil((low + high) / 2)
    if (documentProblem(documentWith([...others, nested(middle)])) === null) low = middle
    else high = middle - 1
  }
  return low
}

export interface ExtremesFixture {
  document: VideoDocument
  /** Groups around the deepest element. */
  depth: number
}

/** Parts that a measurement may leave out, to see what each costs. */
export type ExtremesPart = 'keyframes' | 'animations' | 'text' | 'nesting' | 'tracks' | 'markers'

export function extremesFixture(omit: readonly ExtremesPart[] = []): ExtremesFixture {
  const keyframed = { ...rect('el-keyframes', 80, 80, 400, 240, '#1D4ED8'), animations: [opacityKeyframes('anim-most-keyframes', MAX_KEYFRAMES, LONGEST_SCENE_MS)] }
  const animated: ShapeElement = {
    ...rect('el-animations', 520, 80, 240, 240, '#10B981'),
    animations: Array.from({ length: MAX_ANIMATIONS }, (_, i) => opacityKeyframes(`anim-${i}`, 2, 600 + i)),
  }
  const text: TextElement = {
    ...base('el-text', 80, 360, 720, 320),
    type: 'text',
    text: longestText(TEXT_LENGTH),
    font: { family: 'Helvetica', size: 24, weight: 400, color: '#F8FAFC', align: 'left' },
  }
  const others: Element[] = [
    omit.includes('keyframes') ? { ...keyframed, animations: [opacityKeyframes('anim-most-keyframes', 2, LONGEST_SCENE_MS)] } : keyframed,
    omit.includes('animations') ? { ...animated, animations: [] } : animated,
    omit.includes('text') ? { ...text, text: 'Short' } : text,
  ]
  const depth = omit.includes('nesting') ? 1 : deepestNesting(others)
  const full = documentWith([...others, nested(depth)])
  const globalTimeline = {
    audioTracks: omit.includes('tracks') ? [] : full.globalTimeline.audioTracks,
    markers: omit.includes('markers') ? [] : full.globalTimeline.markers,
  }
  const document = { ...full, globalTimeline }
  const problem = documentProblem(document)
  if (problem) throw new Error(`The extremes fixture is refused: ${problem}`)
  return { document, depth }
}
