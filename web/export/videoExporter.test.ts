import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeHost, type FakeHost } from '../host/fakeHost'
import type { InvokeArgs, InvokeOptions } from '../host'
import { audioExtension, FrameDirectory, MAX_WRITES_IN_FLIGHT, VideoExporter, type ExportAudioSource } from './videoExporter'
import type { RawFrame } from './pixelEncoder'

let host: FakeHost
let files: Map<string, Uint8Array>
let dirs: string[]
let removed: string[]

const OK = { success: true, output_path: '/out/v.mp4', error: null, duration_ms: 5, file_size_bytes: 10 }

function argsOf(options?: InvokeOptions): Record<string, unknown> {
  return JSON.parse(decodeURIComponent(options!.headers!.args))
}

beforeEach(() => {
  host = installFakeHost()
  files = new Map()
  dirs = []
  removed = []
  host.handle('create_temp_dir', () => {
    const dir = `/tmp/.tmpdir${dirs.length}`
    dirs.push(dir)
    return dir
  })
  host.handle('write_frame', (args: InvokeArgs, options?: InvokeOptions) => {
    // A repeated frame names the file it repeats instead of carrying bytes.
    if (args instanceof Uint8Array) files.set(argsOf(options).path as string, args)
    else {
      const { path, sameAs } = args as { path: string; sameAs: string }
      if (!files.has(sameAs)) throw new Error('Failed to write frame: No such file or directory')
      files.set(path, files.get(sameAs)!)
    }
    return null
  })
  host.handle('cleanup_temp_dir', (args) => {
    removed.push((args as { path: string }).path)
    return null
  })
  host.handle('encode_frames', () => OK)
  host.handle('cancel_encoding', () => true)
})

afterEach(() => vi.restoreAllMocks())

const frames = (n: number) => Array.from({ length: n }, (_, i) => new Blob([`png${i}`]))
const request = (overrides: Partial<Parameters<VideoExporter['export']>[0]> = {}) => ({
  frames: frames(3),
  outputPath: '/out/v.mp4',
  framerate: 30,
  codec: 'h264',
  jobId: 'job_1',
  audioTracks: [] as ExportAudioSource[],
  ...overrides,
})
const calls = (command: string) => host.calls.filter((call) => call.command === command)
const audio = (dataUrl: string): ExportAudioSource => ({
  id: 'audio_1',
  dataUrl,
  startTimeMs: 250,
  trimStartMs: 0,
  trimEndMs: 0,
  volume: 0.5,
  fadeInMs: 0,
  fadeOutMs: 100,
})

describe('VideoExporter', () => {
  it('writes numbered frames as raw bytes, encodes them and removes the directory', async () => {
    const result = await new VideoExporter().export(request())
    expect(result).toEqual(OK)
    expect([...files.keys()].sort()).toEqual(['/tmp/.tmpdir0/frame_0001.png', '/tmp/.tmpdir0/frame_0002.png', '/tmp/.tmpdir0/frame_0003.png'])
    expect(new TextDecoder().decode(files.get('/tmp/.tmpdir0/frame_0002.png'))).toBe('png1')
    expect(calls('encode_frames')[0].args).toEqual({
      inputDir: '/tmp/.tmpdir0',
      outputPath: '/out/v.mp4',
      framerate: 30,
      codec: 'h264',
      totalFrames: 3,
      jobId: 'job_1',
      audioTracks: [],
    })
    expect(removed).toEqual(['/tmp/.tmpdir0'])
  })

  it('writes audio files by position with their extensions and skips empty ones', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await new VideoExporter().export(
      request({
        audioTracks: [
          audio('data:audio/mpeg;base64,SUQz'),
          audio(''),
          audio('data:audio/wav;base64,UklG'),
          audio('data:audio/ogg;base64,!!!not base64'),
        ],
      }),
    )
    expect(files.has('/tmp/.tmpdir0/audio_0.mp3')).toBe(true)
    expect([...files.get('/tmp/.tmpdir0/audio_0.mp3')!]).toEqual([0x49, 0x44, 0x33])
    expect(files.has('/tmp/.tmpdir0/audio_2.wav')).toBe(true)
    const tracks = (calls('encode_frames')[0].args as { audioTracks: unknown[] }).audioTracks
    expect(tracks).toEqual([
      { filePath: '/tmp/.tmpdir0/audio_0.mp3', startTimeMs: 250, trimStartMs: 0, trimEndMs: 0, volume: 0.5, fadeInMs: 0, fadeOutMs: 100 },
      expect.objectContaining({ filePath: '/tmp/.tmpdir0/audio_2.wav' }),
    ])
    expect(warn).toHaveBeenCalledWith('Failed to write audio track 3:', expect.anything())
  })

  it('completes without a track it could not write, and says which and why', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    host.handle('write_frame', (_args: InvokeArgs, options?: InvokeOptions) => {
      if ((argsOf(options).path as string).includes('audio_1')) throw new Error('Failed to write frame: No space left on device')
      return null
    })
    const result = await new VideoExporter().export(
      request({
        audioTracks: [
          { ...audio('data:audio/wav;base64,UklG'), id: 'audio_a', name: 'Voice' },
          { ...audio('data:audio/wav;base64,UklG'), id: 'audio_b', name: 'Music' },
          { ...audio('data:audio/ogg;base64,!!!'), id: 'audio_c' },
        ],
      }),
    )
    expect(result.success).toBe(true)
    expect(result.leftOutAudio).toEqual([
      { id: 'audio_b', name: 'Music', error: 'Failed to write frame: No space left on device' },
      { id: 'audio_c', name: 'audio_c', error: expect.any(String) },
    ])
    expect((calls('encode_frames')[0].args as { audioTracks: unknown[] }).audioTracks).toHaveLength(1)

    // Every track written: a plain result.
    expect(await new VideoExporter().export(request())).toEqual(OK)
  })

  it.each([
    ['data:audio/mpeg;base64,AA', 'mp3'],
    ['data:audio/wav;base64,AA', 'wav'],
    ['data:audio/x-m4a;base64,AA', 'x-m4a'],
    ['data:audio/mpeg,AA', 'mp3'],
    ['data:video/mp4;base64,AA', 'mp3'],
  ])('names %s with the extension %s', (url, extension) => {
    expect(audioExtension(url)).toBe(extension)
  })

  it.each([
    ['a refused frame write', 'write_frame', 'Failed to write frame: disk full'],
    ['a refused encoding', 'encode_frames', 'An encoding job is already in progress'],
  ])('ends with %s as its error, removes the directory and takes the next export', async (_, command, text) => {
    host.handle(command, () => {
      throw text
    })
    const exporter = new VideoExporter()
    expect(await exporter.export(request())).toEqual({ success: false, error: text })
    expect(removed).toEqual(['/tmp/.tmpdir0'])
    expect(exporter.isExporting).toBe(false)
    host.handle(command, command === 'write_frame' ? () => null : () => OK)
    expect((await exporter.export(request())).success).toBe(true)
    expect(removed).toEqual(['/tmp/.tmpdir0', '/tmp/.tmpdir1'])
  })

  it('returns a failed encoding unchanged and still cleans up', async () => {
    const failed = { success: false, output_path: null, error: 'FFmpeg exited with status: exit status: 1: Invalid argument', duration_ms: 3, file_size_bytes: null }
    host.handle('encode_frames', () => failed)
    expect(await new VideoExporter().export(request())).toEqual(failed)
    expect(removed).toEqual(['/tmp/.tmpdir0'])
  })

  it('fails when no directory can be made, touching nothing else', async () => {
    host.handle('create_temp_dir', () => {
      throw 'Failed to create temp directory: no space'
    })
    expect(await new VideoExporter().export(request())).toEqual({ success: false, error: 'Failed to create temp directory: no space' })
    expect(calls('encode_frames')).toEqual([])
    expect(removed).toEqual([])
  })

  it('lets later exports wait for the first instead of refusing them; one cancelled while it waits ends at once', async () => {
    let finish!: (value: unknown) => void
    host.handle('encode_frames', () => new Promise((resolve) => (finish = resolve)))
    const exporter = new VideoExporter()
    const abort = new AbortController()
    const directory = new FrameDirectory()
    const first = exporter.export(request({ jobId: 'job_1' }))
    const cancelled = exporter.export(request({ jobId: 'job_2', frames: directory, signal: abort.signal }))
    const last = exporter.export(request({ jobId: 'job_3' }))
    await vi.waitFor(() => expect(calls('encode_frames')).toHaveLength(1))
    abort.abort()
    expect(await cancelled).toEqual({ success: false, error: 'Export cancelled' })
    // Its directory refuses the frames still being rendered for it.
    await expect(directory.write(0, new Blob(['x']))).rejects.toThrow('Export cancelled')
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(calls('encode_frames')).toHaveLength(1)
    finish(OK)
    expect(await first).toEqual(OK)
    await vi.waitFor(() => expect(calls('encode_frames')).toHaveLength(2))
    finish(OK)
    expect(await last).toEqual(OK)
    expect(calls('encode_frames').map((call) => (call.args as { jobId: string }).jobId)).toEqual(['job_1', 'job_3'])
  })

  it('forwards only its own job’s progress, and subscribes only when asked', async () => {
    const seen: unknown[] = []
    host.handle('encode_frames', () => {
      host.emit('render:encoder-progress', { job_id: 'job_other', progress: { frames_encoded: 1 } })
      host.emit('render:encoder-progress', { job_id: 'job_1', progress: { frames_encoded: 2 } })
      return OK
    })
    await new VideoExporter().export(request({ onProgress: (progress) => seen.push(progress) }))
    expect(seen).toEqual([{ frames_encoded: 2 }])
    expect(host.listenerCount('render:encoder-progress')).toBe(0)
    await new VideoExporter().export(request())
    expect(host.listenerCount('render:encoder-progress')).toBe(0)
  })

  it('stops FFmpeg when the export is cancelled during encoding, and skips a cancelled one that waits', async () => {
    const abort = new AbortController()
    host.handle('encode_frames', () => {
      abort.abort()
      return { success: false, error: 'Encoding cancelled' }
    })
    await new VideoExporter().export(request({ signal: abort.signal }))
    // The cancel names its job: it never stops the encoding of another.
    expect(calls('cancel_encoding').map((call) => call.args)).toEqual([{ jobId: 'job_1' }])
    expect(removed).toEqual(['/tmp/.tmpdir0'])

    const directory = new FrameDirectory()
    await directory.write(0, new Blob(['x']))
    const result = await new VideoExporter().export(request({ frames: directory, signal: abort.signal }))
    expect(result).toEqual({ success: false, error: 'Export cancelled' })
    expect(calls('encode_frames')).toHaveLength(1)
    expect(removed).toEqual(['/tmp/.tmpdir0', '/tmp/.tmpdir1'])
  })
})

describe('FrameDirectory', () => {
  it('keeps a few writes in flight at most and counts the frames written', async () => {
    const release: (() => void)[] = []
    let active = 0
    let peak = 0
    host.handle('write_frame', () => {
      active += 1
      peak = Math.max(peak, active)
      return new Promise((resolve) =>
        release.push(() => {
          active -= 1
          resolve(null)
        }),
      )
    })
    const directory = new FrameDirectory()
    const writes = Array.from({ length: 10 }, (_, i) => directory.write(i, new Blob([String(i)])))
    while (directory.frameCount < 10) {
      await new Promise((resolve) => setTimeout(resolve, 0))
      release.shift()?.()
    }
    await Promise.all(writes)
    expect(peak).toBe(MAX_WRITES_IN_FLIGHT)
    expect(calls('create_temp_dir')).toHaveLength(1)
  })

  it('writes raw frames as .rgba files, a still frame as a second name of the one before, and tells FFmpeg their size', async () => {
    const raw = (level: number) => ({ width: 2, height: 1, format: 'rgba' as const, pixels: new Uint8Array([level, level, level, 255, level, level, level, 255]) })
    const [a, b] = [raw(10), raw(20)]
    const result = await new VideoExporter().export(request({ frames: [a, a, a, b] }))
    expect(result).toEqual(OK)
    const repeats = host.calls.filter((call) => call.command === 'write_frame' && !(call.args instanceof Uint8Array))
    expect(repeats.map((call) => call.args)).toEqual([
      { path: '/tmp/.tmpdir0/frame_0002.rgba', sameAs: '/tmp/.tmpdir0/frame_0001.rgba' },
      { path: '/tmp/.tmpdir0/frame_0003.rgba', sameAs: '/tmp/.tmpdir0/frame_0002.rgba' },
    ])
    expect([...files.keys()].sort()).toEqual([1, 2, 3, 4].map((n) => `/tmp/.tmpdir0/frame_000${n}.rgba`))
    expect(files.get('/tmp/.tmpdir0/frame_0003.rgba')).toEqual(a.pixels)
    expect(files.get('/tmp/.tmpdir0/frame_0004.rgba')).toEqual(b.pixels)
    expect(calls('encode_frames')[0].args).toMatchObject({ totalFrames: 4, frameWidth: 2, frameHeight: 1, framePixelFormat: 'rgba' })
  })

  it('sends a packed frame in place of its pixels under the packed name, and repeats it under that name', async () => {
    const yuv = (level: number, packed?: number[]) => ({
      width: 2,
      height: 2,
      format: 'yuv420p' as const,
      pixels: new Uint8Array([level, level, level, level, 128, 128]),
      ...(packed ? { packed: new Uint8Array(packed) } : {}),
    })
    const [a, b, c] = [yuv(10, [1, 2, 3]), yuv(20), yuv(30, [4, 5])]
    const result = await new VideoExporter().export(request({ frames: [a, a, b, b, c] }))
    expect(result).toEqual(OK)
    const name = (n: number, packed: boolean) => `/tmp/.tmpdir0/frame_000${n}.yuv${packed ? '.lz4' : ''}`
    expect([...files.keys()].sort()).toEqual([name(1, true), name(2, true), name(3, false), name(4, false), name(5, true)])
    expect(files.get(name(2, true))).toEqual(a.packed)
    expect(files.get(name(4, false))).toEqual(b.pixels)
    expect(files.get(name(5, true))).toEqual(c.packed)
    const repeats = host.calls.filter((call) => call.command === 'write_frame' && !(call.args instanceof Uint8Array))
    expect(repeats.map((call) => call.args)).toEqual([
      { path: name(2, true), sameAs: name(1, true) },
      { path: name(4, false), sameAs: name(3, false) },
    ])
    // FFmpeg is told the frames' own size and format; the packing is the feeder's to undo.
    expect(calls('encode_frames')[0].args).toMatchObject({ totalFrames: 5, frameWidth: 2, frameHeight: 2, framePixelFormat: 'yuv420p' })
  })

  it('refuses a frame of another size than the first, which FFmpeg could not read', async () => {
    const directory = new FrameDirectory()
    await directory.write(0, { width: 2, height: 1, format: 'rgba', pixels: new Uint8Array(8) })
    await expect(directory.write(1, { width: 1, height: 2, format: 'rgba', pixels: new Uint8Array(8) })).rejects.toThrow(
      'Frame 2 is not of the kind and size of the video\'s frames',
    )
  })

  it('has FFmpeg started on the frames announced before the first is written, and refuses a first frame unlike them', async () => {
    let finish!: (result: typeof OK) => void
    host.handle('encode_frames', () => new Promise((resolve) => (finish = resolve)))
    const directory = new FrameDirectory()
    directory.announce({ width: 2, height: 2, pixelFormat: 'yuv420p' })
    const exported = new VideoExporter().export(request({ frames: directory, totalFrames: 1 }))
    await vi.waitFor(() => expect(calls('encode_frames')).toHaveLength(1))
    expect(calls('write_frame')).toHaveLength(0)
    expect(calls('encode_frames')[0].args).toMatchObject({ totalFrames: 1, frameWidth: 2, frameHeight: 2, framePixelFormat: 'yuv420p' })
    await expect(directory.write(0, { width: 2, height: 1, format: 'yuv420p', pixels: new Uint8Array(3) })).rejects.toThrow(
      "Frame 1 is not of the kind and size of the video's frames",
    )
    await directory.write(0, { width: 2, height: 2, format: 'yuv420p', pixels: new Uint8Array(6) })
    expect([...files.keys()]).toEqual(['/tmp/.tmpdir0/frame_0001.yuv'])
    finish(OK)
    expect(await exported).toEqual(OK)
  })

  it('removes its folder only once the writes on their way have ended', async () => {
    let finishWrite!: () => void
    host.handle('write_frame', () => new Promise((resolve) => (finishWrite = () => resolve(null))))
    const directory = new FrameDirectory()
    const write = directory.write(0, new Blob(['x']))
    await vi.waitFor(() => expect(calls('write_frame')).toHaveLength(1))
    const discarded = directory.discard('Export cancelled')
    await new Promise((resolve) => setTimeout(resolve, 20))
    // A folder removed under a write in flight would be made again by it, or the write would fail half-way.
    expect(removed).toEqual([])
    finishWrite()
    await write
    await discarded
    expect(removed).toEqual(['/tmp/.tmpdir0'])
  })
})

describe('FrameDirectory keeps to FFmpeg’s pace', () => {
  /** The native side's count of frames taken, which the test moves on; questions are answered at once when it is ahead. */
  let taken: number
  let asked: number[]
  let moved: (() => void)[]
  beforeEach(() => {
    taken = 0
    asked = []
    moved = []
    host.handle('frames_taken', (args) => {
      const { after } = args as { after: number }
      asked.push(after)
      if (taken > after) return taken
      return new Promise((resolve) => moved.push(() => resolve(taken)))
    })
  })
  const take = (count: number) => {
    taken = count
    for (const answer of moved.splice(0)) answer()
  }
  const raw = (level: number, bytes = 10): RawFrame => ({ width: bytes / 10, height: 10, format: 'yuv420p', pixels: new Uint8Array(bytes).fill(level) })
  /** Which of the promises have settled, after the page had time to act. */
  async function settled(promises: Promise<unknown>[]): Promise<boolean[]> {
    const done = promises.map(() => false)
    promises.forEach((promise, i) => void promise.then(() => (done[i] = true), () => (done[i] = true)))
    await new Promise((resolve) => setTimeout(resolve, 20))
    return done
  }

  it('lets frames in only within its bytes ahead of those FFmpeg has taken, asking one question at a time', async () => {
    const directory = new FrameDirectory(30)
    const frames = Array.from({ length: 6 }, (_, i) => raw(i))
    const ready = frames.map((frame, i) => directory.ready(i, frame))
    expect(await settled(ready)).toEqual([true, true, true, false, false, false])
    // However many frames wait, one question is on its way.
    expect(asked).toEqual([0])
    take(1)
    expect(await settled(ready)).toEqual([true, true, true, true, false, false])
    expect(asked).toEqual([0, 1])
    take(3)
    expect(await settled(ready)).toEqual([true, true, true, true, true, true])
    await Promise.all(ready)
  })

  it('counts a packed frame by its packed bytes, which are what the scratch folder holds', async () => {
    const directory = new FrameDirectory(30)
    // 100 bytes of pixels each, 8 of them packed: all six fit in 30 bytes ahead but one.
    const frames = Array.from({ length: 6 }, (_, i) => ({ ...raw(i, 100), packed: new Uint8Array(8).fill(i) }))
    const ready = frames.map((frame, i) => directory.ready(i, frame))
    expect(await settled(ready)).toEqual([true, true, true, false, false, false])
    take(3)
    expect(await settled(ready)).toEqual([true, true, true, true, true, true])
  })

  it('always lets in the next frame FFmpeg needs, however large, and a still frame costs nothing', async () => {
    const directory = new FrameDirectory(30)
    await directory.ready(0, raw(0, 100))
    // The budget is spent on the frame FFmpeg needs next; the one after it waits.
    const second = directory.ready(1, raw(1))
    expect(await settled([second])).toEqual([false])
    take(1)
    await second
    const still = raw(2)
    await directory.ready(2, still)
    await directory.write(2, still)
    await directory.ready(3, raw(3))
    // Frame 4 repeats frame 3 (the same pixels handed again): its file is a second name.
    const repeated = raw(4)
    await directory.write(3, repeated)
    expect(await settled([directory.ready(4, repeated)])).toEqual([true])
  })

  it('ends a waiting frame with the reason when the folder goes', async () => {
    const directory = new FrameDirectory(10)
    await directory.ready(0, raw(0))
    const waiting = directory.ready(1, raw(1))
    await vi.waitFor(() => expect(asked).toHaveLength(1))
    await directory.discard('FFmpeg exited with status: exit status: 1')
    take(0)
    await expect(waiting).rejects.toThrow('FFmpeg exited with status: exit status: 1')
  })
})
