// Placeholder for the timeline until the real one lands: the same props, an
// empty 240 px panel along the bottom.

import type { Animation, AudioTrack, Element, Marker, Scene, Timing } from '../../model/types'

export type TimelineMode = 'global' | 'layer'

export interface LoopRegion {
  startMs: number
  endMs: number
}

export interface TimelineProps {
  scenes: readonly Scene[]
  activeScene: Scene | null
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
  audioDurations?: ReadonlyMap<string, number> | Record<string, number>
  audioWaveforms?: ReadonlyMap<string, number[]> | Record<string, number[]>
  onTogglePlay: () => void
  onScrub: (sceneTimeMs: number) => void
  onGlobalScrub?: (globalTimeMs: number) => void
  onSelectScene?: (sceneId: string) => void
  onUpdateElementTiming?: (element: Element, timing: Timing) => void
  onUpdateSceneDuration?: (sceneId: string, durationMs: number) => void
  onPlaybackSpeedChange?: (speed: number) => void
  onToggleLoop?: () => void
  onSetLoopRegion?: (region: LoopRegion | null) => void
  onTimelineModeChange?: (mode: TimelineMode) => void
  onZoomChange?: (zoomLevel: number) => void
  onToggleSnap?: () => void
  onToggleCollapse?: () => void
  onAddMarker?: (globalTimeMs: number, name: string) => void
  onDeleteMarker?: (markerId: string) => void
  onNavigateToMarker?: (globalTimeMs: number) => void
  onSelectAnimation?: (animationId: string | null) => void
  onUpdateAnimation?: (animationId: string, changes: Partial<Animation>) => void
  onRemoveAnimation?: (animationId: string) => void
  onAddAnimation?: (preset: string) => void
  onUpdateAudioTrack?: (track: AudioTrack) => void
  onRemoveAudioTrack?: (audioTrackId: string) => void
  onToggleAudioTrackMute?: (audioTrackId: string) => void
}

export function Timeline({ isCollapsed = false }: TimelineProps) {
  return (
    <section
      data-testid="timeline"
      className={`fixed inset-x-0 bottom-0 z-50 border-t border-white/10 bg-panel/60 backdrop-blur-xl ${isCollapsed ? 'h-10' : 'h-60'}`}
    />
  )
}
