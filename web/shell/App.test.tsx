import { afterEach, describe, expect, it } from 'vitest'
import { act, waitFor } from '@testing-library/react'
import { mountApp } from './App'
import { WINDOW_CLOSE_REQUESTED } from '../host'
import { installFakeDesktop, installFakeHost } from '../host/fakeHost'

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

describe('the window close request', () => {
  it('is listened for only while the shell is on the page, so a page whose tree went closes at once', async () => {
    const host = installFakeHost()
    installFakeDesktop(host)
    document.body.innerHTML = '<div id="root"></div>'
    const root = mountApp()
    await waitFor(() => expect(host.listenerCount(WINDOW_CLOSE_REQUESTED)).toBe(1), { timeout: 15_000 })
    act(() => root.unmount())
    await waitFor(() => expect(host.listenerCount(WINDOW_CLOSE_REQUESTED)).toBe(0), { timeout: 15_000 })
    delete (window as { __vorlaneHost?: unknown }).__vorlaneHost
  })
})
