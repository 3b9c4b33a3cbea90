import { useEffect, useRef, useState } from 'react'

export interface EditableTextProps {
  value: string
  onChange: (value: string) => void
  placeholder?: string
  className?: string
  textClassName?: string
  inputClassName?: string
}

/** A name shown as text that turns into an input on double-click. */
export function EditableText({
  value,
  onChange,
  placeholder = 'Untitled',
  className = '',
  textClassName = '',
  inputClassName = '',
}: EditableTextProps) {
  const [editing, setEditing] = useState(false)
  const [draft, setDraft] = useState(value)
  const input = useRef<HTMLInputElement>(null)
  // Enter commits and unmounts the input, which may also fire a blur: the ref makes
  // sure one edit ends (and reports) exactly once.
  const active = useRef(false)

  useEffect(() => {
    if (!editing) setDraft(value)
  }, [value, editing])

  useEffect(() => {
    if (editing && input.current) {
      input.current.focus()
      input.current.select()
    }
  }, [editing])

  const finish = (commit: boolean) => {
    if (!active.current) return
    active.current = false
    const trimmed = draft.trim()
    if (commit && trimmed !== '' && trimmed !== value) onChange(trimmed)
    else setDraft(value)
    setEditing(false)
  }

  if (editing) {
    return (
      <input
        ref={input}
        value={draft}
        placeholder={placeholder}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={() => finish(true)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault()
            finish(true)
          } else if (event.key === 'Escape') {
            event.preventDefault()
            finish(false)
          }
        }}
        className={`border-0 border-b border-accent bg-transparent text-text-primary outline-none ${className} ${inputClassName}`}
      />
    )
  }
  return (
    <span
      title="Double-click to edit"
      onDoubleClick={() => {
        active.current = true
        setDraft(value)
        setEditing(true)
      }}
      className={`block cursor-text select-none truncate ${className} ${textClassName}`}
    >
      {value === '' ? placeholder : value}
    </span>
  )
}
