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

import { isCssColor } from './cssColor'
import {
  changedListProblem,
  distinctIds,
  either,
  flag,
  isRecordValue,
  lazy,
  list,
  nullable,
  number,
  oneOf,
  optional,
  problemOf,
  record,
  refine,
  tagged,
  text,
  textWhere,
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
/** The longest name a document, scene or element may carry (the New Project dialog holds its field to it). */
export const MAX_NAME_LENGTH = NAME_LENGTH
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
 * A CSS colour the views can paint: "#" and 3, 4, 6 or 8 hex digits, a named
 * colour, or a colour function of plain numbers that the page's CSS reads.
 * Texts go into style values and canvas styles, so nothing else gets in.
 */
const color = textWhere(200, isCssColor, 'a colour such as "#1D4ED8"')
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
    keyframes: distinctIds(list(keyframe, MAX_KEYFRAMES), "the animation's keyframes"),
    easing,
    colorTarget: optional(oneOf(['fill', 'stroke', 'textColor'])),
    videoStartOffsetMs: optional(number(VIDEO_OFFSET_MS)),
  }),
  (value, depth, reference) => {
    const valueSchema = KEYFRAME_VALUES[value.property]
    // Values a move left where they were were checked for this property already.
    const before = (reference as Animation | undefined)?.property === value.property ? (reference as Animation).keyframes : []
    for (let i = 0; i < value.keyframes.length; i += 1) {
      const keyframeValue = value.keyframes[i].value
      if (i < before.length && keyframeValue === before[i].value) continue
      const found = valueSchema.check(keyframeValue, depth + 2)
      if (found !== null) return `.keyframes[${i}].value${found}`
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

const timing = refine(record<Timing>({ startMs: number(ELEMENT_START_MS), durationMs: number(ELEMENT_DURATION_MS) }), (value) =>
  value.startMs + value.durationMs <= ELEMENT_END_MS ? null : `: expected an end (startMs + durationMs) of at most ${ELEMENT_END_MS}`,
)

/** The fields every element carries, without `type`, which each kind names itself. */
const base: Omit<Fields<ElementBase>, 'type'> = {
  id,
  name,
  transform,
  timing,
  animations: distinctIds(list(animation, MAX_ANIMATIONS), "the element's animations"),
  effects: optional(distinctIds(list(effect, MAX_EFFECTS), "the element's effects")),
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

const sceneHeadFields: Fields<Omit<Scene, 'elements'>> = {
  id,
  name,
  durationMs: number(SCENE_DURATION_MS),
  background: record({ color }),
  transition,
}
/** A scene without its elements: what a change of its element list checks besides the new elements. */
const sceneHead = record<Omit<Scene, 'elements'>>(sceneHeadFields)
const scene = record<Scene>({ ...sceneHeadFields, elements: list(element, MAX_ELEMENTS) })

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

const documentHeadFields: Fields<Omit<VideoDocument, 'scenes' | 'assets' | 'globalTimeline'>> = {
  // Read by no view: the file's own version is checked when it is opened.
  version: unread(),
  id,
  name,
  createdAt: unread(),
  updatedAt: unread(),
  canvas: record({ width: number({ min: 1, max: 100_000 }), height: number({ min: 1, max: 100_000 }) }),
  // Carried for the project; no operation of the editor reads them.
  tokens: unread(),
}
/** The document's own fields, without its lists. */
const documentHead = record<Omit<VideoDocument, 'scenes' | 'assets' | 'globalTimeline'>>(documentHeadFields)
const videoDocument = record<VideoDocument>({
  ...documentHeadFields,
  scenes: list(scene, MAX_SCENES),
  assets: list(asset, MAX_ASSETS),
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

/** The first element id that the list repeats, at any depth of groups and frames. */
export function repeatedElementId(elements: readonly Element[], seen = new Set<string>()): string | null {
  // A plain walk: it runs over the whole scene after every edit of it.
  for (const element of elements) {
    if (seen.has(element.id)) return element.id
    seen.add(element.id)
    if (element.type === 'group' || element.type === 'frame') {
      const repeated = repeatedElementId(element.children, seen)
      if (repeated !== null) return repeated
    }
  }
  return null
}

/**
 * Identifiers name one record where they are looked up: scenes in the
 * document; elements in their scene, at every depth; assets, audio tracks and
 * markers in their lists. Removal and undo go by id, so a repeat would make a
 * later command act on the wrong record. Worded like the adds' refusals.
 */
export function duplicateIdProblem(document: VideoDocument): Problem {
  return (
    repeatedIdProblem(document.scenes, 'Scene') ??
    firstOf(document.scenes, (each) => elementRepeatProblem(each.elements)) ??
    repeatedIdProblem(document.assets, 'Asset') ??
    repeatedIdProblem(document.globalTimeline.audioTracks, 'Audio track') ??
    repeatedIdProblem(document.globalTimeline.markers, 'Marker')
  )
}

function repeatedIdProblem(entries: ReadonlyArray<{ id: string }>, kind: string): Problem {
  const repeated = firstRepeat(entries.map((entry) => entry.id))
  return repeated === null ? null : `${kind} already exists: ${repeated}`
}

function elementRepeatProblem(elements: readonly Element[]): Problem {
  const repeated = repeatedElementId(elements)
  return repeated === null ? null : `Element already exists: ${repeated}`
}

function firstOf<T>(entries: readonly T[], problemOf: (entry: T) => Problem): Problem {
  for (const entry of entries) {
    const problem = problemOf(entry)
    if (problem) return problem
  }
  return null
}

// ---------------------------------------------------------------------------
// What a change leaves behind

/** Where records land, counted from the document: its lists' entries, a scene's elements, the timeline's entries. */
const SCENE_DEPTH = 1
const ELEMENT_DEPTH = 2
const ASSET_DEPTH = 1
const TIMELINE_ENTRY_DEPTH = 2

function sceneChangeProblem(previous: Scene | undefined, next: Scene, path: string): Problem {
  if (!previous) return problemOf(scene, next, path, SCENE_DEPTH) ?? elementRepeatProblem(next.elements)
  const head = problemOf(sceneHead, next, path, SCENE_DEPTH)
  if (head || next.elements === previous.elements) return head
  // A top-level element kept as it was is still at its depth; a moved or
  // nested one is a new record along its path and is checked where it landed.
  return (
    changedListProblem(element, MAX_ELEMENTS, previous.elements, next.elements, `${path}.elements`, ELEMENT_DEPTH) ??
    elementRepeatProblem(next.elements)
  )
}

function scenesChangeProblem(previous: readonly Scene[], next: unknown, path: string): Problem {
  if (!Array.isArray(next)) return `${path}: expected a list`
  if (next.length > MAX_SCENES) return `${path}: expected a list of at most ${MAX_SCENES} entries`
  const kept = new Set<unknown>(previous)
  const byId = new Map(previous.map((each) => [each.id, each]))
  for (let i = 0; i < next.length; i += 1) {
    if (kept.has(next[i])) continue
    const problem = sceneChangeProblem(byId.get((next[i] as Partial<Scene> | null)?.id ?? ''), next[i] as Scene, `${path}[${i}]`)
    if (problem) return problem
  }
  return repeatedIdProblem(next as Scene[], 'Scene')
}

function timelineChangeProblem(previous: GlobalTimeline, next: unknown, path: string): Problem {
  if (!isRecordValue(next)) return `${path}: expected an object`
  const tracks = next.audioTracks as AudioTrack[]
  const markers = next.markers as Marker[]
  return (
    (tracks === previous.audioTracks
      ? null
      : changedListProblem(audioTrack, MAX_AUDIO_TRACKS, previous.audioTracks, tracks, `${path}.audioTracks`, TIMELINE_ENTRY_DEPTH) ??
        repeatedIdProblem(tracks, 'Audio track')) ??
    (markers === previous.markers
      ? null
      : changedListProblem(marker, MAX_MARKERS, previous.markers, markers, `${path}.markers`, TIMELINE_ENTRY_DEPTH) ?? repeatedIdProblem(markers, 'Marker'))
  )
}

/**
 * What is wrong with the document a change left behind, given the sound one
 * before it: the same verdict as the project file's check, reached by looking
 * only at what the change rebuilt. Commands work copy-on-write, so a record
 * the two documents share was checked where it stands, and an edit of one
 * element in a large project costs that element's top-level subtree, its
 * scene's own fields and one walk over the scene's ids.
 */
export function documentChangeProblem(previous: VideoDocument, next: VideoDocument, path = 'document'): Problem {
  if (next === previous) return null
  const head = problemOf(documentHead, next, path)
  if (head) return head
  if (next.scenes !== previous.scenes) {
    const problem = scenesChangeProblem(previous.scenes, next.scenes, `${path}.scenes`)
    if (problem) return problem
  }
  if (next.assets !== previous.assets) {
    const problem =
      changedListProblem(asset, MAX_ASSETS, previous.assets, next.assets, `${path}.assets`, ASSET_DEPTH) ?? repeatedIdProblem(next.assets, 'Asset')
    if (problem) return problem
  }
  return next.globalTimeline === previous.globalTimeline ? null : timelineChangeProblem(previous.globalTimeline, next.globalTimeline, `${path}.globalTimeline`)
}

// ---------------------------------------------------------------------------
// The checks the rest of the model calls

/** `reference`: a sound element the value was made from (see Schema.check), whose unchanged parts are not looked at again. */
export function elementProblem(value: unknown, path = 'element', reference?: Element): Problem {
  return problemOf(element, value, path, 0, reference)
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
