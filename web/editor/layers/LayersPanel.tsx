import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent } from 'react'
import {
  ArrowLongRightIcon,
  Bars2Icon,
  ChevronDownIcon,
  ChevronRightIcon,
  CircleStackIcon,
  DocumentTextIcon,
  EyeIcon,
  EyeSlashIcon,
  MinusIcon,
  PhotoIcon,
  PlusIcon,
  Square2StackIcon,
  Squares2X2Icon,
  StopIcon,
  XMarkIcon,
} from '@heroicons/react/24/outline'
import { createPortal } from 'react-dom'
import type { Element } from '../../model/types'
import type { SelectModifiers } from '../stage/stageTypes'
import { DropdownMenu, DropdownMenuItem, DropdownMenuSeparator, IconButton, PanelBody, PanelHeader, PanelReopenButton, SidePanel, Tooltip, useStableCallbacks } from '../ui'
import { useRowWindow } from '../ui/useRowWindow'
import { LayerContextMenu, layerMenuEntries } from './LayerContextMenu'
import { layerTypeIcon } from './layerIcons'
import {
  LAYER_DRAG_AT_REST,
  LAYER_DRAG_THRESHOLD,
  dropPosition,
  findLayer,
  planLayerDrop,
  visibleLayerRows,
  type LayerDragState,
  type LayerDropTarget,
} from './layerTree'

export interface LayersPanelProps {
  elements: readonly Element[]
  selectedElementIds: readonly string[]
  onSelectElement: (id: string | null, modifiers?: SelectModifiers) => void
  onAddText: () => void
  onAddShape: () => void
  onAddAsset: () => void
  onAddLine?: () => void
  onAddArrow?: () => void
  onAddEllipse?: () => void
  onAddPolygon?: () => void
  onRemoveElement: (id: string) => void
  onToggleVisibility?: (id: string) => void
  onGroup?: () => void
  onUngroup?: () => void
  onCopy?: () => void
  onCut?: () => void
  onPaste?: () => void
  onDuplicate?: () => void
  hasClipboard?: boolean
  onCopyAnimations?: () => void
  onPasteAnimations?: () => void
  hasAnimationClipboard?: boolean
  canCopyAnimations?: boolean
  onRenameElement?: (id: string, name: string) => void
  onReorderElement?: (id: string, toIndex: number, parentId: string | null) => void
  isCollapsed?: boolean
  onToggleCollapse?: () => void
  isTimelineCollapsed?: boolean
}

/** Row heights: 4 px above and below the 24 px visibility button, or the 20 px name line when there is none. */
const ROW_HEIGHT_WITH_VISIBILITY = 32
const ROW_HEIGHT = 28

interface RowEntry {
  node: HTMLElement
  isGroup: boolean
  parentId: string | null
}

/** The shown scene's elements as a tree: select, rename, hide, reorder, group. */
export function LayersPanel(props: LayersPanelProps) {
  const {
    elements,
    selectedElementIds,
    onSelectElement,
    onRenameElement,
    onReorderElement,
    onToggleVisibility,
    isCollapsed = false,
    onToggleCollapse,
    isTimelineCollapsed = false,
  } = props
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set())
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null)
  const [renamingId, setRenamingId] = useState<string | null>(null)
  const [renameText, setRenameText] = useState('')
  const [drag, setDrag] = useState<LayerDragState>(LAYER_DRAG_AT_REST)
  const [dropTarget, setDropTarget] = useState<LayerDropTarget | null>(null)
  const rows = useRef(new Map<string, RowEntry>())
  const tree = useRef<HTMLDivElement>(null)
  // One rename ends exactly once, whichever of Enter, Escape or the blur comes first.
  const renaming = useRef<string | null>(null)
  // Latest values for the page-wide drag listeners.
  const dragRef = useRef(drag)
  dragRef.current = drag
  const targetRef = useRef(dropTarget)
  targetRef.current = dropTarget
  const elementsRef = useRef(elements)
  elementsRef.current = elements
  // A release that ends an active drag must not also count as a click on a row.
  const suppressClick = useRef(false)

  const dragged = useMemo(() => new Set(drag.isActive ? drag.elementIds : []), [drag.isActive, drag.elementIds])
  const insideId = dropTarget?.position === 'inside' ? dropTarget.elementId : null
  const shownRows = useMemo(() => visibleLayerRows(elements, expanded, dragged, insideId), [elements, expanded, dragged, insideId])
  // A scene may hold thousands of elements: only the rows the panel's body shows are drawn (and the one being renamed).
  const renamingIndex = renamingId === null ? -1 : shownRows.findIndex((row) => row.element.id === renamingId)
  const rowHeight = onToggleVisibility ? ROW_HEIGHT_WITH_VISIBILITY : ROW_HEIGHT
  const rowWindow = useRowWindow({ count: shownRows.length, rowHeight, pinned: renamingIndex === -1 ? [] : [renamingIndex] })
  const listRef = rowWindow.listRef
  const treeRef = useCallback(
    (node: HTMLDivElement | null) => {
      tree.current = node
      listRef(node)
    },
    [listRef],
  )

  const registerRow = useCallback((id: string, entry: RowEntry | null) => {
    if (entry) rows.current.set(id, entry)
    else rows.current.delete(id)
  }, [])

  const startRename = (id: string, name: string) => {
    renaming.current = id
    setRenamingId(id)
    setRenameText(name)
  }

  const endRename = (commit: boolean) => {
    const id = renaming.current
    if (id === null) return
    renaming.current = null
    const trimmed = renameText.trim()
    if (commit && trimmed !== '') onRenameElement?.(id, trimmed)
    setRenamingId(null)
    setRenameText('')
  }

  // One set of row callbacks for the panel's life, so a row redraws only when
  // what it shows changes (a scene holds hundreds of rows).
  const rowActions = useStableCallbacks({
    toggleExpanded: (id: string) =>
      setExpanded((current) => {
        const next = new Set(current)
        if (next.has(id)) next.delete(id)
        else next.add(id)
        return next
      }),
    click: (id: string, event: ReactMouseEvent) => {
      if (suppressClick.current) return
      onSelectElement(id, { shift: event.shiftKey, meta: event.metaKey || event.ctrlKey })
    },
    doubleClickName: (element: Element) => startRename(element.id, element.name),
    toggleVisibility: (id: string) => onToggleVisibility?.(id),
    gripDown: (id: string, event: ReactMouseEvent) => {
      if (event.button !== 0) return
      event.preventDefault()
      const ids = selectedElementIds.includes(id) ? [...selectedElementIds] : [id]
      setDrag({ isDragging: true, isActive: false, elementIds: ids, startY: event.clientY, currentY: event.clientY })
    },
    endRename,
  })

  // Page-wide move and release listeners exist only while a grip is held.
  useEffect(() => {
    if (!drag.isDragging) return
    const onMove = (event: MouseEvent) => {
      const current = dragRef.current
      const moved = Math.abs(event.clientY - current.startY) > LAYER_DRAG_THRESHOLD
      const isActive = current.isActive || moved
      setDrag({ ...current, currentY: event.clientY, isActive })
      if (!moved && !current.isActive) return
      let target: LayerDropTarget | null = null
      // Rows scrolled out of the panel's body take no drop: the pointer must be over the visible list.
      const viewport = tree.current?.parentElement?.getBoundingClientRect()
      const inView = !viewport || (event.clientY >= viewport.top && event.clientY <= viewport.bottom)
      for (const [id, row] of inView ? rows.current : []) {
        if (current.elementIds.includes(id)) continue
        const box = row.node.getBoundingClientRect()
        if (event.clientY < box.top || event.clientY > box.bottom) continue
        target = { elementId: id, position: dropPosition(event.clientY - box.top, box.height, row.isGroup), parentId: row.parentId }
        break
      }
      setDropTarget(target)
    }
    const onUp = () => {
      const current = dragRef.current
      const target = targetRef.current
      if (current.isActive) suppressClick.current = true
      if (onReorderElement && current.isActive && target) {
        for (const call of planLayerDrop(elementsRef.current, current.elementIds, target)) {
          onReorderElement(call.id, call.toIndex, call.parentId)
        }
      }
      setDrag(LAYER_DRAG_AT_REST)
      setDropTarget(null)
      // The click that follows this release (if any) arrives in the same task.
      setTimeout(() => (suppressClick.current = false), 0)
    }
    window.addEventListener('mousemove', onMove)
    window.addEventListener('mouseup', onUp)
    return () => {
      window.removeEventListener('mousemove', onMove)
      window.removeEventListener('mouseup', onUp)
    }
  }, [drag.isDragging, onReorderElement])

  if (isCollapsed) {
    return <PanelReopenButton label="Open Layers" side="left" icon={<Squares2X2Icon className="h-5 w-5" />} onClick={onToggleCollapse} />
  }

  const onTreeKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (renaming.current !== null) return
    const visible = shownRows.map((row) => row.element.id)
    if (visible.length === 0) return
    const last = selectedElementIds.at(-1)
    const position = last === undefined ? -1 : visible.indexOf(last)
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault()
      let next: number
      if (position === -1) next = event.key === 'ArrowDown' ? 0 : visible.length - 1
      else if (event.key === 'ArrowDown') next = (position + 1) % visible.length
      else next = (position - 1 + visible.length) % visible.length
      // The newly selected row may lie outside the drawn part of a long list: bring it into view.
      rowWindow.scrollToRow(next)
      onSelectElement(visible[next])
    } else if (event.key === 'Enter' && event.target === event.currentTarget && selectedElementIds.length === 1 && onRenameElement) {
      // Only on the tree itself: Enter on a focused visibility button or expander presses that button.
      event.preventDefault()
      const element = findLayer(elements, selectedElementIds[0])
      if (element && element.name !== '') {
        rowWindow.scrollToRow(visible.indexOf(element.id))
        startRename(element.id, element.name)
      }
    }
  }

  const selectedIds = selectedElementIds
  const single = selectedIds.length === 1 ? elements.find((element) => element.id === selectedIds[0]) : undefined
  const menuEntries = layerMenuEntries({
    ...props,
    selectedIds,
    canUngroup: single?.type === 'group',
    hasClipboard: props.hasClipboard ?? false,
    canCopyAnimations: props.canCopyAnimations ?? false,
    hasAnimationClipboard: props.hasAnimationClipboard ?? false,
  })

  const firstDragged = drag.isActive ? findLayer(elements, drag.elementIds[0]) : null
  return (
    <SidePanel side="left" testId="layers-panel" isTimelineCollapsed={isTimelineCollapsed}>
      <PanelHeader title="Layers" collapsible={Boolean(onToggleCollapse)} useCloseIcon onToggle={onToggleCollapse}>
        {selectedIds.length > 0 && (
          <Tooltip content="Deselect (show Scene Inspector)" position="bottom">
            <IconButton size="sm" icon={<XMarkIcon className="h-4 w-4" />} label="Deselect" onClick={() => onSelectElement(null)} />
          </Tooltip>
        )}
        <AddMenu {...props} />
      </PanelHeader>
      <PanelBody>
        {elements.length === 0 ? (
          <div className="flex flex-col items-center py-8 text-center">
            <CircleStackIcon className="h-10 w-10 text-panel-muted" />
            <p className="mt-2 text-sm text-panel-muted">No elements</p>
            <p className="mt-1 text-xs text-panel-muted">Add elements using the + button</p>
          </div>
        ) : (
          <div
            ref={treeRef}
            role="tree"
            aria-label="Layers"
            data-testid="layer-tree"
            tabIndex={0}
            onKeyDown={onTreeKeyDown}
            onContextMenu={(event) => {
              event.preventDefault()
              setMenu({ x: event.clientX, y: event.clientY })
            }}
            style={rowWindow.listStyle}
            className="outline-none"
          >
            {rowWindow.rows.map((index) => {
              const { element, depth, parentId, dragged: isDragged, insideVeil } = shownRows[index]
              const target = dropTarget?.elementId === element.id ? dropTarget.position : null
              return (
                <LayerRow
                  key={element.id}
                  element={element}
                  depth={depth}
                  top={index * rowHeight}
                  height={rowHeight}
                  parentId={parentId}
                  selected={selectedIds.includes(element.id)}
                  dragged={isDragged}
                  dropPosition={target}
                  insideVeil={insideVeil}
                  expanded={element.type === 'group' && expanded.has(element.id)}
                  canDrag={Boolean(onReorderElement)}
                  dragActive={drag.isActive}
                  renaming={renamingId === element.id}
                  renameText={renamingId === element.id ? renameText : ''}
                  onRenameText={setRenameText}
                  onEndRename={rowActions.endRename}
                  registerRow={registerRow}
                  onToggleExpanded={rowActions.toggleExpanded}
                  onClick={rowActions.click}
                  onDoubleClickName={onRenameElement ? rowActions.doubleClickName : undefined}
                  onToggleVisibility={onToggleVisibility ? rowActions.toggleVisibility : undefined}
                  onGripDown={rowActions.gripDown}
                />
              )
            })}
          </div>
        )}
      </PanelBody>
      {menu && createPortal(<LayerContextMenu position={menu} entries={menuEntries} onClose={() => setMenu(null)} />, document.body)}
      {drag.isActive &&
      createPortal(
      <div
        data-testid="layer-drag-image"
        className="pointer-events-none fixed left-[60px] z-[70] flex min-w-[180px] items-center gap-2 rounded-lg border border-accent/50 bg-panel/90 px-3 py-2 opacity-75 shadow-[0_8px_32px_rgba(0,0,0,0.3),0_4px_12px_rgba(0,0,0,0.2)] backdrop-blur-sm"
        style={{ top: drag.currentY, transform: 'translateY(-50%) rotate(2deg) scale(1.02)' }}
      >
        <Bars2Icon className="h-3 w-3 text-accent" />
        {firstDragged && <DragLabel element={firstDragged} count={drag.elementIds.length} />}
      </div>,
        document.body,
      )}
    </SidePanel>
  )
}

function DragLabel({ element, count }: { element: Element; count: number }) {
  const Icon = layerTypeIcon(element.type)
  return (
    <>
      <Icon className="h-4 w-4 text-accent" />
      <span className="max-w-[140px] truncate text-sm font-medium text-text-primary">{count > 1 ? `${count} items` : element.name}</span>
    </>
  )
}

function AddMenu({ onAddText, onAddShape, onAddEllipse, onAddLine, onAddArrow, onAddPolygon, onAddAsset }: LayersPanelProps) {
  return (
    <DropdownMenu align="right" trigger={<IconButton size="sm" icon={<PlusIcon className="h-4 w-4" />} label="Add element" />}>
      <DropdownMenuItem icon={<DocumentTextIcon className="h-4 w-4" />} onClick={onAddText}>
        Text
      </DropdownMenuItem>
      <DropdownMenuItem icon={<Square2StackIcon className="h-4 w-4" />} onClick={onAddShape}>
        Rectangle
      </DropdownMenuItem>
      {onAddEllipse && (
        <DropdownMenuItem icon={<StopIcon className="h-4 w-4" />} onClick={onAddEllipse}>
          Ellipse
        </DropdownMenuItem>
      )}
      {onAddLine && (
        <DropdownMenuItem icon={<MinusIcon className="h-4 w-4" />} onClick={onAddLine}>
          Line
        </DropdownMenuItem>
      )}
      {onAddArrow && (
        <DropdownMenuItem icon={<ArrowLongRightIcon className="h-4 w-4" />} onClick={onAddArrow}>
          Arrow
        </DropdownMenuItem>
      )}
      {onAddPolygon && (
        <DropdownMenuItem icon={<StopIcon className="h-4 w-4" />} onClick={onAddPolygon}>
          Polygon
        </DropdownMenuItem>
      )}
      <DropdownMenuSeparator />
      <DropdownMenuItem icon={<PhotoIcon className="h-4 w-4" />} onClick={onAddAsset}>
        Import Asset
      </DropdownMenuItem>
    </DropdownMenu>
  )
}

interface LayerRowProps {
  element: Element
  depth: number
  /** The row's place in the tree's box, in px from its top, and its height. */
  top: number
  height: number
  parentId: string | null
  selected: boolean
  dragged: boolean
  dropPosition: LayerDropTarget['position'] | null
  insideVeil: boolean
  expanded: boolean
  canDrag: boolean
  dragActive: boolean
  renaming: boolean
  renameText: string
  onRenameText: (text: string) => void
  onEndRename: (commit: boolean) => void
  registerRow: (id: string, entry: RowEntry | null) => void
  onToggleExpanded: (id: string) => void
  onClick: (id: string, event: ReactMouseEvent) => void
  onDoubleClickName?: (element: Element) => void
  onToggleVisibility?: (id: string) => void
  onGripDown: (id: string, event: ReactMouseEvent) => void
}

const LayerRow = memo(function LayerRow({
  element,
  depth,
  top,
  height,
  parentId,
  selected,
  dragged,
  dropPosition: position,
  insideVeil,
  expanded,
  canDrag,
  dragActive,
  renaming,
  renameText,
  onRenameText,
  onEndRename,
  registerRow,
  onToggleExpanded,
  onClick,
  onDoubleClickName,
  onToggleVisibility,
  onGripDown,
}: LayerRowProps) {
  const Icon = layerTypeIcon(element.type)
  const isGroup = element.type === 'group'
  const hidden = element.visible === false
  const indent = 12 + 16 * depth
  const looks = selected
    ? 'border-accent bg-accent/20 text-text-primary hover:bg-accent/30'
    : 'border-transparent text-text-secondary hover:bg-surface hover:text-text-primary'
  const cursor = canDrag ? (dragActive && dragged ? 'cursor-grabbing' : 'cursor-default') : 'cursor-pointer'
  const veil = position === 'inside' || insideVeil ? 'bg-blue-500/10' : ''
  return (
    <div
      ref={(node) => {
        registerRow(element.id, node ? { node, isGroup, parentId } : null)
      }}
      role="treeitem"
      aria-selected={selected}
      data-layer-id={element.id}
      onClick={(event) => onClick(element.id, event)}
      style={{ position: 'absolute', left: 0, right: 0, top, height, paddingLeft: indent }}
      className={`group/row flex select-none items-center gap-2 border-l-2 py-1 pr-3 ${looks} ${cursor} ${veil} ${
        hidden ? 'opacity-50' : ''
      } ${dragged ? 'opacity-20' : ''} ${position === 'inside' ? 'ring-2 ring-inset ring-blue-500' : ''}`}
    >
      {(position === 'before' || position === 'after') && (
        <span
          data-drop-line={position}
          className={`pointer-events-none absolute right-0 h-1 bg-blue-500 ${position === 'before' ? '-top-0.5' : '-bottom-0.5'}`}
          style={{ left: indent }}
        >
          <span className="absolute -left-1 top-1/2 h-2 w-2 -translate-y-1/2 rounded-full bg-blue-500" />
        </span>
      )}
      {canDrag && (
        <span
          data-grip
          onMouseDown={(event) => onGripDown(element.id, event)}
          className="flex cursor-grab items-center text-panel-muted opacity-40 hover:opacity-100 active:cursor-grabbing"
        >
          <Bars2Icon className="h-3 w-3" />
        </span>
      )}
      {isGroup ? (
        <button
          type="button"
          aria-label={expanded ? 'Collapse group' : 'Expand group'}
          onClick={(event) => {
            event.stopPropagation()
            onToggleExpanded(element.id)
          }}
          className="flex h-4 w-4 shrink-0 cursor-pointer items-center justify-center rounded-sm hover:bg-surface-2"
        >
          {expanded ? <ChevronDownIcon className="h-3 w-3" /> : <ChevronRightIcon className="h-3 w-3" />}
        </button>
      ) : (
        <span className="h-4 w-4 shrink-0" />
      )}
      <Icon className="h-4 w-4 shrink-0 text-panel-muted" />
      {renaming ? (
        <input
          autoFocus
          aria-label="Layer name"
          value={renameText}
          onChange={(event) => onRenameText(event.target.value)}
          onClick={(event) => event.stopPropagation()}
          onDoubleClick={(event) => event.stopPropagation()}
          onKeyDown={(event) => {
            event.stopPropagation()
            if (event.key === 'Enter') {
              event.preventDefault()
              onEndRename(true)
            } else if (event.key === 'Escape') {
              event.preventDefault()
              onEndRename(false)
            }
          }}
          onBlur={() => onEndRename(true)}
          className="min-w-0 flex-1 rounded border border-accent bg-surface-2 px-1 text-sm text-text-primary outline-none"
        />
      ) : (
        <span
          data-layer-name
          onDoubleClick={
            onDoubleClickName
              ? (event) => {
                  event.stopPropagation()
                  onDoubleClickName(element)
                }
              : undefined
          }
          className={`min-w-0 flex-1 truncate text-sm ${hidden ? 'text-text-secondary' : 'text-text-primary'}`}
        >
          {element.name}
        </span>
      )}
      {onToggleVisibility && (
        <span className={hidden ? '' : 'opacity-0 group-hover/row:opacity-100'}>
          <Tooltip content={hidden ? 'Show layer' : 'Hide layer'} position="top">
            <IconButton
              size="sm"
              variant="ghost"
              label={hidden ? 'Show layer' : 'Hide layer'}
              icon={hidden ? <EyeSlashIcon className="h-3.5 w-3.5" /> : <EyeIcon className="h-3.5 w-3.5" />}
              onClick={(event) => {
                event.stopPropagation()
                onToggleVisibility(element.id)
              }}
            />
          </Tooltip>
        </span>
      )}
    </div>
  )
})
