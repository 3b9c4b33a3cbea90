import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createWorkerEncoder, WorkerPool, type PoolWorker } from './pngEncoder'

/** A worker the test answers for; `answer` null leaves a picture unanswered. */
class FakeWorker implements PoolWorker {
  onmessage: ((event: MessageEvent) => void) | null = null
  onerror: ((event: ErrorEvent) => void) | null = null
  terminated = false
  received: number[] = []
  constructor(private readonly answer: ((id: number) => { result?: string; error?: string } | null) | null) {}
  postMessage(message: unknown) {
    const { id } = message as { id: number }
    this.received.push(id)
    const reply = this.answer?.(id)
    if (reply) queueMicrotask(() => this.onmessage?.({ data: { id, ...reply } } as MessageEvent))
  }
  terminate() {
    this.terminated = true
  }
  crash(message: string) {
    this.onerror?.({ message, preventDefault: () => {} } as ErrorEvent)
  }
}

const canvas = { transferToImageBitmap: () => ({}) } as unknown as OffscreenCanvas

function pool(answers: ((id: number) => { result?: string; error?: string } | null) | null, count = 2) {
  const workers: FakeWorker[] = []
  const made = new WorkerPool<string>('source', count, {
    createWorker: () => {
      const worker = new FakeWorker(answers)
      workers.push(worker)
      return worker
    },
    timeoutMs: 1000,
    timeoutMessage: 'A frame was not encoded within 1 s',
  })
  return { made, workers }
}

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => 'blob:worker')
  URL.revokeObjectURL = vi.fn()
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('the frame worker pool', () => {
  it('answers each picture with its own worker reply, spread over the workers', async () => {
    const { made, workers } = pool((id) => ({ result: `frame ${id}` }))
    expect(await Promise.all([made.encode(canvas), made.encode(canvas), made.encode(canvas)])).toEqual(['frame 1', 'frame 2', 'frame 3'])
    expect(workers.map((worker) => worker.received.length)).toEqual([2, 1])
  })

  it('fails a picture with the reason its worker gives', async () => {
    const { made } = pool(() => ({ error: 'out of memory' }))
    await expect(made.encode(canvas)).rejects.toThrow('out of memory')
  })

  it('fails a picture no worker answers at its deadline, then every waiting and later one, and stops the workers', async () => {
    vi.useFakeTimers()
    const { made, workers } = pool((id) => (id === 1 ? null : { result: 'late' }), 1)
    const first = made.encode(canvas)
    const outcome = expect(first).rejects.toThrow('A frame was not encoded within 1 s')
    await vi.advanceTimersByTimeAsync(1000)
    await outcome
    expect(workers.every((worker) => worker.terminated)).toBe(true)
    await expect(made.encode(canvas)).rejects.toThrow('A frame was not encoded within 1 s')
  })

  it('fails every waiting picture when a worker fails, and every later one', async () => {
    const { made, workers } = pool(null)
    const waiting = [made.encode(canvas), made.encode(canvas)]
    workers[0].crash('script error')
    for (const picture of waiting) await expect(picture).rejects.toThrow('Frame encoder failed: script error')
    await expect(made.encode(canvas)).rejects.toThrow('Frame encoder failed: script error')
  })

  it('fails what is still waiting when disposed of', async () => {
    const { made, workers } = pool(null)
    const waiting = made.encode(canvas)
    made.dispose()
    await expect(waiting).rejects.toThrow('Frame encoder disposed')
    expect(workers.every((worker) => worker.terminated)).toBe(true)
  })
})

describe('a worker encoder', () => {
  it('starts its workers while what taking a picture needs is set up, and probes them once it is', async () => {
    class Canvas {
      getContext() {
        return { fillRect: () => {} }
      }
      transferToImageBitmap() {
        return {}
      }
    }
    vi.stubGlobal('Worker', class {})
    vi.stubGlobal('OffscreenCanvas', Canvas)
    let finishSetUp!: () => void
    const setUp = new Promise<void>((resolve) => (finishSetUp = resolve))
    const workers: FakeWorker[] = []
    const fallback = { encode: async () => 'page', dispose: () => {}, parallelism: 1 }
    const made = createWorkerEncoder<string>('source', fallback, (probe) => probe === 'probed', 2, {
      createWorker: () => {
        const worker = new FakeWorker(() => ({ result: 'probed' }))
        workers.push(worker)
        return worker
      },
      setUp,
    })
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(workers.length).toBeGreaterThan(0)
    expect(workers.flatMap((worker) => worker.received)).toEqual([])
    finishSetUp()
    expect(await made).toBeInstanceOf(WorkerPool)
    expect(workers.flatMap((worker) => worker.received)).toEqual([1])
  })

  it('falls back when its workers cannot start, whatever became of the set-up', async () => {
    vi.stubGlobal('Worker', class {})
    vi.stubGlobal('OffscreenCanvas', class {
      transferToImageBitmap() {
        return {}
      }
    })
    const fallback = { encode: async () => 'page', dispose: () => {}, parallelism: 1 }
    const made = createWorkerEncoder<string>('source', fallback, () => true, 2, {
      createWorker: () => {
        throw new Error('no workers here')
      },
      setUp: Promise.reject(new Error('no video frames here')),
    })
    expect(await made).toBe(fallback)
    // A rejection nobody handled is reported once the task has ended.
    await new Promise((resolve) => setTimeout(resolve, 0))
  })
})
