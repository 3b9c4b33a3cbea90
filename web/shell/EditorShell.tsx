// The editor: owns everything of the user's editing that is not the document
// (playhead, panels, dialogs, edited flag, status line), derives the active
// scene and selection from the editor state, and lays out the panels. Panels get
// data and callbacks; the handlers that turn callbacks into editor commands
// live in editingHandlers.ts and projectFlows.ts.

import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { InspectorPanel } from '../editor/inspector/InspectorPanel'
import { LayersPanel } from '../editor/layers/LayersPanel'
import { NewProjectDialog } from '../editor/newProject/NewProjectDialog'
import { PresentationMode } from '../editor/presentation/PresentationMode'
import { CanvasStage } from '../editor/stage/CanvasStage'
import { Timeline, type TimelineMode } from '../editor/timeline/Timeline'
import { TransitionRenderer } from '../editor/transitions/TransitionRenderer'
import { getTransitionState } from '../editor/transitions/transitionState'
import { ExportDialog } from '../export/ExportDialog'
import { RenderQueuePanel } from '../export/RenderQueuePanel'
import { useExportFlow } from './exportFlow'
import { useAgentRelay } from './agentRelay'
import { useEditorDispatch, useEditorState } from '../model/EditorProvider'
import { useTheme } from '../model/ThemeProvider'
import { getPreviewSize } from '../model/sceneEvaluation'
import { TextFileStore } from '../model/textFileStore'
import type { EditorAction, EditorState } from '../model/types'
import { createCommandRunner, failureText } from './commandRunner'
import { createEditingHandlers, type LoopRegion } from './editingHandlers'
import { FloatingSceneStrip } from './FloatingSceneStrip'
import { renderQueuePlace } from './renderQueuePlace'
import { hostDialogs } from './projectFiles'
import { createProjectFlows, createProjectSession, type UnsavedQuestion } from './projectFlows'
import { getRecentProjects, type RecentProject } from './recentProjects'
import {
  getActiveScene,
  getGlobalTimeMs,
  getSelectedElements,
  isVideoImageElement,
  resolveAssets,
  traceVideoAssets,
} from './shellDerived'
import { RegionBoundary } from './RegionBoundary'
import { StatusLine } from './StatusLine'
import { TitleBar } from './TitleBar'
import { UnsavedChangesModal } from './UnsavedChangesModal'
import { useAssetPayloads } from './useAssetPayloads'
import { useEditedFlag } from './useEditedFlag'
import { useElementClipboard } from './clipboard/useElementClipboard'
import { useImport } from './import/useImport'
import { usePlaybackClock } from './playback/usePlaybackClock'
import { usePreviewAudio } from './playback/usePreviewAudio'
import { useKeyboardShortcuts } from './shortcuts/useKeyboardShortcuts'
import { useHostEvent, useProjectFileEvent, useReadyMark } from './useProjectFileEvent'
import { WINDOW_CLOSE_REQUESTED, invoke } from '../host'
import { useStableCallbacks } from '../editor/ui'

/** The one text-file store of project files. */
const projectFileStore = new TextFileStore()

// Playback redraws the shell on every frame. The parts that show no time get
// the same props while playing (the shell's callbacks are stable), so they
// skip those redraws.
const MemoTitleBar = memo(TitleBar)
const MemoFloatingSceneStrip = memo(FloatingSceneStrip)
const MemoLayersPanel = memo(LayersPanel)
const MemoInspectorPanel = memo(InspectorPanel)
const MemoStatusLine = memo(StatusLine)
const MemoRenderQueuePanel = memo(RenderQueuePanel)
const MemoExportDialog = memo(ExportDialog)
const MemoNewProjectDialog = memo(NewProjectDialog)

// What each panel takes of the editing handlers and the clipboard, under the
// same names; a panel gets no callback it is not listed for.
const LAYERS_HANDLERS = [
  'onSelectElement', 'onAddText', 'onAddShape', 'onAddLine', 'onAddArrow', 'onAddEllipse', 'onAddPolygon',
  'onRemoveElement', 'onToggleVisibility', 'onGroup', 'onUngroup', 'onRenameElement', 'onReorderElement',
] as const
const LAYERS_CLIPBOARD = [
  'hasClipboard', 'hasAnimationClipboard', 'canCopyAnimations', 'onCopy', 'onCut', 'onPaste', 'onDuplicate',
  'onCopyAnimations', 'onPasteAnimations',
] as const
const TIMELINE_HANDLERS = [
  'onSelectAnimation', 'onTogglePlay', 'onScrub', 'onGlobalScrub', 'onSetLoopRegion', 'onNavigateToMarker',
  'onSelectScene', 'onUpdateElementTiming', 'onUpdateSceneDuration', 'onAddMarker', 'onDeleteMarker',
  'onUpdateAnimation', 'onRemoveAnimation', 'onAddAnimation', 'onUpdateAudioTrack', 'onRemoveAudioTrack',
  'onToggleAudioTrackMute',
] as const

function pick<T extends object, K extends keyof T>(source: T, keys: readonly K[]): Pick<T, K> {
  return Object.fromEntries(keys.map((key) => [key, source[key]])) as Pick<T, K>
}

export function EditorShell() {
  const editorState = useEditorState()
  const dispatch = useEditorDispatch()
  const { isDark, toggleTheme } = useTheme()
  const { document, selection } = editorState

  // ---- shell state
  const [statusMessage, setStatusMessage] = useState('Ready')
  const [currentProjectPath, setCurrentProjectPathState] = useState<string | null>(null)
  const [recentProjects, setRecentProjects] = useState<RecentProject[]>(() => getRecentProjects())
  const [currentTimeMs, setCurrentTimeMs] = useState(0)
  const [isPlaying, setIsPlaying] = useState(false)
  const [playbackSpeed, setPlaybackSpeed] = useState(1)
  const [isLooping, setIsLooping] = useState(false)
  const [loopRegion, setLoopRegion] = useState<LoopRegion | null>(null)
  const [timelineMode, setTimelineMode] = useState<TimelineMode>('global')
  const [zoomLevel, setZoomLevel] = useState(100)
  const [isSnapping, setIsSnapping] = useState(true)
  const [selectedAnimationId, setSelectedAnimationId] = useState<string | null>(null)
  const [stagePointer, setStagePointer] = useState<{ x: number; y: number } | null>(null)
  const [isLayersCollapsed, setIsLayersCollapsed] = useState(false)
  const [isInspectorCollapsed, setIsInspectorCollapsed] = useState(false)
  const [isTimelineCollapsed, setIsTimelineCollapsed] = useState(false)
  const [isFloating, setIsFloating] = useState(true)
  const [showExportDialog, setShowExportDialog] = useState(false)
  const [isPresenting, setIsPresenting] = useState(false)
  const [showNewProjectDialog, setShowNewProjectDialog] = useState(false)
  const [unsavedQuestion, setUnsavedQuestion] = useState<UnsavedQuestion | null>(null)
  const [projectSession] = useState(createProjectSession)
  // Clipboards, preview audio and the export state plug in here.
  const mediaFileInput = useRef<HTMLInputElement>(null)
  void stagePointer

  // ---- references read by asynchronous flows
  const latestEditorState = useRef<EditorState>(editorState)
  const currentProjectPathRef = useRef<string | null>(currentProjectPath)
  useEffect(() => {
    latestEditorState.current = editorState
    currentProjectPathRef.current = currentProjectPath
  }, [editorState, currentProjectPath])
  const setCurrentProjectPath = useCallback((path: string | null) => {
    currentProjectPathRef.current = path
    setCurrentProjectPathState(path)
  }, [])

  // ---- edited flag: set by every edit the runner counts (the user's and the
  // agent's), never by installing a project or the editor's own upkeep
  const { isEdited, isEditedNow, setEdited, markEdited } = useEditedFlag()

  // ---- the command runner: every action is tried before it is dispatched
  const onRefused = useCallback((action: EditorAction, error: unknown) => {
    console.error('Editor command refused:', action.type === 'command' ? action.command.type : action.type, failureText(error))
    setStatusMessage(`Command failed: ${failureText(error)}`)
  }, [])
  // One runner for the shell's life; it follows the state through sync() below.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const runner = useMemo(() => createCommandRunner(editorState, dispatch, onRefused, markEdited), [dispatch, onRefused, markEdited])
  runner.sync(editorState)

  // ---- derived values
  const activeScene = useMemo(() => getActiveScene(document, selection.sceneId), [document, selection.sceneId])
  const previewSize = useMemo(() => getPreviewSize(document.canvas), [document.canvas])
  const selectedElements = useMemo(() => getSelectedElements(activeScene, selection.elementIds), [activeScene, selection.elementIds])
  const activeElement = selectedElements[0] ?? null
  const isActiveElementVideo = isVideoImageElement(activeElement, document.assets)
  const { payloadCache, addPayloads } = useAssetPayloads(document.assets)
  const { exportState, ...exportFlow } = useExportFlow({
    getDocument: () => latestEditorState.current.document,
    getPayloadCache: () => payloadCache,
    setStatusMessage,
    setShowExportDialog,
  })
  useAgentRelay({ document, currentState: runner.state, send: runner.send, setStatusMessage })
  const resolvedAssets = useMemo(() => {
    traceVideoAssets(document.assets, payloadCache)
    return resolveAssets(document.assets, payloadCache)
  }, [document.assets, payloadCache])
  const activeSceneIndex = activeScene ? document.scenes.indexOf(activeScene) : -1
  const transitionState = isPlaying && activeScene ? getTransitionState(document.scenes, activeSceneIndex, currentTimeMs) : null
  const currentGlobalTimeMs = getGlobalTimeMs(document.scenes, activeScene?.id ?? null, currentTimeMs)
  void previewSize

  // ---- the selected animation follows the active element
  const activeElementId = activeElement?.id ?? null
  useEffect(() => setSelectedAnimationId(null), [activeElementId])

  // ---- handlers
  const handlers = useStableCallbacks(createEditingHandlers({
    runner,
    currentTimeMs,
    isPlaying,
    selectedAnimationId,
    setIsPlaying,
    setCurrentTimeMs,
    setLoopRegion,
    setIsLooping,
    setSelectedAnimationId,
    report: setStatusMessage,
  }))
  const flows = useStableCallbacks(createProjectFlows({
    currentPath: () => currentProjectPathRef.current,
    isEdited: isEditedNow,
    runner,
    session: projectSession,
    store: projectFileStore,
    dialogs: hostDialogs,
    setStatus: setStatusMessage,
    setIsEdited: setEdited,
    setCurrentProjectPath,
    setRecentProjects,
    setUnsavedQuestion,
    setShowNewProjectDialog,
    install: (state) => runner.send({ type: 'load', state }),
    closeWindow: () => invoke('plugin:window|destroy').catch((error: unknown) => console.error('Failed to close the window:', error)),
  }))
  const isListening = useProjectFileEvent(flows.onOpenProjectFileEvent)
  useHostEvent(WINDOW_CLOSE_REQUESTED, flows.onCloseRequested)
  useReadyMark(isListening)
  const mediaImport = useImport({
    editorState,
    currentState: runner.state,
    dispatch: runner.send,
    cachePayload: (hash, dataUrl) => addPayloads([[hash, dataUrl]]),
    payloadCache,
    setStatusMessage,
    currentTimeMs,
    stagePointer,
  })

  // ---- playback, preview audio, clipboards and keys
  usePlaybackClock({ scenes: document.scenes, activeScene, currentTimeMs, isPlaying, playbackSpeed, isLooping, loopRegion, timelineMode, setCurrentTimeMs, setIsPlaying, dispatch: runner.send })
  const { audioDurations, audioWaveforms } = usePreviewAudio({ document, isPlaying, currentGlobalTimeMs, payloadCache, setIsPlaying, dispatch: runner.send })
  const clipboardState = useElementClipboard({ activeScene, selectedElements, activeElement, selectedAnimationId, setSelectedAnimationId, dispatch: runner.send, currentState: runner.state })
  const clipboard = { ...clipboardState, ...useStableCallbacks(clipboardState) }
  useKeyboardShortcuts({
    activeScene,
    selectedElements,
    activeElement,
    selectedAnimationId,
    markerCount: document.globalTimeline.markers.length,
    currentTimeMs,
    currentGlobalTimeMs,
    dispatch: runner.send,
    setIsPlaying,
    setCurrentTimeMs,
    setIsLooping,
    setIsSnapping,
    setZoomLevel,
    onTogglePlay: handlers.onTogglePlay,
    onNewProject: flows.onNewProject,
    onSave: flows.onSave,
    onOpenProject: flows.onOpenProject,
    onRemoveElement: handlers.onRemoveElement,
    onRemoveAnimation: handlers.onRemoveAnimation,
    onGroup: handlers.onGroup,
    onUngroup: handlers.onUngroup,
    onAddMarker: handlers.onAddMarker,
    clipboard,
  })

  const shellCallbacks = useStableCallbacks({
    onPresent: () => {
      if (document.scenes.length > 0) setIsPresenting(true)
      else setStatusMessage('No scenes to present')
    },
    openMediaPicker: () => mediaFileInput.current?.click(),
    openExportDialog: () => exportFlow.onOpenDialog(),
    closeExportDialog: () => setShowExportDialog(false),
    toggleFloating: () => setIsFloating((floating) => !floating),
    dockSceneCards: () => setIsFloating(true),
    toggleLayers: () => setIsLayersCollapsed((collapsed) => !collapsed),
    toggleInspector: () => setIsInspectorCollapsed((collapsed) => !collapsed),
    toggleTimeline: () => setIsTimelineCollapsed((collapsed) => !collapsed),
    toggleLoop: () => setIsLooping((looping) => !looping),
    toggleSnap: () => setIsSnapping((snapping) => !snapping),
    exitPresentation: () => setIsPresenting(false),
  })

  return (
    <div className="flex h-screen flex-col overflow-hidden bg-panel" data-testid="editor-shell" data-shell-ready={isListening}>
      <RegionBoundary name="Title bar" resetKey={editorState}>
      <MemoTitleBar
        projectName={document.name}
        isEdited={isEdited}
        recentProjects={recentProjects}
        onOpenProject={flows.onOpenProject}
        onOpenRecent={flows.onOpenRecent}
        onClearHistory={flows.onClearHistory}
        onSave={flows.onSave}
        onNewProject={flows.onNewProject}
        onExportVideo={shellCallbacks.openExportDialog}
        onPresent={shellCallbacks.onPresent}
        isDarkMode={isDark}
        onToggleTheme={toggleTheme}
      />
      </RegionBoundary>
      <RegionBoundary name="Scene strip" resetKey={editorState}>
      <MemoFloatingSceneStrip
        scenes={document.scenes}
        activeSceneId={activeScene?.id ?? null}
        onSelectScene={handlers.onSelectScene}
        onAddScene={handlers.onAddScene}
        isFloating={isFloating}
        onToggleFloating={shellCallbacks.toggleFloating}
      />
      </RegionBoundary>
      <main className={`relative flex min-h-0 flex-1 overflow-hidden ${isTimelineCollapsed ? 'pb-0' : 'pb-60'}`}>
        <RegionBoundary name="Layers panel" resetKey={editorState}>
        <MemoLayersPanel
          elements={activeScene?.elements ?? []}
          selectedElementIds={selection.elementIds}
          isCollapsed={isLayersCollapsed}
          onToggleCollapse={shellCallbacks.toggleLayers}
          isTimelineCollapsed={isTimelineCollapsed}
          {...pick(clipboard, LAYERS_CLIPBOARD)}
          {...pick(handlers, LAYERS_HANDLERS)}
          onAddAsset={shellCallbacks.openMediaPicker}
        />
        </RegionBoundary>
        <div className="relative min-w-0 flex-1">
          <div className="absolute inset-0 overflow-hidden bg-surface-2" data-testid="stage-area">
            <RegionBoundary name="Stage" resetKey={editorState}>
            {transitionState ? (
              <TransitionRenderer
                transitionState={transitionState}
                assets={resolvedAssets}
                fromSceneTimeMs={currentTimeMs}
                toSceneTimeMs={0}
                canvas={document.canvas}
              />
            ) : (
              <CanvasStage
                scene={activeScene}
                assets={resolvedAssets}
                selectedElementIds={selection.elementIds}
                currentTimeMs={currentTimeMs}
                isPlaying={isPlaying}
                scenes={document.scenes}
                activeSceneId={activeScene?.id ?? null}
                canvas={document.canvas}
                showSceneCards={!isFloating}
                isInspectorOpen={!isInspectorCollapsed}
                onStagePointerMove={setStagePointer}
                onToggleSceneCards={shellCallbacks.dockSceneCards}
                onSelectElement={handlers.onSelectElement}
                onUpdateElement={handlers.onUpdateElement}
                onReflowGroup={handlers.onReflowGroup}
                onSelectScene={handlers.onSelectScene}
                onAddScene={handlers.onAddScene}
              />
            )}
            </RegionBoundary>
          </div>
        </div>
        <RegionBoundary name="Inspector" resetKey={editorState}>
        <MemoInspectorPanel
          element={activeElement}
          selectedElements={selectedElements}
          scene={activeScene}
          isCollapsed={isInspectorCollapsed}
          onToggleCollapse={shellCallbacks.toggleInspector}
          isTimelineCollapsed={isTimelineCollapsed}
          onUpdateElement={handlers.onUpdateElement}
          onUpdateScene={handlers.onUpdateScene}
        />
        </RegionBoundary>
      </main>
      <RegionBoundary name="Timeline" resetKey={editorState}>
      <Timeline
        scenes={document.scenes}
        activeScene={activeScene}
        currentTimeMs={currentTimeMs}
        isPlaying={isPlaying}
        activeElement={activeElement}
        isCollapsed={isTimelineCollapsed}
        onToggleCollapse={shellCallbacks.toggleTimeline}
        playbackSpeed={playbackSpeed}
        isLooping={isLooping}
        loopRegion={loopRegion}
        timelineMode={timelineMode}
        markers={document.globalTimeline.markers}
        zoomLevel={zoomLevel}
        isSnapping={isSnapping}
        selectedAnimationId={selectedAnimationId}
        isActiveElementVideo={isActiveElementVideo}
        audioTracks={document.globalTimeline.audioTracks}
        audioDurations={audioDurations}
        audioWaveforms={audioWaveforms}
        onPlaybackSpeedChange={setPlaybackSpeed}
        onTimelineModeChange={setTimelineMode}
        onZoomChange={setZoomLevel}
        onToggleLoop={shellCallbacks.toggleLoop}
        onToggleSnap={shellCallbacks.toggleSnap}
        {...pick(handlers, TIMELINE_HANDLERS)}
      />
      </RegionBoundary>
      <input ref={mediaFileInput} type="file" accept="image/*,video/*,audio/*,.svg" multiple hidden data-testid="media-file-input" onChange={mediaImport.onMediaFileChange} />
      <MemoStatusLine
        message={statusMessage}
        isTimelineCollapsed={isTimelineCollapsed}
        isLayersCollapsed={isLayersCollapsed}
        isInspectorCollapsed={isInspectorCollapsed}
      />
      <RegionBoundary name="Render queue" resetKey={editorState}>
      {exportState.jobs.length > 0 && (
        <div className="pointer-events-none fixed z-[55] flex flex-col justify-end" style={renderQueuePlace(isTimelineCollapsed, !isInspectorCollapsed)}>
          <div className="pointer-events-auto flex min-h-0">
            <MemoRenderQueuePanel jobs={exportState.jobs} onCancelJob={exportFlow.onCancelJob} onClearCompleted={exportFlow.onClearCompleted} />
          </div>
        </div>
      )}
      </RegionBoundary>
      <RegionBoundary name="Export dialog" resetKey={editorState}>
      <MemoExportDialog
        isOpen={showExportDialog}
        ffmpegAvailable={exportState.ffmpegAvailable}
        ffmpegVersion={exportState.ffmpegVersion}
        canvas={document.canvas}
        onClose={shellCallbacks.closeExportDialog}
        onExport={exportFlow.onExport}
      />
      </RegionBoundary>
      <RegionBoundary name="New project dialog" resetKey={editorState}>
      <MemoNewProjectDialog isOpen={showNewProjectDialog} onClose={flows.onCloseNewProjectDialog} onCreate={flows.onCreate} />
      </RegionBoundary>
      <RegionBoundary name="Unsaved changes question" resetKey={editorState}>
      {unsavedQuestion && (
        <UnsavedChangesModal question={unsavedQuestion} onCancel={flows.onUnsavedCancel} onDiscard={flows.onUnsavedDiscard} onSave={flows.onUnsavedSave} />
      )}
      </RegionBoundary>
      <RegionBoundary name="Presentation" resetKey={editorState}>
      {isPresenting && <PresentationMode videoDocument={document} assets={resolvedAssets} onExit={shellCallbacks.exitPresentation} />}
      </RegionBoundary>
    </div>
  )
}
