import { afterEach, describe, expect, it, vi } from 'vitest'
import { documentWith, scene } from '../model/testing/fixtures'
import type { Scene, VideoDocument } from '../model/types'
import type { JobSettings } from './exportTypes'
import { NO_FRAMES_ERROR, PROGRESS_REPORT_MS, RenderQueue, type FrameSink, type QueueRenderer, type RenderEvent, type RenderQueueOptions } from './renderQueue'

const settings: JobSettings = { resolution: 'preview', framerate: 10, codec: 'h264', outputPath: '/out/video.mp4' }

function timed(id: string, durationMs: number): Scene {
  return { ...scene(id, []), durationMs }
}

/** A renderer whose frames finish when the test says so (or at once). */
class FakeRenderer implements QueueRenderer {
  parallelism = 2
  drawn: string[] = []
  /** The eased progress of each transition frame. */
  progresses: number[] = []
  pending: (() => void)[] = []
  disposed = false
  constructor(private readonly manual = false, private readonly failAt = -1) {}
  async initialize() {}
  async dispose() {
    this.disposed = true
  }
  private frame(label: string, index: number): Promise<Blob> {
    this.drawn.push(label)
    if (index === this.failAt) return Promise.reject(new Error('draw failed'))
    const blob = new Blob([label])
    if (!this.manual) return Promise.resolve(blob)
    return new Promise((resolve) => this.pending.push(() => resolve(blob)))
  }
  renderFrameToBlob(request: { scene: Scene; timeMs: number; frameIndex: number }) {
    return this.frame(`${request.scene.id}@${request.timeMs}`, request.frameIndex)
  }
  renderTransitionFrameToBlob(request: { fromScene: Scene; toScene: Scene; progress: number; frameIndex: number }) {
    this.progresses.push(request.progress)
    return this.frame(`${request.fromScene.id}>${request.toScene.id}`, request.frameIndex)
  }
}

function setup(renderers: FakeRenderer[] = [], options: RenderQueueOptions = {}) {
  const made: FakeRenderer[] = []
  const queue = new RenderQueue(() => {
    const renderer = renderers.shift() ?? new FakeRenderer()
    made.push(renderer)
    return renderer
  }, options)
  const events: RenderEvent[] = []
  queue.on((event) => events.push(event))
  return { queue, events, made }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
const until = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await settle()
  expect(check()).toBe(true)
}
const types = (events: RenderEvent[], jobId: string) => events.filter((e) => 'jobId' in e && e.jobId === jobId).map((e) => e.type)

afterEach(() => vi.restoreAllMocks())

describe('RenderQueue', () => {
  it('renders a job into frames in order and leaves it encoding', async () => {
    const { queue, events, made } = setup()
    const doc = documentWith([timed('a', 300), timed('b', 200)])
    const job = queue.addJob(doc, settings, new Map())
    expect(events[0]).toEqual({ type: 'job:queued', job: expect.objectContaining({ id: job.id, status: 'queued' }) })
    // Processing began before addJob returned.
    expect(queue.getJob(job.id)?.status).toBe('rendering')
    await until(() => queue.getJob(job.id)?.status === 'encoding')
    expect(made[0].drawn).toEqual(['a@0', 'a@100', 'a@200', 'b@0', 'b@100'])
    expect(await Promise.all(queue.getFrameBlobs(job.id)!.map((b) => (b as Blob).text()))).toEqual(made[0].drawn)
    const phases = events.filter((e) => e.type === 'job:progress').map((e) => (e.type === 'job:progress' ? e.progress.phase : ''))
    // The first frame is reported however soon it comes; so is the last.
    expect(phases.slice(0, 2)).toEqual(['rendering', 'rendering'])
    expect(phases.slice(-2)).toEqual(['encoding', 'finalizing'])
    expect(made[0].disposed).toBe(true)
    queue.completeJob(job.id, '/out/video.mp4')
    expect(queue.getJob(job.id)).toMatchObject({ status: 'completed', outputPath: '/out/video.mp4' })
    expect(queue.getFrameBlobs(job.id)).toBeUndefined()
  })

  it('reports the first frame even when the page’s clock is near zero', async () => {
    vi.spyOn(performance, 'now').mockReturnValue(0)
    const { queue, events } = setup()
    const job = queue.addJob(documentWith([timed('a', 500)]), settings, new Map())
    await until(() => queue.getJob(job.id)?.status === 'encoding')
    const first = events.find((e) => e.type === 'job:progress' && e.progress.currentFrame === 1)
    expect(first).toMatchObject({ progress: { currentFrame: 1, totalFrames: 5, percentage: 20 } })
  })

  // Each report repaints the window: a long drawing reports twice a second, not every frame.
  it('reports the drawing’s progress twice a second, the first and last frames always', async () => {
    let clock = 1000
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 5))
    const { queue, events } = setup()
    const job = queue.addJob(documentWith([timed('a', 12_000)]), settings, new Map())
    await until(() => queue.getJob(job.id)?.status === 'encoding')
    // Frame 0: the job's move to drawing, before any frame.
    const frames = events.flatMap((e) => (e.type === 'job:progress' && e.progress.phase === 'rendering' && e.progress.currentFrame > 0 ? [e.progress.currentFrame] : []))
    const drawingMs = clock - 1000
    expect(frames[0]).toBe(1)
    expect(frames.at(-1)).toBe(120)
    expect(frames.length).toBeGreaterThan(2)
    expect(frames.length).toBeLessThanOrEqual(Math.ceil(drawingMs / PROGRESS_REPORT_MS) + 2)
  })

  it('fails a job without frames instead of leaving it encoding', async () => {
    const { queue, events } = setup()
    const job = queue.addJob(documentWith([]), settings, new Map())
    await until(() => queue.getJob(job.id)?.status === 'failed')
    expect(events.at(-1)).toEqual({ type: 'job:failed', jobId: job.id, error: NO_FRAMES_ERROR })
  })

  it('sends frames to the sink as they render, never more than a few at once, and keeps none', async () => {
    const renderer = new FakeRenderer(true)
    const { queue } = setup([renderer])
    const written: number[] = []
    const sink: FrameSink = { write: async (index) => void written.push(index), discard: vi.fn(async () => {}) }
    const job = queue.addJob(documentWith([timed('a', 2000)]), settings, new Map(), { frameSink: sink })
    // With two encoders, four frames may be in flight before the loop waits.
    await until(() => renderer.drawn.length === 4)
    await settle()
    expect(renderer.drawn).toHaveLength(4)
    await until(() => {
      renderer.pending.shift()?.()
      expect(renderer.drawn.length - written.length).toBeLessThanOrEqual(4)
      return queue.getJob(job.id)?.status === 'encoding'
    })
    expect(written.sort((a, b) => a - b)).toEqual(Array.from({ length: 20 }, (_, i) => i))
    expect(queue.getFrameBlobs(job.id)).toBeUndefined()
    expect(sink.discard).not.toHaveBeenCalled()
  })

  it('tells the sink the raw frames to come before the first is drawn, where the renderer knows them', async () => {
    const format = { width: 64, height: 36, pixelFormat: 'yuv420p' } as const
    for (const known of [true, false]) {
      const renderer = Object.assign(new FakeRenderer(), known ? { rawFrameFormat: format } : {})
      const { queue } = setup([renderer])
      const drawnAtAnnounce: number[] = []
      const sink: FrameSink = { announce: vi.fn(() => void drawnAtAnnounce.push(renderer.drawn.length)), write: async () => {}, discard: vi.fn(async () => {}) }
      const job = queue.addJob(documentWith([timed('a', 300)]), settings, new Map(), { frameSink: sink })
      await until(() => queue.getJob(job.id)?.status === 'encoding')
      if (known) expect(sink.announce).toHaveBeenCalledExactlyOnceWith(format)
      else expect(sink.announce).not.toHaveBeenCalled()
      expect(drawnAtAnnounce).toEqual(known ? [0] : [])
    }
  })

  it('hands each finished frame to the sink before drawing far ahead of it', async () => {
    const renderer = new FakeRenderer()
    const { queue } = setup([renderer])
    const drawnAtWrite: number[] = []
    const sink: FrameSink = { write: async () => void drawnAtWrite.push(renderer.drawn.length), discard: vi.fn(async () => {}) }
    const job = queue.addJob(documentWith([timed('a', 2000)]), settings, new Map(), { frameSink: sink })
    await until(() => queue.getJob(job.id)?.status === 'encoding')
    // Frames that finish at once are written before the frame after next is drawn.
    expect(drawnAtWrite).toHaveLength(20)
    drawnAtWrite.forEach((drawn, index) => expect(drawn, `frame ${index}`).toBeLessThanOrEqual(index + 2))
  })

  it('fails the job with a frame’s error and drops its sink', async () => {
    const { queue, events } = setup([new FakeRenderer(false, 2)])
    const sink: FrameSink = { write: async () => {}, discard: vi.fn(async () => {}) }
    const job = queue.addJob(documentWith([timed('a', 1000)]), settings, new Map(), { frameSink: sink })
    await until(() => queue.getJob(job.id)?.status === 'failed')
    expect(events.at(-1)).toEqual({ type: 'job:failed', jobId: job.id, error: 'draw failed' })
    expect(sink.discard).toHaveBeenCalledOnce()
  })

  it('holds frames until the sink lets them in, outside the write deadline, and stops waiting on a cancel', async () => {
    const { queue } = setup([], { writeTimeoutMs: 50 })
    const letIn: (() => void)[] = []
    const order: string[] = []
    const sink: FrameSink = {
      ready: (index) => new Promise((resolve) => letIn.push(() => resolve(void order.push(`ready ${index}`)))),
      write: async (index) => void order.push(`write ${index}`),
      discard: vi.fn(async () => {}),
    }
    const job = queue.addJob(documentWith([timed('a', 300)]), settings, new Map(), { frameSink: sink })
    // Held far longer than a write may take: the job neither fails nor draws on.
    await new Promise((resolve) => setTimeout(resolve, 150))
    expect(queue.getJob(job.id)?.status).toBe('rendering')
    expect(order).toEqual([])
    while (queue.getJob(job.id)?.status === 'rendering') {
      letIn.shift()?.()
      await settle()
    }
    expect(queue.getJob(job.id)?.status).toBe('encoding')
    expect(order.filter((step) => step.endsWith(' 0'))).toEqual(['ready 0', 'write 0'])
    expect(order.filter((step) => step.startsWith('write'))).toHaveLength(3)

    const held = queue.addJob(documentWith([timed('b', 300)]), settings, new Map(), { frameSink: { ...sink, ready: () => new Promise(() => {}) } })
    await until(() => queue.getJob(held.id)?.status === 'rendering')
    expect(queue.cancelJob(held.id)).toBe(true)
    await until(() => (sink.discard as ReturnType<typeof vi.fn>).mock.calls.length === 1)
  })

  const never = () => new Promise<void>(() => {})
  it.each([
    ['a frame that is never encoded', 'Frame 1 was not encoded within 0.2 s', async () => {}, true],
    ['a write that never ends', 'Frame 1 was not written within 0.2 s', never, false],
    ['a write that fails', 'Failed to write frame: No space left on device', async () => Promise.reject(new Error('Failed to write frame: No space left on device')), false],
  ])('fails the job on %s with a message that says so, and the next job runs', async (_, error, write, neverEncoded) => {
    const { queue, events } = setup([new FakeRenderer(neverEncoded)], { encodeTimeoutMs: 200, writeTimeoutMs: 200 })
    const sink: FrameSink = { write, discard: vi.fn(async () => {}) }
    const job = queue.addJob(documentWith([timed('a', 1000)]), settings, new Map(), { frameSink: sink })
    const next = queue.addJob(documentWith([timed('b', 200)]), settings, new Map())
    await until(() => queue.getJob(next.id)?.status === 'encoding')
    expect(queue.getJob(job.id)).toMatchObject({ status: 'failed', error })
    expect(events.find((e) => e.type === 'job:failed')).toEqual({ type: 'job:failed', jobId: job.id, error })
    expect(sink.discard).toHaveBeenCalledOnce()
  })

  it('ends every wait on a cancel, even for frames that never come, and starts the next job', async () => {
    const renderer = new FakeRenderer(true)
    const { queue, made } = setup([renderer])
    const sink: FrameSink = { write: never, discard: vi.fn(async () => {}) }
    const job = queue.addJob(documentWith([timed('a', 2000)]), settings, new Map(), { frameSink: sink })
    const next = queue.addJob(documentWith([timed('b', 200)]), settings, new Map())
    await settle()
    // Half the frames in flight are drawn and waiting to be written, half never encode.
    renderer.pending.splice(0, 2).forEach((finish) => finish())
    await settle()
    expect(queue.cancelJob(job.id)).toBe(true)
    await until(() => queue.getJob(next.id)?.status === 'encoding')
    expect(sink.discard).toHaveBeenCalledOnce()
    expect(made[0].disposed).toBe(true)
  })

  it('renders one job at a time: a second waits until the first reaches encoding', async () => {
    const first = new FakeRenderer(true)
    const { queue, events } = setup([first])
    const a = queue.addJob(documentWith([timed('a', 200)]), settings, new Map())
    const b = queue.addJob(documentWith([timed('b', 200)]), settings, new Map())
    expect(queue.getJob(b.id)?.status).toBe('queued')
    expect(types(events, b.id)).toEqual([])
    // Each frame finishes once drawn (the loop draws the next one a task later).
    await until(() => {
      first.pending.splice(0).forEach((finish) => finish())
      return queue.getJob(b.id)?.status === 'encoding'
    })
    expect(queue.getJob(a.id)?.status).toBe('encoding')
    const started = events.findIndex((e) => e.type === 'job:started' && e.jobId === b.id)
    const aEncoding = events.findIndex((e) => e.type === 'job:progress' && e.jobId === a.id && e.progress.phase === 'finalizing')
    expect(started).toBeGreaterThan(aEncoding)
  })

  it('cancels a waiting job and the rendering one before its next frame, with no failure after', async () => {
    const renderer = new FakeRenderer(true)
    const { queue, events } = setup([renderer])
    const sink: FrameSink = { write: async () => {}, discard: vi.fn(async () => {}) }
    const a = queue.addJob(documentWith([timed('a', 2000)]), settings, new Map(), { frameSink: sink })
    const b = queue.addJob(documentWith([timed('b', 200)]), settings, new Map())
    expect(queue.cancelJob(b.id)).toBe(true)
    await settle()
    const drawn = renderer.drawn.length
    expect(queue.cancelJob(a.id)).toBe(true)
    renderer.pending.splice(0).forEach((finish) => finish())
    await until(() => (sink.discard as ReturnType<typeof vi.fn>).mock.calls.length === 1)
    expect(renderer.drawn).toHaveLength(drawn)
    expect(types(events, a.id).filter((t) => t === 'job:failed' || t === 'job:cancelled')).toEqual(['job:cancelled'])
    expect(types(events, b.id)).toEqual(['job:cancelled'])
    expect(queue.getJob(a.id)?.status).toBe('cancelled')
    expect(queue.getJob(a.id)?.completedAt).toBeUndefined()
    expect(queue.cancelJob(a.id)).toBe(false)
  })

  const unsettled = new Promise<never>(() => {})
  const cancel = (queue: RenderQueue, jobId: string) => void queue.cancelJob(jobId)
  it.each([
    ['a frame that never finishes, on cancel', () => new FakeRenderer(true), cancel, 'cancelled'],
    ['a set-up that never finishes, on cancel', () => Object.assign(new FakeRenderer(), { initialize: () => unsettled }), cancel, 'cancelled'],
    ['a frame that never finishes beside one that fails', () => new FakeRenderer(true, 1), () => {}, 'failed'],
    ['a frame that never finishes, when its encoding failed', () => new FakeRenderer(true), (queue: RenderQueue, jobId: string) => queue.failJob(jobId, 'FFmpeg exited with status: exit status: 1'), 'failed'],
  ] as const)('ends a job held up by %s, and renders the next one', async (_, make, stop, status) => {
    const stuck = make()
    const sink: FrameSink = { write: async () => {}, discard: vi.fn(async () => {}) }
    const { queue, events } = setup([stuck])
    const first = queue.addJob(documentWith([timed('a', 2000)]), settings, new Map(), { frameSink: sink })
    const second = queue.addJob(documentWith([timed('b', 200)]), settings, new Map())
    await settle()
    stop(queue, first.id)
    await until(() => queue.getJob(second.id)?.status === 'encoding')
    expect(queue.getJob(first.id)?.status).toBe(status)
    expect(types(events, first.id).filter((t) => t === 'job:failed' || t === 'job:cancelled')).toHaveLength(1)
    expect(stuck.disposed).toBe(true)
    expect(sink.discard).toHaveBeenCalled()
  })

  it('fails a waiting job from outside: it leaves the queue and is never rendered', async () => {
    const { queue, events, made } = setup([new FakeRenderer(true)])
    const first = queue.addJob(documentWith([timed('a', 200)]), settings, new Map())
    const second = queue.addJob(documentWith([timed('b', 200)]), settings, new Map())
    queue.failJob(second.id, 'Failed to create temp directory: No space left on device')
    expect(queue.getJob(second.id)).toMatchObject({ status: 'failed', error: 'Failed to create temp directory: No space left on device' })
    // A finished job stays as it ended.
    queue.failJob(second.id, 'again')
    expect(types(events, second.id)).toEqual(['job:failed'])
    await until(() => {
      made[0].pending.splice(0).forEach((finish) => finish())
      return queue.getJob(first.id)?.status === 'encoding'
    })
    await settle()
    expect(made).toHaveLength(1)
  })

  it('refuses to cancel a completed job and emits nothing', async () => {
    const { queue, events } = setup()
    const job = queue.addJob(documentWith([timed('a', 100)]), settings, new Map())
    await until(() => queue.getJob(job.id)?.status === 'encoding')
    queue.completeJob(job.id, '/x.mp4')
    const count = events.length
    expect(queue.cancelJob(job.id)).toBe(false)
    expect(queue.cancelJob('nope')).toBe(false)
    expect(events).toHaveLength(count)
  })

  it.each([
    ['ease-in', [0, 0.04, 0.16, 0.36, 0.64]],
    ['linear', [0, 0.2, 0.4, 0.6, 0.8]],
  ] as const)('hands the renderer transition progress eased by the transition’s %s curve', async (preset, eased) => {
    const { queue, made } = setup()
    const incoming = { ...timed('b', 1000), transition: { type: 'fade' as const, durationMs: 500, easing: { type: 'preset' as const, preset } } }
    const job = queue.addJob(documentWith([timed('a', 1000), incoming]), settings, new Map())
    await until(() => queue.getJob(job.id)?.status === 'encoding')
    expect(made[0].drawn.slice(4, 11)).toEqual(['a@400', 'a>b', 'a>b', 'a>b', 'a>b', 'a>b', 'b@0'])
    made[0].progresses.forEach((progress, i) => expect(progress).toBeCloseTo(eased[i], 9))
    expect(made[0].progresses).toHaveLength(5)
  })

  it('calls the other listeners when one throws', () => {
    const { queue, events } = setup()
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const unsubscribe = queue.on(() => {
      throw new Error('listener broke')
    })
    const seen: string[] = []
    queue.on((event) => seen.push(event.type))
    queue.addJob(documentWith([timed('a', 100)]) as VideoDocument, settings, new Map())
    expect(seen[0]).toBe('job:queued')
    expect(events[0].type).toBe('job:queued')
    expect(error).toHaveBeenCalledWith('Error in render event listener:', expect.any(Error))
    unsubscribe()
  })
})
