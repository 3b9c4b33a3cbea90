import { useEffect, useRef, useState, type RefObject } from 'react'
import { ChevronDownIcon, MagnifyingGlassIcon } from '@heroicons/react/24/outline'
import { AnchoredPopover } from '../color/AnchoredPopover'
import { fontFamilyValue, groupFonts } from './fontCatalog'

const POPOVER_WIDTH = 256
const POPOVER_HEIGHT = 320

export interface FontPickerProps {
  value: string
  onChange: (family: string) => void
  className?: string
}

/** Chooses a family from the catalogue; each family is previewed by its name alone. */
export function FontPicker({ value, onChange, className = '' }: FontPickerProps) {
  const [open, setOpen] = useState(false)
  const [search, setSearch] = useState('')
  const trigger = useRef<HTMLButtonElement>(null)

  return (
    <div className={`relative ${className}`}>
      <button
        ref={trigger}
        type="button"
        aria-label="Font family"
        aria-expanded={open}
        onMouseDown={(event) => event.stopPropagation()}
        onClick={() => setOpen((current) => !current)}
        className="flex w-full cursor-pointer items-center justify-between gap-1 rounded-md border border-panel-border bg-surface-2 px-2 py-1 text-xs text-text-primary hover:border-panel-muted"
      >
        <span className="truncate" style={{ fontFamily: fontFamilyValue(value) }}>
          {value}
        </span>
        <ChevronDownIcon className="h-3 w-3 shrink-0 text-panel-muted" />
      </button>
      {open && (
        <FontPopover
          anchor={trigger}
          value={value}
          search={search}
          onSearch={setSearch}
          onClose={() => setOpen(false)}
          onChoose={(family) => {
            onChange(family)
            setOpen(false)
            setSearch('')
          }}
        />
      )}
    </div>
  )
}

interface FontPopoverProps {
  anchor: RefObject<HTMLButtonElement | null>
  value: string
  search: string
  onSearch: (search: string) => void
  onClose: () => void
  onChoose: (family: string) => void
}

function FontPopover({ anchor, value, search, onSearch, onClose, onChoose }: FontPopoverProps) {
  const field = useRef<HTMLInputElement>(null)

  useEffect(() => {
    const timer = setTimeout(() => field.current?.focus(), 0)
    return () => clearTimeout(timer)
  }, [])

  const groups = groupFonts(search)
  return (
    <AnchoredPopover
      anchorRef={anchor}
      width={POPOVER_WIDTH}
      placementHeight={POPOVER_HEIGHT}
      onClose={onClose}
      label="Fonts"
      testId="font-picker"
      className="fixed z-[9999] max-h-[320px] w-64 overflow-hidden rounded-lg border border-panel-border bg-panel shadow-2xl"
    >
      <div className="relative border-b border-panel-border p-2">
        <MagnifyingGlassIcon className="pointer-events-none absolute left-4 top-1/2 h-4 w-4 -translate-y-1/2 text-panel-muted" />
        <input
          ref={field}
          type="text"
          aria-label="Search fonts"
          placeholder="Search fonts..."
          value={search}
          onChange={(event) => onSearch(event.target.value)}
          className="w-full rounded-md border border-panel-border bg-surface-2 py-1 pl-8 pr-2 text-sm text-text-primary outline-none placeholder:text-panel-muted focus:border-accent"
        />
      </div>
      <div className="scrollbar-thin max-h-[240px] overflow-y-auto">
        {groups.length === 0 ? (
          <p className="py-4 text-center text-xs text-panel-muted">No fonts found</p>
        ) : (
          groups.map((group) => (
            <div key={group.id} data-font-category={group.id}>
              <div className="sticky top-0 bg-surface px-3 py-1 text-[10px] font-medium uppercase tracking-wider text-panel-muted">
                {group.label}
              </div>
              {group.fonts.map((font) => (
                <button
                  key={font.family}
                  type="button"
                  data-font-family={font.family}
                  onClick={() => onChoose(font.family)}
                  style={{ fontFamily: fontFamilyValue(font.family) }}
                  className={`block w-full cursor-pointer px-3 py-1.5 text-left text-sm hover:bg-surface ${
                    font.family === value ? 'bg-surface text-accent' : 'text-text-primary'
                  }`}
                >
                  {font.family}
                </button>
              ))}
            </div>
          ))
        )}
      </div>
    </AnchoredPopover>
  )
}
