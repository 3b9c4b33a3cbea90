import { render } from '@testing-library/react'
import { describe, expect, it } from 'vitest'
import { createEditorState } from '../model/editorState'
import { agentCommandProblem } from './agentRelay'
import { failureText } from './commandRunner'
import { StatusLine } from './StatusLine'
import { STATUS_TEXT_LIMIT } from './statusText'

// A refused agent command of several megabytes once took seconds to show.
describe('a refusal of megabytes reaches the status line cut to a readable length', () => {
  const huge = 'x'.repeat(7_000_000)
  const state = createEditorState()
  const sceneId = state.document.scenes[0].id

  it.each<[string, unknown, string]>([
    ['a text payload', huge, 'Not an editor command: "xxx'],
    ['a huge type', { type: huge }, 'Unhandled command: xxx'],
    ['an id of megabytes', { type: 'element.remove', sceneId, elementId: huge }, 'Element not found: xxx'],
    ['a document holding a huge text', { type: 'document.replace', document: { ...state.document, name: huge } }, 'Invalid command document.replace: document.name: expected a string of at most'],
  ])('%s', (_, payload, start) => {
    const problem = agentCommandProblem(payload, state)!
    expect(problem.startsWith(start)).toBe(true)
    expect(problem.length).toBeLessThanOrEqual(STATUS_TEXT_LIMIT)
  })

  it('cuts a failure and whatever message the status line is given', () => {
    expect(failureText(new Error(huge)).length).toBe(STATUS_TEXT_LIMIT)
    const { getByRole } = render(<StatusLine message={`MCP command rejected: ${huge}`} isTimelineCollapsed={false} />)
    const shown = getByRole('status').textContent!
    expect(shown.length).toBe(STATUS_TEXT_LIMIT)
    expect(shown.endsWith('…')).toBe(true)
  })
})
