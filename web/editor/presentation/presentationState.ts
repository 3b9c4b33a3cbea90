// The presentation's playhead and scene as a reducer, so every key, button and
// frame goes through the same rules.

export interface PresentationState {
  currentSceneIndex: number
  currentTimeMs: number
  isPlaying: boolean
}

export interface SceneTiming {
  durationMs: number
}

export type PresentationAction =
  | { type: 'next' }
  | { type: 'previous' }
  | { type: 'goTo'; index: number }
  | { type: 'togglePlay' }
  /** ArrowRight, ArrowDown, PageDown and Space: pause while playing, otherwise next. */
  | { type: 'forward' }
  | { type: 'tick'; elapsedMs: number }

export function initialPresentationState(sceneCount: number, initialSceneIndex = 0, autoPlay = false): PresentationState {
  return {
    currentSceneIndex: Math.max(0, Math.min(initialSceneIndex, sceneCount - 1)),
    currentTimeMs: 0,
    isPlaying: autoPlay,
  }
}

/** The index of the scene shown: the first scene when the current index names none. */
export function shownSceneIndex(state: PresentationState, sceneCount: number): number {
  return state.currentSceneIndex >= 0 && state.currentSceneIndex < sceneCount ? state.currentSceneIndex : 0
}

export function presentationReducer(
  state: PresentationState,
  action: PresentationAction,
  scenes: readonly SceneTiming[],
): PresentationState {
  const index = shownSceneIndex(state, scenes.length)
  const hasNext = index < scenes.length - 1
  const scene = scenes[index]
  switch (action.type) {
    case 'next':
      if (!hasNext) return state.isPlaying ? { ...state, isPlaying: false } : state
      return { ...state, currentSceneIndex: index + 1, currentTimeMs: 0 }
    case 'previous':
      if (index <= 0) return state
      return { ...state, currentSceneIndex: index - 1, currentTimeMs: 0 }
    case 'goTo':
      if (!(action.index >= 0 && action.index < scenes.length)) return state
      return { ...state, currentSceneIndex: action.index, currentTimeMs: 0 }
    case 'togglePlay':
      if (!state.isPlaying && scene && state.currentTimeMs >= scene.durationMs) {
        return { ...state, currentTimeMs: 0, isPlaying: true }
      }
      return { ...state, isPlaying: !state.isPlaying }
    case 'forward':
      return state.isPlaying
        ? presentationReducer(state, { type: 'togglePlay' }, scenes)
        : presentationReducer(state, { type: 'next' }, scenes)
    case 'tick': {
      if (!state.isPlaying || !scene) return state
      const time = Math.min(state.currentTimeMs + Math.max(0, action.elapsedMs), scene.durationMs)
      if (time >= scene.durationMs) {
        if (hasNext) return { ...state, currentSceneIndex: index + 1, currentTimeMs: 0 }
        return { ...state, currentTimeMs: scene.durationMs, isPlaying: false }
      }
      return { ...state, currentTimeMs: time }
    }
  }
}

/** The progress bar's share of the current scene, 0 for a scene without a positive duration. */
export function sceneProgressPercent(currentTimeMs: number, durationMs: number): number {
  return durationMs > 0 ? (currentTimeMs / durationMs) * 100 : 0
}
