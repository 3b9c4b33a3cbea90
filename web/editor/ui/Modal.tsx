import { useEffect, type ReactNode } from 'react'
import { createPortal } from 'react-dom'
import { XMarkIcon } from '@heroicons/react/24/outline'
import { IconButton } from './IconButton'
import { useEscapeLayer } from './useEscapeLayer'

export type ModalSize = 'sm' | 'md' | 'lg' | 'xl' | '2xl' | '3xl'

const SIZE_CLASSES: Record<ModalSize, string> = {
  sm: 'max-w-sm',
  md: 'max-w-md',
  lg: 'max-w-lg',
  xl: 'max-w-xl',
  '2xl': 'max-w-2xl',
  '3xl': 'max-w-3xl',
}

export interface ModalProps {
  isOpen: boolean
  onClose: () => void
  title: ReactNode
  children?: ReactNode
  footer?: ReactNode
  size?: ModalSize
}

export function Modal({ isOpen, onClose, title, children, footer, size = 'md' }: ModalProps) {
  useEscapeLayer(isOpen, onClose)
  useEffect(() => {
    if (!isOpen) return
    document.body.style.overflow = 'hidden'
    return () => {
      document.body.style.overflow = ''
    }
  }, [isOpen])

  if (!isOpen) return null
  return createPortal(
    <div
      data-testid="modal-overlay"
      className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/70 backdrop-blur-sm"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose()
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        className={`flex max-h-[90vh] w-[90%] flex-col overflow-hidden rounded-3xl border border-panel-border bg-panel shadow-[0_25px_50px_-12px_rgba(0,0,0,0.25)] ${SIZE_CLASSES[size] ?? SIZE_CLASSES.md}`}
      >
        <div className="flex items-center justify-between border-b border-panel-border px-6 py-4">
          <h2 className="text-lg font-semibold text-text-primary">{title}</h2>
          <IconButton icon={<XMarkIcon className="h-5 w-5" />} label="Close" onClick={onClose} />
        </div>
        <div className="flex-1 overflow-y-auto px-6 py-5">{children}</div>
        {footer !== undefined && footer !== null && (
          <div className="flex items-center justify-end gap-3 border-t border-panel-border bg-surface/50 px-6 py-4">
            {footer}
          </div>
        )}
      </div>
    </div>,
    document.body,
  )
}
