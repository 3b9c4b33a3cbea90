import { afterEach, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render, screen } from '@testing-library/react'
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

const emptyScene = {
  id: 's',
  name: 'Empty',
  durationMs: 1000,
  background: { color: '#123456' },
  elements: [],
  transition: { type: 'none' as const, durationMs: 500, easing: { type: 'preset' as const, preset: 'linear' as const } },
}

it.each([
  [false, '16px'],
  [true, '276px'],
])('keeps the zoom control out of the inspector\'s way (inspector open: %s)', (isInspectorOpen, right) => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  render(
    <CanvasStage scene={emptyScene} assets={[]} selectedElementIds={[]} currentTimeMs={0} isInspectorOpen={isInspectorOpen} onSelectElement={() => {}} onUpdateElement={() => {}} />,
  )
  expect(screen.getByTestId('zoom-control').style.right).toBe(right)
})

it('zooms with Meta and the wheel as with Ctrl', () => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  const { container } = render(
    <CanvasStage scene={emptyScene} assets={[]} selectedElementIds={[]} currentTimeMs={0} onSelectElement={() => {}} onUpdateElement={() => {}} />,
  )
  const content = container.querySelector('.canvas-content')!
  fireEvent.wheel(content, { deltaY: 100, metaKey: true })
  expect(screen.getByTestId('zoom-percentage').textContent).toBe('50%')
  fireEvent.wheel(content, { deltaY: -100, ctrlKey: true })
  expect(screen.getByTestId('zoom-percentage').textContent).toBe('75%')
})
