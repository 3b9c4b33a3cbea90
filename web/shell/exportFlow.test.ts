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
  /** Each frame waits for this before it is done (tests hold the drawing with it). */
  gate: Promise<void> = Promise.resolve()
  async initialize() {}
  async dispose() {}
  async renderFrameToBlob(request?: { frameIndex: number }) {
    if ((request?.frameIndex ?? 0) > 0) await this.gate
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
let document: VideoDocument
let renderer: InstantRenderer

function makeFlow(cache: Record<string, string> = {}, makeRenderer: () => QueueRenderer = () => renderer) {
  const queue = new RenderQueue(makeRenderer)
  const flow = new ExportFlow({
    getDocument: () => document,
    getPayloadCache: () => cache,
    dispatch: (action) => (state = exportReducer(state, action)),
    setStatusMessage: (text) => status.push(text),
    setShowExportDialog: vi.fn(),
    queue,
    exporter: new VideoExporter(),
  })
  flow.subscribe()
  return { flow, queue }
}

/** Lets the awaited work settle until `done`. */
async function drive(done: () => boolean) {
  for (let i = 0; i < 100 && !done(); i++) await new Promise((resolve) => setTimeout(resolve, 1))
  expect(done()).toBe(true)
}

/** Holds the drawing of the frames after the first (which tells how frames are stored) until the answered function is called. */
function holdFrames(): () => void {
  let release!: () => void
  renderer.gate = new Promise((resolve) => (release = resolve))
  return release
}

const encodeCalls = () => host.calls.filter((call) => call.command === 'encode_frames')

function framesSentTo(dir: string): number {
  return host.calls.filter(
    (call) => call.command === 'write_frame' && decodeURIComponent(call.options?.headers?.args ?? '').includes(`"${dir}/frame_`),
  ).length
}

/** Like the native side, an encoding ends once every frame of its folder has been sent. */
async function encodeOnceAllSent(args: unknown) {
  const { inputDir, totalFrames, outputPath } = args as { inputDir: string; totalFrames: number; outputPath: string }
  while (framesSentTo(inputDir) < totalFrames) await new Promise((resolve) => setTimeout(resolve, 1))
  return OK(outputPath)
}

const settings = { resolution: 'preview' as const, framerate: 10, codec: 'h264' }
const short = (): Scene => ({ ...scene('s', []), durationMs: 300 })

beforeEach(() => {
  host = installFakeHost()
  state = createExportState()
  status = []
  renderer = new InstantRenderer()
  document = documentWith([short()])
  let dirs = 0
  host.handle('create_temp_dir', () => `/tmp/.tmp${dirs++}`)
  host.handle('write_frame', () => null)
  host.handle('cleanup_temp_dir', () => null)
  host.handle('cancel_encoding', () => true)
  host.handle('plugin:dialog|save', () => '/videos/Chosen Name.mp4')
  host.handle('encode_frames', encodeOnceAllSent)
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

  it('hands FFmpeg each audio track with its place, trims, volume and fades', async () => {
    document = { ...documentWith([short()]), assets: [asset('asset_a', 'aaaa')] }
    const track = { ...createAudioTrack('asset_a', 'Music', 1500), trimStartMs: 250, trimEndMs: 2750, volume: 0.5, fadeInMs: 100, fadeOutMs: 200 }
    document.globalTimeline = { ...document.globalTimeline, audioTracks: [track] }
    await makeFlow({ aaaa: 'data:audio/mpeg;base64,AAAA' }).flow.onExport(settings)
    await drive(() => state.jobs[0]?.status === 'completed')
    const encode = host.calls.find((call) => call.command === 'encode_frames')!
    expect((encode.args as { audioTracks: unknown[] }).audioTracks).toEqual([
      { filePath: expect.stringMatching(/^\/tmp\/\.tmp0\/audio_0\./), startTimeMs: 1500, trimStartMs: 250, trimEndMs: 2750, volume: 0.5, fadeInMs: 100, fadeOutMs: 200 },
    ])
  })

  it('says "Export failed: " and the reason when a frame cannot be drawn', async () => {
    class FailingRenderer extends InstantRenderer {
      async renderFrameToBlob(): Promise<Blob> {
        throw new Error('Failed to get 2D context from OffscreenCanvas')
      }
    }
    await makeFlow({}, () => new FailingRenderer()).flow.onExport(settings)
    await drive(() => state.jobs[0]?.status === 'failed')
    expect(status.at(-1)).toBe('Export failed: Failed to get 2D context from OffscreenCanvas')
    expect(state.jobs[0].error).toBe('Failed to get 2D context from OffscreenCanvas')
  })

  it('starts encoding while the frames are still drawn, with the number they will make', async () => {
    const release = holdFrames()
    const { flow, queue } = makeFlow()
    await flow.onExport(settings)
    await drive(() => encodeCalls().length === 1)
    const jobId = state.jobs[0].id
    expect(queue.getJob(jobId)?.status).toBe('rendering')
    expect(encodeCalls()[0].args).toMatchObject({ totalFrames: 3 })
    release()
    await drive(() => state.jobs[0]?.status === 'completed')
  })

  it.each([
    ['after the frames are drawn', false],
    ['while frames are still drawn, which stops the drawing', true],
  ])('shows a failed encoding in the job’s row only: %s', async (_, whileDrawing) => {
    const release = whileDrawing ? holdFrames() : () => {}
    host.handle('encode_frames', () => ({ success: false, output_path: null, error: 'FFmpeg exited with status: exit status: 1: boom' }))
    const { flow, queue } = makeFlow()
    await flow.onExport(settings)
    await drive(() => encodeCalls().length === 1)
    release()
    await drive(() => state.jobs[0]?.status === 'failed')
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(state.jobs[0]).toMatchObject({ status: 'failed', error: 'FFmpeg exited with status: exit status: 1: boom' })
    expect(status.at(-1)).toBe('Starting export: Test...')
    if (whileDrawing) expect(queue.getJob(state.jobs[0].id)?.status).toBe('failed')
  })

  it.each([
    ['FFmpeg stopped before the file was made: the job stays cancelled', { success: false, output_path: null, error: 'Encoding cancelled' }, 'cancelled', 'Export cancelled'],
    // The cancel reached the native side after FFmpeg had finished and the video replaced its target.
    ['the file was committed before the cancel arrived: the job is completed', OK('/videos/Chosen Name.mp4'), 'completed', 'Export completed: /videos/Chosen Name.mp4'],
  ])('stops FFmpeg on cancel during encoding, and the job ends as the disk says: %s', async (_name, answer, finalStatus, finalText) => {
    let finish!: (value: unknown) => void
    host.handle('encode_frames', () => new Promise((resolve) => (finish = resolve)))
    const { flow, queue } = makeFlow()
    await flow.onExport(settings)
    await drive(() => host.calls.some((call) => call.command === 'encode_frames'))
    flow.onCancelJob(state.jobs[0].id)
    expect(host.calls.filter((call) => call.command === 'cancel_encoding')).toHaveLength(1)
    expect(status.at(-1)).toBe('Export cancelled')
    finish(answer)
    await drive(() => state.jobs[0].status === finalStatus && status.at(-1) === finalText)
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(state.jobs[0].status).toBe(finalStatus)
    expect(queue.getJob(state.jobs[0].id)?.status).toBe(finalStatus)
    expect(status.at(-1)).toBe(finalText)
  })

  it('removes the frame folder of a job cancelled after its last frame, while FFmpeg still encodes', async () => {
    let cancelled!: () => void
    host.handle('encode_frames', () => new Promise((resolve) => (cancelled = () => resolve({ success: false, error: 'Encoding cancelled' }))))
    host.handle('cancel_encoding', () => (cancelled(), true))
    const { flow, queue } = makeFlow()
    await flow.onExport(settings)
    const jobId = state.jobs[0].id
    await drive(() => queue.getJob(jobId)?.status === 'encoding' && encodeCalls().length === 1)
    expect(framesSentTo('/tmp/.tmp0')).toBe(3)
    flow.onCancelJob(jobId)
    await drive(() => host.calls.some((call) => call.command === 'cleanup_temp_dir'))
    expect(host.calls.filter((call) => call.command === 'cleanup_temp_dir').map((call) => call.args)).toEqual([{ path: '/tmp/.tmp0' }])
    expect(host.calls.filter((call) => call.command === 'cancel_encoding')).toHaveLength(1)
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

  it('never starts FFmpeg for a job cancelled before it starts, and runs the job after it', async () => {
    let finish!: () => void
    host.handle('encode_frames', async (args) => {
      const { outputPath } = args as { outputPath: string }
      await new Promise<void>((resolve) => (finish = resolve))
      return OK(outputPath)
    })
    const release = holdFrames()
    const { flow, queue } = makeFlow()
    for (let i = 0; i < 3; i++) await flow.onExport(settings)
    const [first, second, third] = state.jobs.map((job) => job.id)
    await drive(() => encodeCalls().length === 1)
    expect(queue.getJob(second)?.status).toBe('queued')
    flow.onCancelJob(second)
    release()
    await drive(() => queue.getJob(third)?.status === 'encoding')
    finish()
    await drive(() => encodeCalls().length === 2)
    finish()
    await drive(() => state.jobs[2]?.status === 'completed')
    expect(state.jobs.map((job) => job.status)).toEqual(['completed', 'cancelled', 'completed'])
    expect(encodeCalls().map((call) => (call.args as { jobId: string }).jobId)).toEqual([first, third])
    expect(host.calls.filter((call) => call.command === 'cancel_encoding')).toEqual([])
  })

  it('ends a job whose encoding failed while a frame never finishes, and runs the next job', async () => {
    let made = 0
    const stuck = new InstantRenderer()
    stuck.gate = new Promise(() => {})
    const { flow, queue } = makeFlow({}, () => (made++ === 0 ? stuck : renderer))
    const failure = { success: false, output_path: null, error: 'FFmpeg exited with status: exit status: 1: Unknown encoder', duration_ms: 1, file_size_bytes: null }
    host.handle('encode_frames', (args) => (encodeCalls().length === 1 ? failure : encodeOnceAllSent(args)))
    await flow.onExport(settings)
    await flow.onExport(settings)
    await drive(() => state.jobs[1]?.status === 'completed')
    expect(state.jobs[0]).toMatchObject({ status: 'failed', error: failure.error })
    expect(queue.getJob(state.jobs[0].id)?.status).toBe('failed')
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
