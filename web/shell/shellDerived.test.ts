import { describe, expect, it } from 'vitest'
import type { Asset } from '../model/types'
import { box, documentWith, group, scene } from '../model/testing/fixtures'
import { getActiveScene, getSelectedElements, resolveAssets } from './shellDerived'

const asset = (id: string, hash: string, source: string): Asset => ({ id, name: id, kind: 'image', source, hash, mimeType: 'image/png', size: 1 })

describe('derived values of the shell', () => {
  it('falls back to the first scene and finds selected elements through groups only', () => {
    const frame = { ...box('frame'), type: 'frame', children: [box('inFrame')] } as never
    const doc = documentWith([scene('s1', [group('g', 0, 0, [box('child')]), frame]), scene('s2', [])])
    expect(getActiveScene(doc, 'nope')?.id).toBe('s1')
    expect(getActiveScene(doc, 's2')?.id).toBe('s2')
    expect(getActiveScene(documentWith([]), null)).toBeNull()
    expect(getSelectedElements(doc.scenes[0], ['child', 'inFrame', 'g', 'missing']).map((e) => e.id)).toEqual(['child', 'g'])
  })

  it('shows loaded contents, and only data and blob sources of a file', () => {
    const assets = [
      asset('cached', 'aaaa0001', 'asset://aaaa0001'),
      asset('byHashOfSource', '', 'asset://bbbb0002'),
      asset('missing', 'cccc0003', 'asset://cccc0003'),
      asset('inline', '', 'data:image/png;base64,AAAA'),
      asset('blob', '', 'blob:vorlane://localhost/1'),
      asset('remote', 'dddd0004', 'https://tracker.example/pixel.png'),
      asset('local', '', 'file:///etc/passwd'),
    ]
    const cache = new Map([
      ['aaaa0001', 'data:image/png;base64,QQ=='],
      ['bbbb0002', 'data:image/png;base64,Qg=='],
    ])
    const resolved = resolveAssets(assets, cache)
    expect(resolved.map((a) => a.source)).toEqual([
      'data:image/png;base64,QQ==',
      'data:image/png;base64,Qg==',
      'asset://cccc0003',
      'data:image/png;base64,AAAA',
      'blob:vorlane://localhost/1',
      'asset://dddd0004',
      'asset://',
    ])
    // Every other field, and the order, stay.
    expect(resolved.map(({ source: _s, ...rest }) => rest)).toEqual(assets.map(({ source: _s, ...rest }) => rest))
  })
})
