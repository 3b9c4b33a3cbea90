// A frame clock for tests: frames fire only when the test asks, with the time it gives.
import { flushSync } from 'react-dom'
import type { FrameClock } from '../shell/playback/usePlaybackClock'

export class ManualClock implements FrameClock {
  time = 1000
  private next = 1
  private callbacks = new Map<number, (t: number) => void>()
  now = () => this.time
  requestFrame = (callback: (t: number) => void) => {
    const id = this.next++
    this.callbacks.set(id, callback)
    return id
  }
  cancelFrame = (id: number) => {
    this.callbacks.delete(id)
  }
  /** Moves time on and runs the frames requested so far, rendering their updates at once. */
  frame(ms: number) {
    this.time += ms
    const due = [...this.callbacks.values()]
    this.callbacks.clear()
    flushSync(() => due.forEach((callback) => callback(this.time)))
  }
}
