import type { Animation, AudioTrack, Element, Marker, Scene, Timing } from '../../model/types'
import type { SnapPoint } from './snapping'

export type TimelineMode = 'global' | 'layer'

export interface LoopRegion {
  startMs: number
  endMs: number
}

export interface TimelineProps {
  scenes: Scene[]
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
  markers?: Marker[]
  zoomLevel?: number | null
  isSnapping?: boolean
  selectedAnimationId?: string | null
  isActiveElementVideo?: boolean
  audioTracks?: AudioTrack[]
  audioDurations?: Record<string, number>
  audioWaveforms?: Record<string, number[]>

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
