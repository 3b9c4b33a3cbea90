import { useRef, useState, type ReactNode } from 'react'
import { useCloseOnOutsidePress } from './useCloseOnOutsidePress'

export interface DropdownMenuProps {
  trigger: ReactNode
  children: ReactNode
  align?: 'left' | 'right'
}

/**
 * A menu that opens below its trigger. Choosing an item leaves it open (panels use it
 * for toggles and repeated actions); a press outside it or Escape closes it.
 */
export function DropdownMenu({ trigger, children, align = 'left' }: DropdownMenuProps) {
  const [open, setOpen] = useState(false)
  const container = useRef<HTMLDivElement>(null)

  useCloseOnOutsidePress(container, open, () => setOpen(false))

  return (
    <div ref={container} className="relative inline-block">
      <div onClick={() => setOpen((value) => !value)}>{trigger}</div>
      {open && (
        <div
          role="menu"
          className={`absolute top-full z-50 mt-2 min-w-[160px] rounded-xl border border-panel-border bg-panel py-1 shadow-xl ${align === 'right' ? 'right-0' : 'left-0'}`}
        >
          {children}
        </div>
      )}
    </div>
  )
}

export interface DropdownMenuItemProps {
  children: ReactNode
  onClick?: () => void
  icon?: ReactNode
  variant?: 'default' | 'danger'
  disabled?: boolean
}

export function DropdownMenuItem({ children, onClick, icon, variant = 'default', disabled = false }: DropdownMenuItemProps) {
  const colours = variant === 'danger' ? 'text-danger hover:bg-danger/10' : 'text-text-primary hover:bg-surface'
  return (
    <button
      type="button"
      role="menuitem"
      disabled={disabled}
      onClick={disabled ? undefined : onClick}
      className={`flex w-full items-center gap-2 px-3 py-2 text-left text-sm transition-colors ${colours} ${disabled ? 'cursor-not-allowed opacity-50' : 'cursor-pointer'}`}
    >
      {icon && <span className="flex h-4 w-4 shrink-0 items-center justify-center">{icon}</span>}
      {children}
    </button>
  )
}

export function DropdownMenuSeparator() {
  return <div role="separator" className="my-1 h-px bg-panel-border" />
}
