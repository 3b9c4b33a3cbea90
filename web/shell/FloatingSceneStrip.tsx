// The pill under the title bar with one numbered button per scene: shows the
// scene being edited, switches scenes, adds one, and docks into the stage's
// own scene cards.

import { PlusIcon, Squares2X2Icon } from '@heroicons/react/24/outline'
import { Tooltip } from '../editor/ui'
import type { Scene } from '../model/types'

export interface FloatingSceneStripProps {
  scenes: readonly Scene[]
  activeSceneId: string | null
  onSelectScene: (sceneId: string) => void
  onAddScene: () => void
  isFloating?: boolean
  onToggleFloating?: () => void
}

const ROUND_BUTTON = 'flex h-7 w-7 items-center justify-center rounded-full text-panel-muted hover:bg-white/10 hover:text-text-primary'

export function FloatingSceneStrip({ scenes, activeSceneId, onSelectScene, onAddScene, isFloating = true, onToggleFloating }: FloatingSceneStripProps) {
  if (!isFloating) return null
  return (
    <div className="fixed left-1/2 top-16 z-40 -translate-x-1/2" data-testid="scene-strip">
      <div className="flex items-center gap-1.5 rounded-full border border-white/10 bg-panel/60 px-2 py-1.5 shadow-2xl backdrop-blur-xl transition-transform duration-150 hover:scale-[1.02]">
        {onToggleFloating && (
          <Tooltip content="Dock to canvas" position="bottom">
            <button type="button" aria-label="Dock to canvas" className={ROUND_BUTTON} onClick={onToggleFloating}>
              <Squares2X2Icon className="h-3.5 w-3.5" />
            </button>
          </Tooltip>
        )}
        {/* Scrolls sideways only; the scene names stand below it, outside its clipping. */}
        <div className="no-scrollbar flex max-w-[400px] items-center gap-1 overflow-x-auto overflow-y-hidden">
          {scenes.map((scene, index) => {
            const isActive = scene.id === activeSceneId
            return (
              <Tooltip key={scene.id} content={scene.name} position="bottom" detached>
                <button
                  type="button"
                  data-scene-id={scene.id}
                  data-active={isActive}
                  className={`h-7 min-w-9 rounded-full px-2 text-xs font-medium ${
                    isActive ? 'bg-accent text-[oklch(21%_0.034_264.665)]' : 'text-panel-muted hover:bg-white/10 hover:text-text-primary'
                  }`}
                  onClick={() => onSelectScene(scene.id)}
                >
                  {index + 1}
                </button>
              </Tooltip>
            )
          })}
        </div>
        <Tooltip content="Add Scene" position="bottom">
          <button type="button" aria-label="Add Scene" className={ROUND_BUTTON} onClick={onAddScene}>
            <PlusIcon className="h-3.5 w-3.5" />
          </button>
        </Tooltip>
      </div>
    </div>
  )
}
