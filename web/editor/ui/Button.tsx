import type { ComponentPropsWithRef, ReactNode } from 'react'

export type ButtonVariant = 'default' | 'primary' | 'ghost' | 'danger'
export type ButtonSize = 'sm' | 'md' | 'lg'

const VARIANT_CLASSES: Record<ButtonVariant, string> = {
  default: 'bg-surface text-text-primary hover:bg-panel-border',
  primary: 'bg-accent-strong text-gray-900 hover:bg-accent',
  ghost: 'bg-transparent text-panel-muted hover:bg-surface hover:text-text-primary',
  danger: 'bg-danger/20 text-danger border border-danger/30 hover:bg-danger/30',
}

const SIZE_CLASSES: Record<ButtonSize, string> = {
  sm: 'px-3 py-1.5 text-sm gap-1.5',
  md: 'px-4 py-2 gap-2',
  lg: 'px-5 py-2.5 text-base gap-2',
}

export interface ButtonProps extends ComponentPropsWithRef<'button'> {
  variant?: ButtonVariant
  size?: ButtonSize
  leftIcon?: ReactNode
  rightIcon?: ReactNode
}

export function Button({
  variant = 'default',
  size = 'md',
  leftIcon,
  rightIcon,
  children,
  className = '',
  disabled,
  type = 'button',
  ...rest
}: ButtonProps) {
  const classes = [
    'inline-flex items-center justify-center rounded font-medium transition-all',
    VARIANT_CLASSES[variant] ?? VARIANT_CLASSES.default,
    SIZE_CLASSES[size] ?? SIZE_CLASSES.md,
    disabled ? 'opacity-50 cursor-not-allowed' : 'cursor-pointer',
    className,
  ]
  return (
    <button type={type} disabled={disabled} className={classes.filter(Boolean).join(' ')} {...rest}>
      {leftIcon && <span className="inline-flex shrink-0">{leftIcon}</span>}
      {children}
      {rightIcon && <span className="inline-flex shrink-0">{rightIcon}</span>}
    </button>
  )
}
