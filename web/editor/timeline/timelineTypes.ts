import type { Animation, AudioTrack, Element, Marker, Scene, Timing } from '../../model/types'
import type { SnapPoint } from './snapping'

export type AssetValues<T> = ReadonlyMap<string, T> | Readonly<Record<string, T>>

export function assetValue<T>(values: AssetValues<T> | undefined, assetId: string): T | undefined {
  if (!values) return undefined
  if (values instanceof Map) return values.get(assetId)
  const record = values as Readonly<Record<string, T>>
  return Object.prototype.hasOwnProperty.call(record, assetId) ? record[assetId] : undefined
}

export type TimelineMode = 'global' | 'layer'

export interface LoopRegion {
  startMs: number
  endMs: number
}

export interface TimelineProps {
  scenes: readonly Scene[]
  activeScene: Scene | null
  /** The playhead as a scene time of the active scene. */
  currentTimeMs: number
  isPlaying: boolean
  activeElement: Element | null
  isCollapsed?: boolean
  playbackSpeed?: number
  isLooping?: boolean
  loopRegion?: LoopRegion | null
  timelineMode?: TimelineMode | null
  markers?: readonly Marker[]
  zoomLevel?: number | null
  isSnapping?: boolean
  selectedAnimationId?: string | null
  isActiveElementVideo?: boolean
  audioTracks?: readonly AudioTrack[]
  /** Decoded length of each audio asset in ms, by asset id (a map or a plain record). */
  audioDurations?: AssetValues<number>
  /** Waveform peaks of each audio asset, by asset id. */
  audioWaveforms?: AssetValues<number[]>

  onTogglePlay: () => void
  onScrub: (timeMs: number) => void
  onGlobalScrub?: (globalTimeMs: number) => void
  onSelectScene?: (sceneId: string) => void
  onUpdateElementTiming: (element: Element, timing: Timing) => void
  onUpdateSceneDuration?: (sceneId: string, durationMs: number) => void
  onPlaybackSpeedChange?: (speed: number) => void
  onToggleLoop?: () => void
  onSetLoopRegion?: (region: LoopRegion | null) => void
  onTimelineModeChange?: (mode: TimelineMode) => void
  onZoomChange?: (zoom: number) => void
  onToggleSnap?: () => void
  onToggleCollapse?: () => void
  onAddMarker?: (globalTimeMs: number, name: string) => void
  onDeleteMarker?: (markerId: string) => void
  onNavigateToMarker?: (globalTimeMs: number) => void
  onSelectAnimation?: (animationId: string | null) => void
  onUpdateAnimation?: (animationId: string, changes: Partial<Pick<Animation, 'keyframes' | 'colorTarget' | 'videoStartOffsetMs'>>) => void
  onRemoveAnimation?: (animationId: string) => void
  onAddAnimation?: (presetName: string) => void
  onUpdateAudioTrack?: (track: AudioTrack) => void
  onRemoveAudioTrack?: (trackId: string) => void
  onToggleAudioTrackMute?: (trackId: string) => void
}

export interface SnapIndicator {
  timeMs: number
  point: SnapPoint
}
