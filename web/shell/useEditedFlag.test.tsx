// The close request reads the edited flag between renders. An edit that lands
// after a render that cleared the flag (a save that completed), but before that
// render's effects ran, must still be there when those effects have run.
import { act, cleanup, render } from '@testing-library/react'
import { useEffect, useLayoutEffect } from 'react'
import { afterEach, expect, it } from 'vitest'
import { useEditedFlag, type EditedFlag } from './useEditedFlag'

afterEach(cleanup)

let flag: EditedFlag
let editInNextCommit = false
/** What a close request would read after each render's effects. */
const reads: boolean[] = []

/** An agent edit arriving at the moment a render is committed and its effects are still to run. */
function AgentEdit({ isEdited, markEdited }: { isEdited: boolean; markEdited: () => void }) {
  useLayoutEffect(() => {
    if (editInNextCommit && !isEdited) {
      editInNextCommit = false
      markEdited()
    }
  })
  return null
}

function Shell() {
  flag = useEditedFlag()
  // Runs after every effect of the flag itself.
  useEffect(() => {
    reads.push(flag.isEditedNow())
  })
  return <AgentEdit isEdited={flag.isEdited} markEdited={flag.markEdited} />
}

it('reads an edit at once, before any render draws it', () => {
  render(<Shell />)
  let before: boolean | null = null
  act(() => {
    flag.markEdited()
    before = flag.isEditedNow()
  })
  expect(before).toBe(true)
  expect(flag.isEdited).toBe(true)
  act(() => flag.setEdited(false))
  expect([flag.isEdited, flag.isEditedNow()]).toEqual([false, false])
})

it('keeps an edit made between a render that cleared the flag and that render\'s effects', () => {
  render(<Shell />)
  act(() => flag.markEdited())
  editInNextCommit = true
  reads.length = 0
  // A save completes: the render clears the flag, and the agent's edit lands in its commit.
  act(() => flag.setEdited(false))
  expect(editInNextCommit).toBe(false)
  expect(reads.length).toBeGreaterThan(0)
  expect(reads).not.toContain(false)
  expect([flag.isEdited, flag.isEditedNow()]).toEqual([true, true])
})
