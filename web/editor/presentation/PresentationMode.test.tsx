import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { createDefaultDocument } from '../../model/factories'
import { PresentationMode } from './PresentationMode'

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
})
afterEach(cleanup)

it('plays and pauses on a click on its own background, not on a click inside its parts', () => {
  const document = createDefaultDocument('Deck')
  const { container } = render(<PresentationMode videoDocument={document} assets={[]} onExit={() => {}} />)
  const root = container.querySelector('.presentation-mode') as HTMLElement
  const playButton = () => container.querySelector('.presentation-play-btn')!.textContent
  expect(playButton()).toBe('Play')
  fireEvent.click(root)
  expect(playButton()).toBe('Pause')
  expect(root.getAttribute('data-playing')).toBe('true')
  // The stage, the header and the hints are not the background.
  fireEvent.click(container.querySelector('.presentation-stage-container')!)
  fireEvent.click(screen.getByText('Esc: Exit'))
  expect(playButton()).toBe('Pause')
  fireEvent.click(root)
  expect(playButton()).toBe('Play')
})
