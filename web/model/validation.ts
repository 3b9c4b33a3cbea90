// The one description of what a sound document is, and the checks derived
// from it. Every record that reaches the document passes here first: project
// files, editor commands (the panels', pastes, imports, the agent's) and the
// documents a new project or a template installs. It holds every field that a
// view reads (stage, layers panel, inspector, timeline, preview audio, export)
// with its type, and a bound wherever a loop, an allocation or a layout
// depends on the number: polygon sides, blur radii, sizes, durations, list
// and text lengths. Past the check the views trust the document.
//
// Messages name the field: "document.scenes[0].elements[2].font.family:
// expected a string".

import {
  either,
  flag,
  lazy,
  list,
  nullable,
  number,
  oneOf,
  optional,
  pattern,
  problemOf,
  record,
  refine,
  tagged,
  text,
  unread,
  type Fields,
  type Problem,
  type Schema,
} from './schema'
import type {
  Animation,
  AnimationProperty,
  Asset,
  AudioTrack,
  CubicBezierEasing,
  Easing,
  Effect,
  Element,
  ElementBase,
  FontStyle,
  FrameLayout,
  GlobalTimeline,
  Keyframe,
  KeyframeValue,
  Marker,
  PositionOffset,
  PresetEasing,
  Scene,
  SceneTransition,
  Selection,
  Timing,
  Transform,
  VideoDocument,
} from './types'
import { BLEND_MODE_VALUES } from './types'

export type { Problem } from './schema'

// ---------------------------------------------------------------------------
// Bounds

/** Lengths of texts. Identifiers are generated ("el_m3k1_4f2a_17"); names are typed or file names. */
const ID_LENGTH = 256
const NAME_LENGTH = 10_000
export const TEXT_LENGTH = 100_000
const PATH_DATA_LENGTH = 1_000_000
/** An asset's source may be a data URL from an older project: as long as a message may be. */
const SOURCE_LENGTH = 64 * 1024 * 1024

// Ranges that the editor's own fields and drags clamp to, exported so that
// they read them from here and never write a value this check refuses.

export interface Range {
  readonly min: number
  readonly max: number
}

/** The value brought into the range; a value that is not a number gives `min`. */
export function clampToRange(value: number, range: Range): number {
  if (Number.isNaN(value)) return range.min
  return Math.min(range.max, Math.max(range.min, value))
}

/** Positions and sizes in preview units (1280 across); far outside every frame and still drawable. */
export const COORDINATE: Range = { min: -1_000_000, max: 1_000_000 }
export const SIZE: Range = { min: 0, max: 100_000 }
const ROTATION: Range = { min: -1_000_000, max: 1_000_000 }
/**
 * A scene's length: six hours. The timeline draws and snaps to any span of it
 * at every zoom (its grid is computed for the visible part only), and the
 * export's frame loop and playback run along it.
 */
export const SCENE_DURATION_MS: Range = { min: 0, max: 21_600_000 }
/**
 * An element's window in scene time lies within the longest scene, so that a
 * drag that grows its scene to hold it always can: the start from the longest
 * scene's length before the scene's start, the end no later than that length.
 */
export const ELEMENT_START_MS: Range = { min: -SCENE_DURATION_MS.max, max: SCENE_DURATION_MS.max }
export const ELEMENT_DURATION_MS: Range = { min: 0, max: SCENE_DURATION_MS.max }
export const ELEMENT_END_MS = SCENE_DURATION_MS.max
/**
 * A timing the editor writes, brought within these bounds: the duration first,
 * then the start, so that a window carried past the longest scene keeps its
 * length and stops at the end. A value that is not a number counts as 0.
 */
export function fitElementTiming(startMs: number, durationMs: number): { startMs: number; durationMs: number } {
  const duration = clampToRange(Number.isFinite(durationMs) ? durationMs : 0, ELEMENT_DURATION_MS)
  const start = clampToRange(Number.isFinite(startMs) ? startMs : 0, { min: ELEMENT_START_MS.min, max: ELEMENT_END_MS - duration })
  return { startMs: start, durationMs: duration }
}
/** Keyframe times count from the element's start and stay within the longest element. */
export const KEYFRAME_TIME_MS: Range = { min: 0, max: ELEMENT_DURATION_MS.max }
/** Markers lie within the longest document: every scene at its longest, back to back. */
export const MAX_SCENES = 1_000
export const MARKER_TIME_MS: Range = { min: 0, max: MAX_SCENES * SCENE_DURATION_MS.max }
/** A position in a video's content that its playback animation starts from. */
export const VIDEO_OFFSET_MS: Range = { min: 0, max: 1_000_000_000 }
/** Audio on document time: its start, its trims (positions in the file) and fades. */
const AUDIO_TIME_MS: Range = { min: -1_000_000_000, max: 1_000_000_000 }
const STROKE_WIDTH: Range = { min: 0, max: 10_000 }
const RADIUS: Range = { min: 0, max: 1_000_000 }

/**
 * How many entries a list may hold. The timeline draws a row for every
 * animation of the selected element and every audio track, and a line and a
 * chip for every marker: these are as many as it draws in well under a tenth
 * of a second.
 */
export const MAX_ELEMENTS = 10_000
export const MAX_ANIMATIONS = 100
export const MAX_KEYFRAMES = 10_000
const MAX_EFFECTS = 100
const MAX_ASSETS = 10_000
export const MAX_AUDIO_TRACKS = 100
export const MAX_MARKERS = 1_000

// ---------------------------------------------------------------------------
// Leaves

const id = text(ID_LENGTH)
const name = text(NAME_LENGTH)

/**
 * A CSS colour the views can paint and the colour field can read: "#" and 3, 4,
 * 6 or 8 hex digits, a keyword ("transparent"), or a colour function of plain
 * numbers. Texts go into style values and canvas styles, so nothing else gets in.
 */
const color = pattern(
  200,
  /^(#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})|[a-z]+|(rgba?|hsla?|hwb|lab|lch|oklab|oklch)\([0-9a-z.,%\s/+-]*\))$/i,
  'a colour such as "#1D4ED8"',
)
const optionalColor = nullable(color)

// ---------------------------------------------------------------------------
// Animation

const presetEasing = record<PresetEasing>({
  type: oneOf(['preset']),
  preset: oneOf(['ease-in', 'ease-out', 'ease-in-out', 'linear']),
})

const bezierCoordinate = number({ min: -1_000, max: 1_000 })
const cubicBezierEasing = record<CubicBezierEasing>({
  type: oneOf(['cubic-bezier']),
  x1: bezierCoordinate,
  y1: bezierCoordinate,
  x2: bezierCoordinate,
  y2: bezierCoordinate,
})

const easing: Schema<Easing> = tagged<Easing, 'type'>('type', { preset: presetEasing, 'cubic-bezier': cubicBezierEasing })

const offset = record<PositionOffset>({ x: number(COORDINATE), y: number(COORDINATE) })

/** What a keyframe of each property holds. */
const KEYFRAME_VALUES: Record<AnimationProperty, Schema<KeyframeValue>> = {
  opacity: number({ min: -1_000, max: 1_000 }),
  // The export draws a scaled element through a layer of the scaled size.
  scale: number({ min: -100, max: 100 }),
  position: offset,
  reveal: number({ min: -1_000, max: 1_000 }),
  rotation: number(ROTATION),
  color: either(oneOf(['current']), color),
  videoPlayback: number({ min: -1_000, max: 1_000 }),
}

const keyframe = record<Keyframe>({
  id,
  timeMs: number(KEYFRAME_TIME_MS),
  // Checked against the animation's property below.
  value: unread(),
})

const animationProperty = oneOf<AnimationProperty>(['opacity', 'scale', 'position', 'reveal', 'rotation', 'color', 'videoPlayback'])

const animation: Schema<Animation> = refine(
  record<Animation>({
    id,
    preset: optional(oneOf(['fade', 'slide', 'scale', 'typewriter', 'rotate', 'color', 'videoStart'])),
    property: animationProperty,
    keyframes: list(keyframe, MAX_KEYFRAMES),
    easing,
    colorTarget: optional(oneOf(['fill', 'stroke', 'textColor'])),
    videoStartOffsetMs: optional(number(VIDEO_OFFSET_MS)),
  }),
  (value, path, depth) => {
    const valueSchema = KEYFRAME_VALUES[value.property]
    for (let i = 0; i < value.keyframes.length; i += 1) {
      const problem = valueSchema.check(value.keyframes[i].value, `${path}.keyframes[${i}].value`, depth + 2)
      if (problem) return problem
    }
    return null
  },
)

// ---------------------------------------------------------------------------
// Effects

const effect: Schema<Effect> = tagged<Effect, 'type'>('type', {
  dropShadow: record({
    id,
    type: oneOf(['dropShadow']),
    enabled: flag(),
    offsetX: number({ min: -10_000, max: 10_000 }),
    offsetY: number({ min: -10_000, max: 10_000 }),
    blur: number({ min: 0, max: 1_000 }),
    spread: number({ min: -1_000, max: 1_000 }),
    color,
  }),
  blur: record({
    id,
    type: oneOf(['blur']),
    enabled: flag(),
    // The export blurs on pixels through a layer three radii wider on each side.
    amount: number({ min: 0, max: 200 }),
  }),
  blendMode: record({
    id,
    type: oneOf(['blendMode']),
    enabled: flag(),
    mode: oneOf(BLEND_MODE_VALUES),
  }),
})

// ---------------------------------------------------------------------------
// Elements

const transform = record<Transform>({
  x: number(COORDINATE),
  y: number(COORDINATE),
  width: number(SIZE),
  height: number(SIZE),
  rotation: number(ROTATION),
})

const timing = refine(record<Timing>({ startMs: number(ELEMENT_START_MS), durationMs: number(ELEMENT_DURATION_MS) }), (value, path) =>
  value.startMs + value.durationMs <= ELEMENT_END_MS ? null : `${path}: expected an end (startMs + durationMs) of at most ${ELEMENT_END_MS}`,
)

/** The fields every element carries, without `type`, which each kind names itself. */
const base: Omit<Fields<ElementBase>, 'type'> = {
  id,
  name,
  transform,
  timing,
  animations: list(animation, MAX_ANIMATIONS),
  effects: optional(list(effect, MAX_EFFECTS)),
  visible: flag(),
}

const strokeWidth = number(STROKE_WIDTH)
const strokeAlignment = optional(oneOf(['center', 'inside', 'outside']))
const cornerRadius = optional(number(RADIUS))

const font = record<FontStyle>({
  family: text(1_000),
  size: number({ min: 0, max: 10_000 }),
  weight: number({ min: 1, max: 1_000 }),
  color,
  align: oneOf(['left', 'center', 'right']),
  verticalAlign: optional(oneOf(['top', 'middle', 'bottom'])),
})

const frameLayout = record<FrameLayout>({
  direction: text(100),
  gap: number(COORDINATE),
  padding: record({ top: number(COORDINATE), right: number(COORDINATE), bottom: number(COORDINATE), left: number(COORDINATE) }),
  align: oneOf(['start', 'center', 'end', 'stretch']),
  clip: flag(),
})

const children: Schema<Element[]> = list(
  lazy(() => element),
  MAX_ELEMENTS,
)

const arrowEnd = oneOf(['filled', 'outline', 'none'])

const element: Schema<Element> = tagged<Element, 'type'>('type', {
  text: record({ ...base, type: oneOf(['text']), text: text(TEXT_LENGTH), font }),
  shape: record({
    ...base,
    type: oneOf(['shape']),
    shape: oneOf(['rect', 'ellipse']),
    fill: optionalColor,
    stroke: optionalColor,
    strokeWidth,
    strokeAlignment,
    cornerRadius,
  }),
  ellipse: record({ ...base, type: oneOf(['ellipse']), fill: optionalColor, stroke: optionalColor, strokeWidth, strokeAlignment }),
  polygon: record({
    ...base,
    type: oneOf(['polygon']),
    // The stage and the export draw one vertex (two for a star) per side.
    sides: number({ min: 3, max: 1_000, whole: true }),
    fill: optionalColor,
    stroke: optionalColor,
    strokeWidth,
    strokeAlignment,
    cornerRadius,
    innerRadius: optional(number({ min: -1_000, max: 1_000 })),
  }),
  line: record({ ...base, type: oneOf(['line']), stroke: color, strokeWidth, strokeCap: oneOf(['butt', 'round', 'square']) }),
  arrow: record({
    ...base,
    type: oneOf(['arrow']),
    stroke: color,
    strokeWidth,
    headSize: number({ min: 0, max: 10_000 }),
    headStyle: arrowEnd,
    tailStyle: arrowEnd,
  }),
  path: record({
    ...base,
    type: oneOf(['path']),
    d: text(PATH_DATA_LENGTH),
    fill: optionalColor,
    stroke: optionalColor,
    strokeWidth,
    strokeAlignment,
    fillRule: oneOf(['nonzero', 'evenodd']),
  }),
  image: record({
    ...base,
    type: oneOf(['image']),
    assetId: id,
    fit: optional(oneOf(['cover', 'contain'])),
    borderRadius: optional(number(RADIUS)),
    aspectRatioLocked: optional(flag()),
  }),
  group: record({ ...base, type: oneOf(['group']), children }),
  frame: record({ ...base, type: oneOf(['frame']), layout: frameLayout, background: record({ color }), children }),
})

// ---------------------------------------------------------------------------
// Scenes, assets, the global timeline and the document

const transition = record<SceneTransition>({
  type: oneOf(['none', 'fade', 'slide', 'diffuse']),
  durationMs: number(SCENE_DURATION_MS),
  easing,
  direction: optional(oneOf(['left', 'right', 'up', 'down'])),
})

const scene = record<Scene>({
  id,
  name,
  durationMs: number(SCENE_DURATION_MS),
  background: record({ color }),
  elements: list(element, MAX_ELEMENTS),
  transition,
})

const asset = record<Asset>({
  id,
  name,
  kind: oneOf(['image', 'video', 'audio']),
  source: text(SOURCE_LENGTH),
  // Absent, the hash is taken from an "asset://" source.
  hash: optional(text(ID_LENGTH)) as Schema<string>,
  mimeType: text(ID_LENGTH),
  size: number({ min: 0, max: Number.MAX_SAFE_INTEGER }),
})

const audioTime = number(AUDIO_TIME_MS)

const audioTrack = record<AudioTrack>({
  id,
  name,
  assetId: id,
  startTimeMs: audioTime,
  trimStartMs: audioTime,
  trimEndMs: audioTime,
  volume: number({ min: 0, max: 100 }),
  muted: flag(),
  fadeInMs: audioTime,
  fadeOutMs: audioTime,
})

const marker = record<Marker>({ id, globalTimeMs: number(MARKER_TIME_MS), name, color })

const globalTimeline = record<GlobalTimeline>({
  audioTracks: list(audioTrack, MAX_AUDIO_TRACKS),
  markers: list(marker, MAX_MARKERS),
})

const videoDocument = record<VideoDocument>({
  // Read by no view: the file's own version is checked when it is opened.
  version: unread(),
  id,
  name,
  createdAt: unread(),
  updatedAt: unread(),
  canvas: record({ width: number({ min: 1, max: 100_000 }), height: number({ min: 1, max: 100_000 }) }),
  scenes: list(scene, MAX_SCENES),
  assets: list(asset, MAX_ASSETS),
  // Carried for the project; no operation of the editor reads them.
  tokens: unread(),
  globalTimeline,
})

const selection = record<Selection>({
  sceneId: optional(nullable(id)) as Schema<string | null>,
  elementIds: list(id, MAX_ELEMENTS),
})

// ---------------------------------------------------------------------------
// Identifiers

function firstRepeat(ids: Iterable<string>): string | null {
  const seen = new Set<string>()
  for (const value of ids) {
    if (seen.has(value)) return value
    seen.add(value)
  }
  return null
}

function* elementIds(elements: readonly Element[]): Generator<string> {
  for (const element of elements) {
    yield element.id
    if (element.type === 'group' || element.type === 'frame') yield* elementIds(element.children)
  }
}

/** The first element id that the list repeats, at any depth of groups and frames. */
export function repeatedElementId(elements: readonly Element[]): string | null {
  return firstRepeat(elementIds(elements))
}

/**
 * Identifiers name one record where they are looked up: scenes in the
 * document; elements in their scene, at every depth; assets, audio tracks and
 * markers in their lists. Removal and undo go by id, so a repeat would make a
 * later command act on the wrong record. Worded like the adds' refusals.
 */
export function duplicateIdProblem(document: VideoDocument): Problem {
  const scene = firstRepeat(document.scenes.map((s) => s.id))
  if (scene !== null) return `Scene already exists: ${scene}`
  for (const each of document.scenes) {
    const repeated = repeatedElementId(each.elements)
    if (repeated !== null) return `Element already exists: ${repeated}`
  }
  const assetId = firstRepeat(document.assets.map((a) => a.id))
  if (assetId !== null) return `Asset already exists: ${assetId}`
  const track = firstRepeat(document.globalTimeline.audioTracks.map((t) => t.id))
  if (track !== null) return `Audio track already exists: ${track}`
  const markerId = firstRepeat(document.globalTimeline.markers.map((m) => m.id))
  if (markerId !== null) return `Marker already exists: ${markerId}`
  return null
}

// ---------------------------------------------------------------------------
// The checks the rest of the model calls

export function elementProblem(value: unknown, path = 'element'): Problem {
  return problemOf(element, value, path)
}

export function sceneProblem(value: unknown, path = 'scene'): Problem {
  return problemOf(scene, value, path)
}

export function assetProblem(value: unknown, path = 'asset'): Problem {
  return problemOf(asset, value, path)
}

export function audioTrackProblem(value: unknown, path = 'audioTrack'): Problem {
  return problemOf(audioTrack, value, path)
}

/** The document's records only, without the rule on identifiers (see duplicateIdProblem). */
export function documentShapeProblem(value: unknown, path = 'document'): Problem {
  return problemOf(videoDocument, value, path)
}

export function documentProblem(value: unknown, path = 'document'): Problem {
  return documentShapeProblem(value, path) ?? duplicateIdProblem(value as VideoDocument)
}

export function nameProblem(value: unknown, path = 'name'): Problem {
  return problemOf(name, value, path)
}

export function selectionProblem(value: unknown, path = 'selection'): Problem {
  return problemOf(selection, value, path)
}
