// What the store's check of each command costs on a large project, against a
// check of the whole document after every command: one scene of 5,000
// animated elements (and 20 groups of 100), audio tracks and markers one short of their caps.
// Prints figures only. Run with:
//   npx vitest run --config vitest.bench.config.ts bench/documentCheck.bench.ts
import { it } from 'vitest'
import { executeCommand } from '../web/model/commands'
import { createAccentBlockElement, createAudioTrack, createDefaultDocument, createGroupElement, createMarker } from '../web/model/factories'
import type { EditorCommand, EditorState, Element, VideoDocument } from '../web/model/types'
import { documentProblem, MAX_AUDIO_TRACKS, MAX_MARKERS } from '../web/model/validation'

function largeDocument(): VideoDocument {
  const document = createDefaultDocument('Large')
  const elements: Element[] = Array.from({ length: 5_000 }, () => createAccentBlockElement())
  for (let i = 0; i < 20; i += 1) elements.push(createGroupElement(`Group ${i}`, Array.from({ length: 100 }, () => createAccentBlockElement())))
  return {
    ...document,
    scenes: [{ ...document.scenes[0], elements }],
    globalTimeline: {
      audioTracks: Array.from({ length: MAX_AUDIO_TRACKS - 1 }, (_, i) => createAudioTrack('asset_0000abcd', `Track ${i}`)),
      markers: Array.from({ length: MAX_MARKERS - 1 }, (_, i) => createMarker(i * 10, `Marker ${i}`)),
    },
  }
}

/** Mean microseconds of `run` over enough repetitions to last about half a second. */
function timeOf(run: () => void): number {
  run()
  let count = 0
  const started = performance.now()
  while (performance.now() - started < 500) {
    run()
    count += 1
  }
  return ((performance.now() - started) * 1000) / count
}

it('prints what checking a command costs on a large project', () => {
  const document = largeDocument()
  const state: EditorState = { document, selection: { sceneId: document.scenes[0].id, elementIds: [] }, history: [], future: [], eventLog: [] }
  const scene = document.scenes[0]
  const top = scene.elements[2_500]
  const group = scene.elements[5_010] as Extract<Element, { type: 'group' }>
  const moved = (element: Element): Element => ({ ...element, transform: { ...element.transform, x: element.transform.x + 1 } })
  const commands: Array<[string, EditorCommand]> = [
    ['element.replace (top level)', { type: 'element.replace', sceneId: scene.id, element: moved(top) }],
    ['element.replace (in a group)', { type: 'element.replace', sceneId: scene.id, element: moved(group.children[50]) }],
    ['audioTrack.add', { type: 'audioTrack.add', audioTrack: { ...createAudioTrack('asset_0000abcd', 'One more'), id: 'audio_bench' } }],
    ['marker add (document.replace)', { type: 'document.replace', document: { ...document, globalTimeline: { ...document.globalTimeline, markers: [...document.globalTimeline.markers, createMarker(5, 'New')] } } }],
  ]
  const lines = [`documentCheck: µs per command on a project of 7,000 elements, ${MAX_AUDIO_TRACKS - 1} tracks, ${MAX_MARKERS - 1} markers`]
  for (const [name, command] of commands) {
    const checked = timeOf(() => executeCommand(state, command))
    const result = executeCommand(state, command)
    const whole = timeOf(() => documentProblem(result.document))
    lines.push(`  ${name.padEnd(32)} ${checked.toFixed(0).padStart(8)} µs with the store's check; a whole-document check alone ${whole.toFixed(0).padStart(8)} µs`)
  }
  console.log(lines.join('\n'))
})
