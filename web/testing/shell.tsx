// Test-only page: the real application over a fake desktop host whose files,
// dialogs and events a browser test drives through window.fakeDesktop.
import '../styles.css'
import { installFakeDesktop, installFakeHost, type FakeDesktop, type FakeHost } from '../host/fakeHost'
import { mountApp } from '../shell/App'

declare global {
  interface Window {
    fakeHost: FakeHost
    fakeDesktop: FakeDesktop
  }
}

window.fakeHost = installFakeHost()
window.fakeDesktop = installFakeDesktop(window.fakeHost)
mountApp()
