// The editing stage of one scene: fits the scene's preview box into its container,
// zooms and pans that view, and turns presses and drags on elements into selection
// requests and element reports. It never changes the document itself.

import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react'
import { DEFAULT_PREVIEW_SIZE, evaluateScene, getPreviewSize, snapRectToGrid, type RenderNode } from '../../model/sceneEvaluation'
import { sceneRegion } from '../../model/shownRegion'
import type { Asset, CanvasSize, Element, Scene } from '../../model/types'
import {
  applyDragToTransform,
  buildElementIndex,
  clientToStage,
  computeStagePlacement,
  findParentGroup,
  wheelZoom,
  zoomIn,
  zoomOut,
  type DragMode,
  type DragSession,
  type PanSession,
  type Point,
} from './dragGeometry'
import { renderStageNode } from './renderStageNode'
import { SceneCards } from './SceneCards'
import { SelectionLayer } from './SelectionLayer'
import { modifiersOf, type SelectModifiers, type StageNodeHandlers } from './stageTypes'
import { ZoomControl } from './ZoomControl'
import './stage.css'

export interface CanvasStageProps {
  scene: Scene | null
  assets: readonly Asset[]
  selectedElementIds: readonly string[]
  currentTimeMs: number
  isPlaying?: boolean
  onStagePointerMove?: (position: Point | null) => void
  onSelectElement: (elementId: string | null, modifiers: SelectModifiers) => void
  onUpdateElement: (element: Element) => void
  onReflowGroup?: (groupId: string) => void
  scenes?: readonly Scene[]
  activeSceneId?: string | null
  onSelectScene?: (sceneId: string) => void
  onAddScene?: () => void
  showSceneCards?: boolean
  onToggleSceneCards?: () => void
  isInspectorOpen?: boolean
  canvas?: CanvasSize | null
}

const NO_SCENES: readonly Scene[] = []

function traceRenderNodes(nodes: readonly RenderNode[]) {
  console.log(
    '[CanvasStage] renderNodes:',
    nodes.map((node) => ({
      id: node.id,
      type: node.element.type,
      name: node.element.name,
      visible: node.element.visible,
      transform: node.transform,
    })),
  )
}

export function CanvasStage({
  scene,
  assets,
  selectedElementIds,
  currentTimeMs,
  isPlaying = false,
  onStagePointerMove,
  onSelectElement,
  onUpdateElement,
  onReflowGroup,
  scenes = NO_SCENES,
  activeSceneId = null,
  onSelectScene,
  onAddScene,
  showSceneCards = false,
  onToggleSceneCards,
  isInspectorOpen = false,
  canvas,
}: CanvasStageProps) {
  const container = useRef<HTMLDivElement>(null)
  const wrapper = useRef<HTMLDivElement>(null)
  const stageBox = useRef<HTMLDivElement>(null)
  const [containerSize, setContainerSize] = useState({ width: 0, height: 0 })
  const [zoom, setZoom] = useState(1)
  const [pan, setPan] = useState<Point>({ x: 0, y: 0 })
  const [dragging, setDragging] = useState(false)
  const [panSession, setPanSession] = useState<PanSession | null>(null)
  const drag = useRef<DragSession | null>(null)

  const preview = canvas ? getPreviewSize(canvas) : DEFAULT_PREVIEW_SIZE
  const placement = computeStagePlacement(containerSize, preview, zoom, pan)
  const scale = placement.scale
  // The scene's box clips its elements at any zoom: nothing outside it is seen.
  const sceneShown = sceneRegion(preview.width, preview.height)

  const elements = scene?.elements
  // The container element exists only with a scene; its observers follow it.
  const hasScene = scene !== null
  const elementIndex = useMemo(() => buildElementIndex(elements ?? []), [elements])
  const renderNodes = useMemo(() => {
    const nodes = scene ? evaluateScene(scene, currentTimeMs) : []
    traceRenderNodes(nodes)
    return nodes
  }, [scene, currentTimeMs])

  // Window listeners read the latest inputs through refs: the caller applies each
  // report before the next move, and the drag must see the element as it now is.
  const latest = useRef({ elementIndex, scale, elements, onUpdateElement, onReflowGroup })
  latest.current = { elementIndex, scale, elements, onUpdateElement, onReflowGroup }

  useEffect(() => {
    const element = container.current
    if (!element || typeof ResizeObserver === 'undefined') return
    const observer = new ResizeObserver((entries) => {
      const rect = entries[entries.length - 1].contentRect
      setContainerSize({ width: rect.width, height: rect.height })
    })
    observer.observe(element)
    return () => observer.disconnect()
  }, [hasScene])

  useEffect(() => {
    const element = container.current
    if (!element) return
    const onWheel = (event: WheelEvent) => {
      event.preventDefault()
      const zooming = event.ctrlKey || event.metaKey
      // The scene-card strip scrolls sideways under the wheel (either axis) while it has more to show.
      const strip = zooming ? null : (event.target as HTMLElement | null)?.closest?.('[data-scene-strip]')
      if (strip && strip.scrollWidth > strip.clientWidth) {
        strip.scrollLeft += Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY
        return
      }
      if (zooming) {
        setZoom((value) => wheelZoom(value, event.deltaY))
      } else {
        setPan((value) => ({ x: value.x - event.deltaX, y: value.y - event.deltaY }))
      }
    }
    // Not passive: the wheel must not scroll the web view while it zooms or pans.
    element.addEventListener('wheel', onWheel, { passive: false })
    return () => element.removeEventListener('wheel', onWheel)
  }, [hasScene])

  const startDrag = useCallback((elementId: string, event: ReactPointerEvent, mode: DragMode) => {
    const { elementIndex: index, scale: currentScale, elements: list } = latest.current
    const element = index.get(elementId)
    if (!element) return
    const start = clientToStage(event, stageBox.current?.getBoundingClientRect() ?? null, currentScale)
    if (!start) return
    const parent = findParentGroup(list ?? [], elementId)
    drag.current = {
      elementId,
      startPointer: start,
      origin: element.transform,
      mode,
      parentGroupId: parent?.id,
    }
    setDragging(true)
  }, [])

  useEffect(() => {
    if (!dragging) return
    const onMove = (event: PointerEvent) => {
      const session = drag.current
      if (!session) return
      const { elementIndex: index, scale: currentScale, onUpdateElement: report } = latest.current
      const element = index.get(session.elementId)
      if (!element) return
      const pointer = clientToStage(event, stageBox.current?.getBoundingClientRect() ?? null, currentScale)
      if (!pointer) return
      const moved = applyDragToTransform(session.origin, pointer.x - session.startPointer.x, pointer.y - session.startPointer.y, session.mode)
      report({ ...element, transform: snapRectToGrid(moved) })
    }
    const onUp = () => {
      const session = drag.current
      drag.current = null
      setDragging(false)
      if (session?.parentGroupId && latest.current.onReflowGroup) latest.current.onReflowGroup(session.parentGroupId)
    }
    window.addEventListener('pointermove', onMove)
    window.addEventListener('pointerup', onUp)
    return () => {
      window.removeEventListener('pointermove', onMove)
      window.removeEventListener('pointerup', onUp)
    }
  }, [dragging])

  useEffect(() => {
    if (!panSession) return
    const onMove = (event: PointerEvent) => {
      setPan({
        x: panSession.startPan.x + event.clientX - panSession.startPointer.x,
        y: panSession.startPan.y + event.clientY - panSession.startPointer.y,
      })
    }
    const onUp = () => setPanSession(null)
    window.addEventListener('pointermove', onMove)
    window.addEventListener('pointerup', onUp)
    return () => {
      window.removeEventListener('pointermove', onMove)
      window.removeEventListener('pointerup', onUp)
    }
  }, [panSession])

  const handlers = useMemo<StageNodeHandlers>(
    () => ({
      onSelect: onSelectElement,
      onStartDrag: (id, event) => startDrag(id, event, { type: 'move' }),
      onStartResize: (id, event, handle, shiftKey) => startDrag(id, event, { type: 'resize', handle, shiftKey }),
      onStartRotate: (id, event) => startDrag(id, event, { type: 'rotate' }),
    }),
    // The record is rebuilt for a new element list or scale so that nodes re-render with it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [onSelectElement, elements, scale, startDrag],
  )

  // Stable callbacks keep the memoised zoom pill from re-rendering on every frame of playback.
  const onZoomOut = useCallback(() => setZoom(zoomOut), [])
  const onZoomIn = useCallback(() => setZoom(zoomIn), [])
  const onZoomReset = useCallback(() => {
    setZoom(1)
    setPan({ x: 0, y: 0 })
  }, [])

  if (!scene) {
    return (
      <div ref={container} className="canvas-content">
        <div className="canvas-empty">No scene selected.</div>
      </div>
    )
  }

  const onEmptyPress = (event: ReactPointerEvent<HTMLDivElement>) => {
    const target = event.target
    if (target !== stageBox.current && target !== event.currentTarget) return
    onSelectElement(null, modifiersOf(event))
    if (event.button === 1 || event.altKey) {
      event.preventDefault()
      setPanSession({ startPointer: { x: event.clientX, y: event.clientY }, startPan: pan })
    }
  }

  const onContainerPress = (event: ReactPointerEvent<HTMLDivElement>) => {
    // The margin around the scene, not the zoom control or the scene cards.
    if (event.target === container.current || event.target === wrapper.current) onSelectElement(null, modifiersOf(event))
  }

  const reportPointer = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (!onStagePointerMove) return
    const position = clientToStage(event, stageBox.current?.getBoundingClientRect() ?? null, latest.current.scale)
    if (position) onStagePointerMove(position)
  }

  return (
    <div ref={container} className="canvas-content" onPointerDown={onContainerPress}>
      <div
        ref={wrapper}
        className="absolute top-0 left-0"
        data-testid="stage-wrapper"
        style={{
          width: preview.width,
          height: preview.height,
          transform: `translate(${placement.left}px, ${placement.top}px) scale(${scale})`,
          transformOrigin: '0 0',
        }}
      >
        {showSceneCards && scenes.length > 0 && (
          <SceneCards
            scenes={scenes}
            activeSceneId={activeSceneId}
            previewWidth={preview.width}
            onSelectScene={onSelectScene}
            onAddScene={onAddScene}
            onToggleSceneCards={onToggleSceneCards}
          />
        )}
        <div
          ref={stageBox}
          className="canvas-stage"
          style={{ width: preview.width, height: preview.height, cursor: panSession ? 'grabbing' : 'default' }}
          onPointerDown={onEmptyPress}
          onPointerMove={reportPointer}
          onPointerLeave={() => onStagePointerMove?.(null)}
        >
          <div className="canvas-scene" style={{ background: scene.background?.color }} onPointerDown={onEmptyPress}>
            {renderNodes.map((node) =>
              renderStageNode(node, assets, selectedElementIds, handlers, { isPlaying, currentTimeMs, shown: sceneShown }),
            )}
          </div>
          <SelectionLayer
            nodes={renderNodes}
            selectedIds={selectedElementIds}
            onStartResize={handlers.onStartResize}
            onStartRotate={handlers.onStartRotate}
          />
        </div>
      </div>
      <ZoomControl zoom={zoom} isInspectorOpen={isInspectorOpen} onZoomOut={onZoomOut} onZoomIn={onZoomIn} onReset={onZoomReset} />
    </div>
  )
}
