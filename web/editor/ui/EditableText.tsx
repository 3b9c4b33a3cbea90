import { useInPlaceEdit } from './useInPlaceEdit'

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
  // A blank or unchanged name reports nothing.
  const edit = useInPlaceEdit((typed) => {
    const trimmed = typed.trim()
    if (trimmed !== '' && trimmed !== value) onChange(trimmed)
  })

  if (edit.editing) {
    return (
      <input
        {...edit.inputProps}
        placeholder={placeholder}
        className={`border-0 border-b border-accent bg-transparent text-text-primary outline-none ${className} ${inputClassName}`}
      />
    )
  }
  return (
    <span
      title="Double-click to edit"
      onDoubleClick={() => edit.begin(value)}
      className={`block cursor-text select-none truncate ${className} ${textClassName}`}
    >
      {value === '' ? placeholder : value}
    </span>
  )
}
