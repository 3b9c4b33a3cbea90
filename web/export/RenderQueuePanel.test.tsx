import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { RenderJob, RenderJobStatus, RenderProgress } from './exportTypes'
import { RenderQueuePanel } from './RenderQueuePanel'
import { formatJobProgress, formatJobStatus, formatRemainingTime, formatRenderPhase } from './renderQueueFormat'

afterEach(cleanup)

function job(id: string, status: RenderJobStatus, extra: Partial<RenderJob> = {}): RenderJob {
  return {
    id,
    documentId: 'doc',
    documentName: `Doc ${id}`,
    status,
    progress: { currentFrame: 30, totalFrames: 150, phase: 'rendering', percentage: 20, elapsedMs: 1, estimatedRemainingMs: 12_400 },
    settings: { resolution: 'preview', framerate: 30, codec: 'h264', outputPath: '/o.mp4' },
    createdAt: 1,
    ...extra,
  }
}

describe('render queue texts', () => {
  it.each([
    ['queued', 'Queued'],
    ['encoding', 'Encoding'],
    ['cancelled', 'Cancelled'],
    ['paused', 'paused'],
  ])('status %s reads %s', (status, text) => expect(formatJobStatus(status)).toBe(text))

  it.each([
    ['queued', 'Waiting...'],
    ['rendering', 'Rendering frames...'],
    ['finalizing', 'Finalizing...'],
    ['toString', 'toString'],
  ])('phase %s reads %s', (phase, text) => expect(formatRenderPhase(phase)).toBe(text))

  it.each([
    [12_400, '12s'],
    [59_600, '1m 0s'],
    [125_000, '2m 5s'],
  ])('%s ms remaining reads %s', (ms, text) => expect(formatRemainingTime(ms)).toBe(text))

  it('describes progress by phase', () => {
    const progress: RenderProgress = { currentFrame: 30, totalFrames: 150, phase: 'rendering', percentage: 20, elapsedMs: 0 }
    expect(formatJobProgress(progress)).toBe('Frame 30 / 150')
    expect(formatJobProgress({ ...progress, phase: 'encoding', percentage: 42.5 })).toBe('Encoding 43%')
    expect(formatJobProgress({ ...progress, phase: 'finalizing' })).toBe('')
  })
})

describe('RenderQueuePanel', () => {
  it('shows nothing without jobs', () => {
    const { container } = render(<RenderQueuePanel jobs={[]} onCancelJob={vi.fn()} onClearCompleted={vi.fn()} />)
    expect(container.innerHTML).toBe('')
  })

  it('lists active jobs first with progress and Cancel, then finished ones with path or error', () => {
    const onCancelJob = vi.fn()
    const onClearCompleted = vi.fn()
    const jobs = [
      job('done', 'completed', { outputPath: '/videos/done.mp4' }),
      job('busy', 'rendering'),
      job('bad', 'failed', { error: 'Export already in progress' }),
      job('gone', 'cancelled'),
    ]
    const { container } = render(<RenderQueuePanel jobs={jobs} onCancelJob={onCancelJob} onClearCompleted={onClearCompleted} />)
    expect([...container.querySelectorAll('.render-job-name')].map((node) => node.textContent)).toEqual([
      'Doc busy',
      'Doc done',
      'Doc bad',
      'Doc gone',
    ])
    const busy = container.querySelector('.render-job.rendering')!
    expect(busy.querySelector('.progress-text')?.textContent).toBe('Frame 30 / 150 20.0%')
    expect(busy.querySelector('.render-job-meta')?.textContent).toBe('Rendering frames... ~12s remaining')
    expect((busy.querySelector('.progress-fill') as HTMLElement).style.width).toBe('20%')
    fireEvent.click(screen.getByText('Cancel'))
    expect(onCancelJob).toHaveBeenCalledWith('busy')
    expect(container.querySelector('.render-job.completed .render-job-output')?.textContent).toBe('/videos/done.mp4')
    expect(container.querySelector('.render-job.failed .render-job-error')?.textContent).toBe('Export already in progress')
    expect(container.querySelector('.render-job.cancelled')?.querySelector('.render-job-error, .render-job-result, .render-job-progress')).toBeNull()
    fireEvent.click(screen.getByText('Clear completed'))
    expect(onClearCompleted).toHaveBeenCalledOnce()
  })

  it('offers no Clear completed while every job is active, and shows the encoder’s percentage', () => {
    const encoding = job('enc', 'encoding', { progress: { currentFrame: 10, totalFrames: 20, phase: 'encoding', percentage: 50, elapsedMs: 0 } })
    const { container } = render(<RenderQueuePanel jobs={[encoding]} onCancelJob={vi.fn()} onClearCompleted={vi.fn()} />)
    expect(screen.queryByText('Clear completed')).toBeNull()
    expect(container.querySelector('.status-encoding')?.textContent).toBe('Encoding')
    expect(container.querySelector('.progress-text')?.textContent).toBe('Encoding 50% 50.0%')
    expect(container.querySelector('.render-job-meta')?.textContent).toBe('Encoding video...')
  })
})
