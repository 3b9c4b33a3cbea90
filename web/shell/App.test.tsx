import { afterEach, describe, expect, it } from 'vitest'
import { act } from '@testing-library/react'
import { mountApp } from './App'

afterEach(() => {
  document.body.innerHTML = ''
})

describe('mountApp', () => {
  it('refuses a page without a root element before rendering anything', () => {
    expect(() => mountApp(document)).toThrow('Root element not found')
    expect(document.body.innerHTML).toBe('')
  })

  it('renders the editor shell with the default project into "root"', async () => {
    document.body.innerHTML = '<div id="root"></div>'
    let root: ReturnType<typeof mountApp> | undefined
    await act(async () => {
      root = mountApp(document)
    })
    expect(document.querySelector('[data-testid=project-name]')?.textContent).toBe('Untitled Project')
    expect(document.querySelector('[data-testid=status-line]')?.textContent).toBe('Ready')
    act(() => root!.unmount())
  })
})
