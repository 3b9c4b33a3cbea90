import { memo } from 'react'
import { PlusIcon, Square2StackIcon } from '@heroicons/react/24/outline'
import type { Scene } from '../../model/types'
import { Tooltip } from '../ui/Tooltip'

export interface SceneCardsProps {
  scenes: readonly Scene[]
  activeSceneId: string | null
  previewWidth: number
  onSelectScene?: (sceneId: string) => void
  onAddScene?: () => void
  onToggleSceneCards?: () => void
}

/**
 * The scene selector docked above the scene; it is scaled with the scene. Memoised so
 * that playback, which re-renders the stage every frame, leaves the cards alone.
 */
export const SceneCards = memo(function SceneCards({
  scenes,
  activeSceneId,
  previewWidth,
  onSelectScene,
  onAddScene,
  onToggleSceneCards,
}: SceneCardsProps) {
  return (
    <div className="absolute left-0 flex items-center gap-3" style={{ top: -120, width: previewWidth }} data-testid="scene-cards">
      {onToggleSceneCards && (
        <Tooltip content="Float scene selector" position="bottom">
          <button
            type="button"
            aria-label="Float scene selector"
            onClick={onToggleSceneCards}
            className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl border border-panel-border bg-panel/80 text-panel-muted backdrop-blur-sm transition-colors hover:bg-surface hover:text-text-primary"
          >
            <Square2StackIcon className="h-5 w-5" />
          </button>
        </Tooltip>
      )}
      <div className="no-scrollbar flex min-w-0 items-center gap-2 overflow-x-auto" data-scene-strip>
        {scenes.map((scene, index) => {
          const active = scene.id === activeSceneId
          return (
            <button
              key={scene.id}
              type="button"
              data-scene-card={scene.id}
              onClick={() => onSelectScene?.(scene.id)}
              className={`group/card relative h-[68px] w-[120px] shrink-0 overflow-hidden rounded-xl border-2 ${active ? 'border-accent' : 'border-transparent hover:border-panel-muted'}`}
              style={{ backgroundColor: scene.background?.color }}
            >
              <span
                className={`absolute inset-0 ${active ? 'bg-accent/10' : 'bg-black/20 group-hover/card:bg-black/10'}`}
              />
              <span className="relative flex h-full flex-col items-center justify-center">
                <span className="text-sm font-bold text-white drop-shadow">{index + 1}</span>
                <span className="max-w-[100px] truncate text-[10px] text-white/80">{scene.name}</span>
              </span>
              <span className="absolute right-1.5 bottom-1.5 rounded bg-black/50 px-1 text-[9px] font-medium text-white/90">
                {(scene.durationMs / 1000).toFixed(1)}s
              </span>
            </button>
          )
        })}
        {onAddScene && (
          <Tooltip content="Add Scene" position="bottom">
            <button
              type="button"
              aria-label="Add Scene"
              onClick={onAddScene}
              className="group/add flex h-[68px] w-[68px] shrink-0 items-center justify-center rounded-xl border-2 border-dashed border-panel-border/50 bg-panel/40 backdrop-blur-sm hover:border-accent"
            >
              <PlusIcon className="h-5 w-5 text-panel-muted group-hover/add:text-text-primary" />
            </button>
          </Tooltip>
        )}
      </div>
    </div>
  )
})
