// The records of the project document and of the editor state. They are plain
// data: the JSON form of each record has exactly these keys, optional fields are
// left out rather than written as null, and nothing edits a record in place —
// every change goes through an editor command (commands.ts).

/** A CSS colour text; the editor writes "#RRGGBB" or "#RRGGBBAA". */
export type Color = string

/** A moment as an ISO-8601 UTC text with milliseconds ("2025-01-01T00:00:00.000Z"). */
export type Moment = string

// ---------------------------------------------------------------------------
// Geometry and time

/** An element's box in preview units; rotation in degrees clockwise about its centre. */
export interface Transform {
  x: number
  y: number
  width: number
  height: number
  rotation: number
}

/** An element's window of scene time. */
export interface Timing {
  startMs: number
  durationMs: number
}

export interface CanvasSize {
  width: number
  height: number
}

// ---------------------------------------------------------------------------
// Easing and animation

export type EasingPresetName = 'ease-in' | 'ease-out' | 'ease-in-out' | 'linear'

export interface PresetEasing {
  type: 'preset'
  preset: EasingPresetName
}

export interface CubicBezierEasing {
  type: 'cubic-bezier'
  x1: number
  y1: number
  x2: number
  y2: number
}

export type Easing = PresetEasing | CubicBezierEasing

export type AnimationProperty = 'opacity' | 'scale' | 'position' | 'reveal' | 'rotation' | 'color' | 'videoPlayback'

export type AnimationPresetName = 'fade' | 'slide' | 'scale' | 'typewriter' | 'rotate' | 'color' | 'videoStart'

export type ColorTarget = 'fill' | 'stroke' | 'textColor'

/** Offset of a "position" keyframe, added to the transform's x and y. */
export interface PositionOffset {
  x: number
  y: number
}

/**
 * A keyframe's value: a number (opacity, scale, reveal, rotation, videoPlayback),
 * an offset (position) or a colour text, "current" standing for the element's own colour.
 */
export type KeyframeValue = number | PositionOffset | string

export interface Keyframe {
  id: string
  /** Element time: milliseconds from the element's timing.startMs. */
  timeMs: number
  value: KeyframeValue
}

export interface Animation {
  id: string
  preset?: AnimationPresetName
  property: AnimationProperty
  keyframes: Keyframe[]
  easing: Easing
  /** Colour animations only; absent counts as "fill" ("textColor" for a text). */
  colorTarget?: ColorTarget
  /** Video-playback animations only; absent counts as 0. */
  videoStartOffsetMs?: number
}

// ---------------------------------------------------------------------------
// Effects

export type BlendMode =
  | 'normal'
  | 'multiply'
  | 'screen'
  | 'overlay'
  | 'darken'
  | 'lighten'
  | 'color-dodge'
  | 'color-burn'
  | 'hard-light'
  | 'soft-light'
  | 'difference'
  | 'exclusion'

/** The blend modes, in the order the effects editor lists them. */
export const BLEND_MODE_VALUES: readonly BlendMode[] = [
  'normal',
  'multiply',
  'screen',
  'overlay',
  'darken',
  'lighten',
  'color-dodge',
  'color-burn',
  'hard-light',
  'soft-light',
  'difference',
  'exclusion',
]

export interface DropShadowEffect {
  id: string
  type: 'dropShadow'
  enabled: boolean
  offsetX: number
  offsetY: number
  blur: number
  spread: number
  color: Color
}

export interface BlurEffect {
  id: string
  type: 'blur'
  enabled: boolean
  amount: number
}

export interface BlendModeEffect {
  id: string
  type: 'blendMode'
  enabled: boolean
  mode: BlendMode
}

export type Effect = DropShadowEffect | BlurEffect | BlendModeEffect

export type EffectType = Effect['type']

// ---------------------------------------------------------------------------
// Elements

export type ElementType = 'text' | 'shape' | 'ellipse' | 'polygon' | 'line' | 'arrow' | 'path' | 'image' | 'group' | 'frame'

/** Absent counts as "center". */
export type StrokeAlignment = 'center' | 'inside' | 'outside'

export type ArrowEndStyle = 'filled' | 'outline' | 'none'

export type FillRule = 'nonzero' | 'evenodd'

export type ImageFit = 'cover' | 'contain'

export interface FontStyle {
  family: string
  size: number
  weight: number
  color: Color
  align: 'left' | 'center' | 'right'
  /** Absent counts as "top". */
  verticalAlign?: 'top' | 'middle' | 'bottom'
}

export interface FramePadding {
  top: number
  right: number
  bottom: number
  left: number
}

export interface FrameLayout {
  /** "vertical" stacks top to bottom; any other value left to right. */
  direction: 'vertical' | 'horizontal' | (string & {})
  gap: number
  padding: FramePadding
  align: 'start' | 'center' | 'end' | 'stretch'
  clip: boolean
}

/** The fields every element carries. */
export interface ElementBase {
  id: string
  name: string
  type: ElementType
  transform: Transform
  timing: Timing
  animations: Animation[]
  /** Absent counts as an empty list. */
  effects?: Effect[]
  visible: boolean
}

export interface TextElement extends ElementBase {
  type: 'text'
  text: string
  font: FontStyle
}

export interface ShapeElement extends ElementBase {
  type: 'shape'
  shape: 'rect' | 'ellipse'
  fill: Color | null
  stroke: Color | null
  strokeWidth: number
  strokeAlignment?: StrokeAlignment
  cornerRadius?: number
}

export interface EllipseElement extends ElementBase {
  type: 'ellipse'
  fill: Color | null
  stroke: Color | null
  strokeWidth: number
  strokeAlignment?: StrokeAlignment
}

export interface PolygonElement extends ElementBase {
  type: 'polygon'
  sides: number
  fill: Color | null
  stroke: Color | null
  strokeWidth: number
  strokeAlignment?: StrokeAlignment
  cornerRadius?: number
  /** Strictly between 0 and 1 makes a star. */
  innerRadius?: number
}

export interface LineElement extends ElementBase {
  type: 'line'
  stroke: Color
  strokeWidth: number
  /** A line-cap keyword: "butt", "round" or "square". */
  strokeCap: string
}

export interface ArrowElement extends ElementBase {
  type: 'arrow'
  stroke: Color
  strokeWidth: number
  headSize: number
  headStyle: ArrowEndStyle
  tailStyle: ArrowEndStyle
}

export interface PathElement extends ElementBase {
  type: 'path'
  d: string
  fill: Color | null
  stroke: Color | null
  strokeWidth: number
  strokeAlignment?: StrokeAlignment
  fillRule: FillRule
}

export interface ImageElement extends ElementBase {
  type: 'image'
  assetId: string
  /** Absent counts as "contain". */
  fit?: ImageFit
  borderRadius?: number
  /** Absent counts as locked. */
  aspectRatioLocked?: boolean
}

export interface GroupElement extends ElementBase {
  type: 'group'
  children: Element[]
}

export interface FrameElement extends ElementBase {
  type: 'frame'
  layout: FrameLayout
  background: { color: Color }
  children: Element[]
}

export type Element =
  | TextElement
  | ShapeElement
  | EllipseElement
  | PolygonElement
  | LineElement
  | ArrowElement
  | PathElement
  | ImageElement
  | GroupElement
  | FrameElement

/** The element record of one kind, e.g. ElementOfType<'text'> is TextElement. */
export type ElementOfType<T extends ElementType> = Extract<Element, { type: T }>

// ---------------------------------------------------------------------------
// Scenes

export type TransitionType = 'none' | 'fade' | 'slide' | 'diffuse'

export type TransitionDirection = 'left' | 'right' | 'up' | 'down'

export interface SceneTransition {
  type: TransitionType
  durationMs: number
  easing: Easing
  /** Present only for "slide"; absent counts as "left". */
  direction?: TransitionDirection
}

export interface Scene {
  id: string
  name: string
  durationMs: number
  background: { color: Color }
  elements: Element[]
  transition: SceneTransition
}

// ---------------------------------------------------------------------------
// Assets, global timeline, tokens

export type AssetKind = 'image' | 'video' | 'audio'

export interface Asset {
  /** "asset_" and the hash. */
  id: string
  name: string
  kind: AssetKind
  /** "asset://" and the hash, or a URL a view may load directly. */
  source: string
  /** FNV-1a 32-bit hash of the content, eight lower-case hex digits. */
  hash: string
  mimeType: string
  size: number
}

export interface AudioTrack {
  id: string
  name: string
  assetId: string
  /** Document time at which the played stretch starts sounding. */
  startTimeMs: number
  trimStartMs: number
  /** 0 (or less) means the content's end. */
  trimEndMs: number
  volume: number
  muted: boolean
  fadeInMs: number
  fadeOutMs: number
}

export interface Marker {
  id: string
  globalTimeMs: number
  name: string
  color: Color
}

export interface GlobalTimeline {
  audioTracks: AudioTrack[]
  markers: Marker[]
}

export interface ColorToken {
  id: string
  name: string
  value: Color
}

export interface FontToken {
  id: string
  name: string
  family: string
  weight: number
}

export interface DesignTokens {
  colors: ColorToken[]
  fonts: FontToken[]
}

// ---------------------------------------------------------------------------
// The document

export interface VideoDocument {
  /** Always 0. */
  version: 0
  id: string
  name: string
  createdAt: Moment
  updatedAt: Moment
  canvas: CanvasSize
  scenes: Scene[]
  assets: Asset[]
  tokens: DesignTokens
  globalTimeline: GlobalTimeline
}

// ---------------------------------------------------------------------------
// Editor state and commands

export interface Selection {
  sceneId: string | null
  elementIds: string[]
}

/**
 * An insertion position: absent or null means the end, past the end appends,
 * negative counts back from the end, fractions are cut to their whole part.
 */
export type InsertIndex = number | null

export interface DocumentReplaceCommand {
  type: 'document.replace'
  document: VideoDocument
}

export interface DocumentRenameCommand {
  type: 'document.rename'
  name: string
}

export interface SceneAddCommand {
  type: 'scene.add'
  scene: Scene
  index?: InsertIndex
}

export interface SceneRemoveCommand {
  type: 'scene.remove'
  sceneId: string
}

export interface SceneReplaceCommand {
  type: 'scene.replace'
  scene: Scene
}

export interface AssetAddCommand {
  type: 'asset.add'
  asset: Asset
  index?: InsertIndex
}

export interface AssetRemoveCommand {
  type: 'asset.remove'
  assetId: string
}

export interface ElementAddCommand {
  type: 'element.add'
  sceneId: string
  element: Element
  index?: InsertIndex
}

export interface ElementRemoveCommand {
  type: 'element.remove'
  sceneId: string
  elementId: string
}

export interface ElementReplaceCommand {
  type: 'element.replace'
  sceneId: string
  element: Element
}

export interface ElementGroupCommand {
  type: 'element.group'
  sceneId: string
  elementIds: string[]
  group: GroupElement
}

export interface ElementUngroupCommand {
  type: 'element.ungroup'
  sceneId: string
  groupId: string
  elements: Element[]
  insertIndex: number
}

export interface SelectionSetCommand {
  type: 'selection.set'
  selection: Selection
}

export interface ElementReorderCommand {
  type: 'element.reorder'
  sceneId: string
  elementId: string
  toIndex: number
  /** A top-level group's id, or null/absent for the scene's top level. */
  toParentId?: string | null
}

export interface ElementsAddCommand {
  type: 'elements.add'
  sceneId: string
  elements: Element[]
  indices?: InsertIndex[]
}

export interface ElementsRemoveCommand {
  type: 'elements.remove'
  sceneId: string
  elementIds: string[]
}

export interface AudioTrackAddCommand {
  type: 'audioTrack.add'
  audioTrack: AudioTrack
  index?: InsertIndex
}

export interface AudioTrackRemoveCommand {
  type: 'audioTrack.remove'
  audioTrackId: string
}

export interface AudioTrackUpdateCommand {
  type: 'audioTrack.update'
  audioTrack: AudioTrack
}

export type EditorCommand =
  | DocumentReplaceCommand
  | DocumentRenameCommand
  | SceneAddCommand
  | SceneRemoveCommand
  | SceneReplaceCommand
  | AssetAddCommand
  | AssetRemoveCommand
  | ElementAddCommand
  | ElementRemoveCommand
  | ElementReplaceCommand
  | ElementGroupCommand
  | ElementUngroupCommand
  | SelectionSetCommand
  | ElementReorderCommand
  | ElementsAddCommand
  | ElementsRemoveCommand
  | AudioTrackAddCommand
  | AudioTrackRemoveCommand
  | AudioTrackUpdateCommand

export type EditorCommandType = EditorCommand['type']

/** The nineteen command types, in the order in which executeCommand dispatches. */
export const EDITOR_COMMAND_TYPES: readonly EditorCommandType[] = [
  'document.replace',
  'document.rename',
  'scene.add',
  'scene.remove',
  'scene.replace',
  'asset.add',
  'asset.remove',
  'element.add',
  'element.remove',
  'element.replace',
  'element.group',
  'element.ungroup',
  'selection.set',
  'element.reorder',
  'elements.add',
  'elements.remove',
  'audioTrack.add',
  'audioTrack.remove',
  'audioTrack.update',
]

/** What executeCommand returns. */
export interface CommandResult {
  document: VideoDocument
  selection: Selection
  /** Executed on the result, restores the document and selection as they were. */
  inverse: EditorCommand
}

export interface EditorState {
  document: VideoDocument
  selection: Selection
  /** Inverse commands; the last one is the next to undo. */
  history: EditorCommand[]
  /** Inverse commands produced by undo; the last one is the next to redo. */
  future: EditorCommand[]
  /** Every command executed, in order (including the inverses run by undo and redo). */
  eventLog: EditorCommand[]
}

export type EditorAction =
  | { type: 'command'; command: EditorCommand }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'load'; state: EditorState }
  /**
   * A change the editor makes on its own (a decoded track's trim): no undo
   * step of its own and the redo list kept; it joins the last step that
   * changed the document, so undoing that step undoes it too.
   */
  | { type: 'upkeep'; command: EditorCommand }

// ---------------------------------------------------------------------------
// Project file

/** The JSON of a ".vln" file, keys in this order. */
export interface ProjectFile {
  version: 0
  document: VideoDocument
  eventLog: EditorCommand[]
  savedAt: Moment
}
