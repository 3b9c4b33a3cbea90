// The last line behind the document check: one region of the shell (the stage,
// a panel, the timeline, a dialog) that still fails to draw shows a short
// message in its place, while the title bar, Save, undo and every other region
// keep working, so the user's work can always be saved. The region tries again
// when `resetKey` changes (the document after an undo, another scene).

import { Component, type ErrorInfo, type ReactNode } from 'react'

interface RegionBoundaryProps {
  /** The region's name in the message: "Inspector" gives "Inspector could not be shown". */
  name: string
  /** A new value lets the region try again. */
  resetKey: unknown
  children?: ReactNode
}

/** The key of a failure not yet tied to the props it happened with. */
const UNSET = Symbol('unset')

interface RegionBoundaryState {
  failed: boolean
  failedAt: unknown
}

export class RegionBoundary extends Component<RegionBoundaryProps, RegionBoundaryState> {
  state: RegionBoundaryState = { failed: false, failedAt: UNSET }

  static getDerivedStateFromError(): Partial<RegionBoundaryState> {
    return { failed: true, failedAt: UNSET }
  }

  static getDerivedStateFromProps(props: RegionBoundaryProps, state: RegionBoundaryState): Partial<RegionBoundaryState> | null {
    if (!state.failed) return null
    // Remember what the region failed with; once that changes, draw it again.
    if (state.failedAt === UNSET) return { failedAt: props.resetKey }
    return props.resetKey === state.failedAt ? null : { failed: false, failedAt: UNSET }
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const message = error instanceof Error ? error.message : String(error)
    console.error(`[RegionBoundary] ${this.props.name} failed:`, message.slice(0, 500), info.componentStack?.slice(0, 500) ?? '')
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children
    return (
      <div
        role="alert"
        data-testid="region-failed"
        data-region={this.props.name}
        className="m-2 self-start rounded-md border border-panel-border bg-panel px-3 py-2 text-xs text-text-secondary"
      >
        {this.props.name} could not be shown. Your work is safe: save or undo the last change.
      </div>
    )
  }
}
