import { afterEach, expect, it, vi } from 'vitest'
import { cleanup, render, screen } from '@testing-library/react'
import { CanvasStage } from './CanvasStage'

afterEach(cleanup)

it('shows the empty state without a scene: no zoom control, no cards', () => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  render(<CanvasStage scene={null} assets={[]} selectedElementIds={[]} currentTimeMs={0} onSelectElement={() => {}} onUpdateElement={() => {}} showSceneCards />)
  expect(screen.getByText('No scene selected.').className).toBe('canvas-empty')
  expect(screen.queryByTestId('zoom-control')).toBeNull()
  expect(screen.queryByTestId('scene-cards')).toBeNull()
})

it('traces the render nodes with the stage name and paints only the background of an empty scene', () => {
  const log = vi.spyOn(console, 'log').mockImplementation(() => {})
  const scene = {
    id: 's',
    name: 'Empty',
    durationMs: 1000,
    background: { color: '#123456' },
    elements: [],
    transition: { type: 'none' as const, durationMs: 500, easing: { type: 'preset' as const, preset: 'linear' as const } },
  }
  const { container } = render(
    <CanvasStage scene={scene} assets={[]} selectedElementIds={[]} currentTimeMs={0} onSelectElement={() => {}} onUpdateElement={() => {}} />,
  )
  expect(log).toHaveBeenCalledWith('[CanvasStage] renderNodes:', [])
  const sceneBox = container.querySelector('.canvas-scene') as HTMLElement
  expect(sceneBox.style.background).toBe('rgb(18, 52, 86)')
  expect(sceneBox.children).toHaveLength(0)
  expect(screen.getByTestId('zoom-percentage').textContent).toBe('100%')
})
