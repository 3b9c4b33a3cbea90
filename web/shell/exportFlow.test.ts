import { beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeHost, type FakeHost } from '../host/fakeHost'
import { createAudioTrack } from '../model/factories'
import { documentWith, scene } from '../model/testing/fixtures'
import type { Asset, Scene, VideoDocument } from '../model/types'
import { createExportState, exportReducer, type ExportState } from '../export/exportState'
import { RenderQueue, type QueueRenderer } from '../export/renderQueue'
import { VideoExporter } from '../export/videoExporter'
import { buildAssetPayloadMap, ExportFlow, gatherExportAudio } from './exportFlow'

const OK = (path: string) => ({ success: true, output_path: path, error: null, duration_ms: 1, file_size_bytes: 1 })

class InstantRenderer implements QueueRenderer {
  parallelism = 1
  async initialize() {}
  async dispose() {}
  async renderFrameToBlob() {
    return new Blob(['png'])
  }
  async renderTransitionFrameToBlob() {
    return new Blob(['png'])
  }
}

function asset(id: string, hash: string, kind: Asset['kind'] = 'audio'): Asset {
  return { id, name: id, kind, source: `asset://${hash}`, hash, mimeType: 'audio/mpeg', size: 1 }
}

let host: FakeHost
let state: ExportState
let status: string[]
let timers: (() => void)[]
let document: VideoDocument

function makeFlow(cache: Record<string, string> = {}) {
  const queue = new RenderQueue(() => new InstantRenderer())
  const flow = new ExportFlow({
    getDocument: () => document,
    getPayloadCache: () => cache,
    dispatch: (action) => (state = exportReducer(state, action)),
    setStatusMessage: (text) => status.push(text),
    setShowExportDialog: vi.fn(),
    queue,
    exporter: new VideoExporter(),
    schedule: (run) => timers.push(run),
  })
  flow.subscribe()
  return { flow, queue }
}

/** Runs the poll timers and lets the awaited work settle until the job leaves the queue's hands. */
async function drive(done: () => boolean) {
  for (let i = 0; i < 100 && !done(); i++) {
    await new Promise((resolve) => setTimeout(resolve, 1))
    timers.splice(0).forEach((run) => run())
  }
  expect(done()).toBe(true)
}

const settings = { resolution: 'preview' as const, framerate: 10, codec: 'h264' }
const short = (): Scene => ({ ...scene('s', []), durationMs: 300 })

beforeEach(() => {
  host = installFakeHost()
  state = createExportState()
  status = []
  timers = []
  document = documentWith([short()])
  let dirs = 0
  host.handle('create_temp_dir', () => `/tmp/.tmp${dirs++}`)
  host.handle('write_frame', () => null)
  host.handle('cleanup_temp_dir', () => null)
  host.handle('cancel_encoding', () => true)
  host.handle('plugin:dialog|save', () => '/videos/Chosen Name.mp4')
  host.handle('encode_frames', (args) => OK((args as { outputPath: string }).outputPath))
})

describe('export flow', () => {
  it('records FFmpeg’s status, or unavailability when the check is refused', async () => {
    host.handle('check_ffmpeg', () => ({ available: true, version: '5.1.6', path: '/usr/bin/ffmpeg', error: null }))
    await makeFlow().flow.checkFfmpeg()
    expect(state).toMatchObject({ ffmpegAvailable: true, ffmpegVersion: '5.1.6' })
    host.handle('check_ffmpeg', () => {
      throw 'no'
    })
    await makeFlow().flow.checkFfmpeg()
    expect(state).toMatchObject({ ffmpegAvailable: false, ffmpegVersion: null })
  })

  it('creates no job when the save dialog is cancelled', async () => {
    host.handle('plugin:dialog|save', () => null)
    await makeFlow().flow.onExport(settings)
    expect(status).toEqual(['Selecting output location...', 'Export cancelled - no output path selected'])
    expect(state.jobs).toEqual([])
  })

  it('exports to the chosen file and reports it', async () => {
    const { flow } = makeFlow()
    await flow.onExport(settings)
    const save = host.calls.find((call) => call.command === 'plugin:dialog|save')!
    expect(save.args).toEqual({
      options: { defaultPath: 'test.mp4', filters: [{ name: 'MP4 Video', extensions: ['mp4'] }], title: 'Export Video' },
    })
    expect(status).toContain('Starting export: Test...')
    await drive(() => state.jobs[0]?.status === 'completed')
    expect(state.jobs[0].outputPath).toBe('/videos/Chosen Name.mp4')
    expect(status.at(-1)).toBe('Export completed: /videos/Chosen Name.mp4')
    const encode = host.calls.find((call) => call.command === 'encode_frames')!
    expect(encode.args).toMatchObject({ totalFrames: 3, framerate: 10, codec: 'h264' })
  })

  it('shows a failed encoding in the job’s row only', async () => {
    host.handle('encode_frames', () => ({ success: false, output_path: null, error: 'FFmpeg exited with status: exit status: 1: boom' }))
    await makeFlow().flow.onExport(settings)
    await drive(() => state.jobs[0]?.status === 'failed')
    expect(state.jobs[0].error).toBe('FFmpeg exited with status: exit status: 1: boom')
    expect(status.at(-1)).toBe('Starting export: Test...')
  })

  it('stops FFmpeg on cancel during encoding and keeps the job cancelled when the result comes late', async () => {
    let finish!: (value: unknown) => void
    host.handle('encode_frames', () => new Promise((resolve) => (finish = resolve)))
    const { flow, queue } = makeFlow()
    await flow.onExport(settings)
    await drive(() => host.calls.some((call) => call.command === 'encode_frames'))
    flow.onCancelJob(state.jobs[0].id)
    expect(host.calls.filter((call) => call.command === 'cancel_encoding')).toHaveLength(1)
    expect(status.at(-1)).toBe('Export cancelled')
    finish(OK('/videos/Chosen Name.mp4'))
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(state.jobs[0].status).toBe('cancelled')
    expect(queue.getJob(state.jobs[0].id)?.status).toBe('cancelled')
    expect(status.at(-1)).toBe('Export cancelled')
  })

  it('removes the frame folder of a job cancelled after its last frame, before the encoder took it', async () => {
    const { flow, queue } = makeFlow()
    await flow.onExport(settings)
    // Render to the end without running the poll that hands the frames on.
    const jobId = state.jobs[0].id
    for (let i = 0; i < 100 && queue.getJob(jobId)?.status !== 'encoding'; i++) await new Promise((resolve) => setTimeout(resolve, 1))
    expect(queue.getJob(jobId)?.status).toBe('encoding')
    const written = host.calls.filter((call) => call.command === 'write_frame').length
    expect(written).toBe(3)
    flow.onCancelJob(jobId)
    timers.splice(0).forEach((run) => run())
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(host.calls.filter((call) => call.command === 'cleanup_temp_dir').map((call) => call.args)).toEqual([{ path: '/tmp/.tmp0' }])
    expect(host.calls.some((call) => call.command === 'encode_frames')).toBe(false)
    expect(status.at(-1)).toBe('Export cancelled')
  })

  it('completes a video made without an audio track, and says which track and why', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    document = {
      ...documentWith([short()]),
      assets: [asset('asset_a', 'aaaa')],
    }
    document.globalTimeline = { ...document.globalTimeline, audioTracks: [createAudioTrack('asset_a', 'Voice over')] }
    host.handle('write_frame', (_args, options) => {
      if (decodeURIComponent(options!.headers!.args).includes('audio_0')) throw new Error('Failed to write frame: No space left on device')
      return null
    })
    const { flow } = makeFlow({ aaaa: 'data:audio/mpeg;base64,SUQz' })
    await flow.onExport(settings)
    await drive(() => state.jobs[0]?.status === 'completed')
    expect(status.at(-1)).toBe(
      'Export completed: /videos/Chosen Name.mp4 (audio track "Voice over" left out: Failed to write frame: No space left on device)',
    )
  })

  it('lets a second export wait for the encoder and finish too', async () => {
    let finish!: (value: unknown) => void
    host.handle('encode_frames', (args) => new Promise((resolve) => (finish = () => resolve(OK((args as { outputPath: string }).outputPath)))))
    const { flow } = makeFlow()
    await flow.onExport(settings)
    await flow.onExport(settings)
    await drive(() => host.calls.filter((call) => call.command === 'encode_frames').length === 1 && state.jobs[1]?.status === 'encoding')
    finish(null)
    await drive(() => host.calls.filter((call) => call.command === 'encode_frames').length === 2)
    finish(null)
    await drive(() => state.jobs.every((job) => job.status === 'completed'))
  })

  it('leaves out muted tracks, tracks of removed assets and contents not loaded', () => {
    const doc: VideoDocument = {
      ...documentWith([short()]),
      assets: [asset('asset_a', 'aaaa'), asset('asset_b', 'bbbb'), { ...asset('asset_c', ''), source: 'asset://cccc' }, asset('img', 'iiii', 'image')],
    }
    const tracks = [
      createAudioTrack('asset_a', 'Loaded'),
      { ...createAudioTrack('asset_a', 'Muted'), muted: true },
      createAudioTrack('asset_gone', 'Removed'),
      createAudioTrack('asset_b', 'Not loaded'),
      createAudioTrack('asset_c', 'By source'),
    ]
    doc.globalTimeline = { ...doc.globalTimeline, audioTracks: tracks }
    const cache = { aaaa: 'data:audio/mpeg;base64,AA', cccc: 'data:audio/wav;base64,AA' }
    expect(gatherExportAudio(doc, cache).map((source) => source.id)).toEqual([tracks[0].id, tracks[4].id])
    expect([...buildAssetPayloadMap(doc, new Map(Object.entries(cache))).keys()]).toEqual(['asset_a', 'asset_c'])
  })
})
