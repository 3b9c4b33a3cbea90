import { describe, expect, it } from 'vitest'
import type { RenderJob, RenderJobStatus } from './exportTypes'
import { createExportState, exportReducer } from './exportState'

function job(id: string, status: RenderJobStatus): RenderJob {
  return {
    id,
    documentId: 'doc',
    documentName: 'Doc',
    status,
    progress: { currentFrame: 0, totalFrames: 10, phase: 'queued', percentage: 0, elapsedMs: 0 },
    settings: { resolution: 'preview', framerate: 30, codec: 'h264', outputPath: '/out.mp4' },
    createdAt: 1,
  }
}

const withJobs = (...jobs: RenderJob[]) => ({ ...createExportState(), jobs })

describe('exportReducer', () => {
  it('starts empty with FFmpeg unknown', () => {
    expect(createExportState()).toEqual({ jobs: [], ffmpegAvailable: null, ffmpegVersion: null })
  })

  it('adds, updates and records progress copy on write', () => {
    const first = job('a', 'queued')
    const added = exportReducer(createExportState(), { type: 'job:add', job: first })
    expect(added.jobs).toEqual([first])
    const updated = exportReducer(added, { type: 'job:update', jobId: 'a', updates: { status: 'failed', error: 'boom' } })
    expect(updated.jobs[0]).toMatchObject({ status: 'failed', error: 'boom', documentName: 'Doc' })
    expect(added.jobs[0].status).toBe('queued')
    const progress = { currentFrame: 5, totalFrames: 10, phase: 'rendering' as const, percentage: 50, elapsedMs: 9 }
    expect(exportReducer(added, { type: 'job:progress', jobId: 'a', progress }).jobs[0].progress).toBe(progress)
  })

  it.each([
    { type: 'job:update' as const, jobId: 'x', updates: { status: 'failed' as const } },
    { type: 'job:progress' as const, jobId: 'x', progress: job('x', 'queued').progress },
    { type: 'job:clear-completed' as const },
    { type: 'unknown' } as never,
  ])('returns the very same state when $type changes nothing', (action) => {
    const state = withJobs(job('a', 'rendering'))
    expect(exportReducer(state, action)).toBe(state)
  })

  it('clears finished jobs and keeps the others in order', () => {
    const state = withJobs(
      job('a', 'completed'),
      job('b', 'encoding'),
      job('c', 'failed'),
      job('d', 'queued'),
      job('e', 'cancelled'),
      job('f', 'rendering'),
    )
    expect(exportReducer(state, { type: 'job:clear-completed' }).jobs.map((j) => j.id)).toEqual(['b', 'd', 'f'])
  })

  it('records FFmpeg’s status', () => {
    expect(exportReducer(createExportState(), { type: 'ffmpeg:set-status', available: true, version: '5.1.6' })).toMatchObject({
      ffmpegAvailable: true,
      ffmpegVersion: '5.1.6',
    })
  })
})
