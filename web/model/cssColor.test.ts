import { afterEach, describe, expect, it, vi } from 'vitest'
import { isColorSyntax, isCssColor } from './cssColor'
import { COLOR_TEXTS, NOT_COLOR_TEXTS } from './cssColorCases'
import { box, documentWith, scene, stateOf } from './testing/fixtures'
import { executeCommand } from './commands'
import { createMarker } from './factories'
import type { Element } from './types'

describe('colour texts', () => {
  afterEach(() => vi.unstubAllGlobals())

  it.each(COLOR_TEXTS)('reads %s as a colour', (text) => {
    expect(isColorSyntax(text)).toBe(true)
    expect(isCssColor(text)).toBe(true)
  })

  it.each(NOT_COLOR_TEXTS)('refuses %j', (text) => {
    expect(isColorSyntax(text)).toBe(false)
    expect(isCssColor(text)).toBe(false)
  })

  it('asks the page’s CSS where there is one, and never takes what the grammar refuses', () => {
    const supports = vi.fn((_: string, value: string) => value !== 'tomato')
    vi.stubGlobal('CSS', { supports })
    expect(isCssColor('tomato')).toBe(false)
    expect(isCssColor('#123456')).toBe(true)
    expect(isCssColor('inherit')).toBe(false)
    expect(supports).not.toHaveBeenCalledWith('color', 'inherit')
  })
})

describe('commands with a colour', () => {
  const state = stateOf(documentWith([scene('s1', [box('A')])]))
  it.each(['bogus', 'rgb(,,,)', 'hsl(nonsense)'])('refuses a fill, a marker and a colour keyframe of %j, naming the field', (bad) => {
    const filled = { ...box('A'), fill: bad } as Element
    expect(() => executeCommand(state, { type: 'element.replace', sceneId: 's1', element: filled })).toThrow(
      new Error('Invalid command element.replace: element.fill: expected a colour such as "#1D4ED8"'),
    )
    const marker = createMarker(0, 'M', bad)
    const document = { ...state.document, globalTimeline: { ...state.document.globalTimeline, markers: [marker] } }
    expect(() => executeCommand(state, { type: 'document.replace', document })).toThrow(/document\.globalTimeline\.markers\[0\]\.color: expected a colour/)
    const animation = {
      id: 'anim_c',
      property: 'color' as const,
      easing: { type: 'preset' as const, preset: 'linear' as const },
      keyframes: [
        { id: 'kf_1', timeMs: 0, value: 'current' },
        { id: 'kf_2', timeMs: 500, value: bad },
      ],
    }
    expect(() => executeCommand(state, { type: 'element.replace', sceneId: 's1', element: { ...box('A'), animations: [animation] } })).toThrow(
      /element\.animations\[0\]\.keyframes\[1\]\.value: expected/,
    )
  })
})
