import type { ComponentPropsWithRef, ReactNode } from 'react'

export type IconButtonSize = 'sm' | 'md' | 'lg'
export type IconButtonVariant = 'default' | 'ghost' | 'danger'

const SIZE_CLASSES: Record<IconButtonSize, string> = {
  sm: 'h-6 w-6 rounded-md',
  md: 'h-8 w-8 rounded-lg',
  lg: 'h-10 w-10 rounded-xl',
}

const VARIANT_CLASSES: Record<IconButtonVariant, string> = {
  default: 'text-panel-muted hover:text-text-primary hover:bg-surface',
  ghost: 'text-panel-muted hover:text-text-primary',
  danger: 'text-panel-muted hover:text-danger hover:bg-danger/10',
}

export interface IconButtonProps extends Omit<ComponentPropsWithRef<'button'>, 'children'> {
  icon: ReactNode
  label: string
  size?: IconButtonSize
  variant?: IconButtonVariant
}

/** A square button showing one glyph; its label is both its accessible name and hover title. */
export function IconButton({
  icon,
  label,
  size = 'md',
  variant = 'default',
  className = '',
  disabled,
  type = 'button',
  ref,
  ...rest
}: IconButtonProps) {
  const classes = [
    'inline-flex shrink-0 items-center justify-center transition-colors',
    SIZE_CLASSES[size] ?? SIZE_CLASSES.md,
    VARIANT_CLASSES[variant] ?? VARIANT_CLASSES.default,
    disabled ? 'opacity-50 cursor-not-allowed' : 'cursor-pointer',
    className,
  ]
  return (
    <button
      ref={ref}
      type={type}
      aria-label={label}
      title={label}
      disabled={disabled}
      className={classes.filter(Boolean).join(' ')}
      {...rest}
    >
      {icon}
    </button>
  )
}
