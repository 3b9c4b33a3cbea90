import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { cleanup, render } from '@testing-library/react'
import type { Easing, Scene, SceneTransition } from '../../model/types'
import { TransitionRenderer } from './TransitionRenderer'

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
})
afterEach(cleanup)

const scene = (id: string): Scene => ({
  id,
  name: id,
  durationMs: 5000,
  background: { color: '#000000' },
  elements: [],
  transition: { type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'linear' } },
})

function layers(type: SceneTransition['type'], easing: Easing, progress: number) {
  const transition = { type, durationMs: 1000, easing } as SceneTransition
  const { container } = render(
    <TransitionRenderer
      transitionState={{ fromScene: scene('a'), toScene: scene('b'), progress, transition }}
      assets={[]}
      fromSceneTimeMs={4500}
      toSceneTimeMs={0}
    />,
  )
  const layer = (role: string) => container.querySelector(`[data-layer="${role}"]`) as HTMLElement
  return { from: layer('from').style, to: layer('to').style }
}

// The renderer eases the raw progress before it blends: half-way through, each
// easing shows the scenes mixed by its own amount.
it.each<[string, Easing, string, string]>([
  ['linear', { type: 'preset', preset: 'linear' }, '0.5', '0.5'],
  ['ease-in', { type: 'preset', preset: 'ease-in' }, '0.75', '0.25'],
  ['ease-out', { type: 'preset', preset: 'ease-out' }, '0.25', '0.75'],
  ['a cubic-bezier curve', { type: 'cubic-bezier', x1: 0.25, y1: 0.1, x2: 0.25, y2: 1 }, '0.4625', '0.5375'],
])('fades half-way with %s easing', (_name, easing, from, to) => {
  const style = layers('fade', easing, 0.5)
  expect(Number(style.from.opacity)).toBeCloseTo(Number(from), 10)
  expect(Number(style.to.opacity)).toBeCloseTo(Number(to), 10)
})

it('slides by the eased progress', () => {
  const style = layers('slide', { type: 'preset', preset: 'ease-in' }, 0.5)
  expect(style.from.transform).toBe('translateX(-25%)')
  expect(style.to.transform).toBe('translateX(75%)')
})
