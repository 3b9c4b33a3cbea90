import { afterEach, describe, expect, it, vi } from 'vitest'
import { createImageElement } from '../../model/factories'
import {
  assetKindFromMime,
  createAssetRecord,
  defaultMimeForKind,
  fitWithin,
  measureMedia,
  pasteOffset,
  placeElementAt,
  readFileAsDataUrl,
  withVideoPlayback,
  VIDEO_METADATA_TIMEOUT_MS,
} from './mediaAssets'

describe('asset records', () => {
  it('names the record, its source and its store key by the hash', () => {
    expect(createAssetRecord({ name: 'a.png', kind: 'image', hash: '0d368b73', mimeType: 'image/png', size: 12 })).toEqual({
      id: 'asset_0d368b73',
      name: 'a.png',
      kind: 'image',
      source: 'asset://0d368b73',
      hash: '0d368b73',
      mimeType: 'image/png',
      size: 12,
    })
  })

  it.each([
    ['video/webm', 'video', 'video/mp4'],
    ['audio/ogg', 'audio', 'audio/mpeg'],
    ['image/svg+xml', 'image', 'image/png'],
    ['application/pdf', 'image', 'image/png'],
    ['', 'image', 'image/png'],
  ] as const)('%j is kind %s, whose default type is %s', (mime, kind, fallback) => {
    expect(assetKindFromMime(mime)).toBe(kind)
    expect(defaultMimeForKind(kind)).toBe(fallback)
  })
})

describe('placement and fitting', () => {
  const bounds = { width: 1280, height: 720 }

  it.each([
    ['centres without a point', 200, 100, null, { x: 540, y: 310 }],
    ['centres on the point', 200, 100, { x: 400, y: 300 }, { x: 300, y: 250 }],
    ['clamps at the top-left corner', 200, 100, { x: 10, y: 10 }, { x: 0, y: 0 }],
    ['clamps at the bottom-right corner', 200, 100, { x: 1270, y: 715 }, { x: 1080, y: 620 }],
    ['puts a larger picture at 0, 0', 4000, 3000, null, { x: 0, y: 0 }],
  ])('%s', (_, width, height, point, corner) => {
    const element = { ...createImageElement('asset_1'), transform: { x: 5, y: 5, width: 1, height: 1, rotation: 30 } }
    expect(placeElementAt(element, width, height, point, bounds).transform).toEqual({ ...corner, width, height, rotation: 30 })
  })

  it.each([
    [2000, 1000, 1024, 512],
    [200, 100, 200, 100],
    [1024, 576, 1024, 576],
    [1000, 3000, 192, 576],
    [333, 1000, 192, 576],
  ])('fits %i x %i into 1024 x 576 as %i x %i', (width, height, fittedWidth, fittedHeight) => {
    expect(fitWithin(width, height, 1024, 576)).toEqual({ width: fittedWidth, height: fittedHeight })
  })

  it('fans pasted items out by 24 units', () => {
    expect([0, 1, 2].map((i) => pasteOffset({ x: 100, y: 50 }, i))).toEqual([
      { x: 100, y: 50 },
      { x: 124, y: 74 },
      { x: 148, y: 98 },
    ])
  })

  it('plays an imported video from 0 to 1 over the element\'s duration', () => {
    const video = withVideoPlayback(createImageElement('asset_1', 'clip.mp4'))
    expect(video.animations).toHaveLength(1)
    expect(video.animations[0]).toMatchObject({
      preset: 'videoStart',
      property: 'videoPlayback',
      keyframes: [
        { timeMs: 0, value: 0 },
        { timeMs: 2000, value: 1 },
      ],
      easing: { type: 'preset', preset: 'linear' },
      videoStartOffsetMs: 0,
    })
    expect(video.animations[0].id).toMatch(/^anim_/)
    expect(video.animations[0].keyframes.map((k) => k.id)).toEqual([expect.stringMatching(/^kf_/), expect.stringMatching(/^kf_/)])
  })
})

describe('reading and measuring', () => {
  afterEach(() => vi.useRealTimers())

  it('reads a file as a base64 data URL', async () => {
    expect(await readFileAsDataUrl(new File(['hi'], 'a.txt', { type: 'text/plain' }))).toBe('data:text/plain;base64,aGk=')
  })

  it('sizes audio at once and gives up on a video whose metadata never arrives', async () => {
    expect(await measureMedia('audio', 'data:audio/mpeg;base64,')).toEqual({ width: 320, height: 80 })
    // jsdom never loads media, like a stream that never reports its metadata.
    vi.useFakeTimers()
    const measured = measureMedia('video', 'data:video/mp4;base64,AAAA')
    await vi.advanceTimersByTimeAsync(VIDEO_METADATA_TIMEOUT_MS)
    expect(await measured).toEqual({ width: 320, height: 180 })
  })
})
