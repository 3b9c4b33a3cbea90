// Typing into a field that is shown as text until it is opened (a name, a time
// code, a number). Enter or leaving the field commits, Escape cancels; Enter and
// Escape unmount the input, whose blur then follows, so one edit ends (and
// reports) exactly once.

import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent, type RefObject } from 'react'

export interface InPlaceEdit {
  editing: boolean
  /** Opens the field holding `text`, all of it selected. */
  begin: (text: string) => void
  /** For the input while editing. */
  inputProps: {
    ref: RefObject<HTMLInputElement | null>
    value: string
    onChange: (event: ChangeEvent<HTMLInputElement>) => void
    onBlur: () => void
    onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void
  }
}

/**
 * `onCommit` receives the typed text when an edit is committed. With
 * `keepEscape`, Escape goes no further than the field (a panel around it may
 * close on Escape).
 */
export function useInPlaceEdit(onCommit: (text: string) => void, { keepEscape = false } = {}): InPlaceEdit {
  const [editing, setEditing] = useState(false)
  const [text, setText] = useState('')
  const input = useRef<HTMLInputElement>(null)
  const open = useRef(false)

  useEffect(() => {
    if (editing && input.current) {
      input.current.focus()
      input.current.select()
    }
  }, [editing])

  const finish = (commit: boolean) => {
    if (!open.current) return
    open.current = false
    setEditing(false)
    if (commit) onCommit(text)
  }

  return {
    editing,
    begin: (initial) => {
      open.current = true
      setText(initial)
      setEditing(true)
    },
    inputProps: {
      ref: input,
      value: text,
      onChange: (event) => setText(event.target.value),
      onBlur: () => finish(true),
      onKeyDown: (event) => {
        if (event.key === 'Enter') {
          event.preventDefault()
          finish(true)
        } else if (event.key === 'Escape') {
          event.preventDefault()
          if (keepEscape) event.stopPropagation()
          finish(false)
        }
      },
    },
  }
}
