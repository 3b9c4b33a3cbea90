// The question before a new or opened project replaces an edited one, or the
// window closes over it.

import { Button, Modal } from '../editor/ui'
import type { UnsavedQuestion } from './projectFlows'

const WHAT_FOLLOWS: Record<UnsavedQuestion, string> = {
  new: 'creating a new project',
  open: 'opening another project',
  close: 'closing',
}

export interface UnsavedChangesModalProps {
  question: UnsavedQuestion
  onCancel: () => void
  onDiscard: () => void
  onSave: () => void
}

export function UnsavedChangesModal({ question, onCancel, onDiscard, onSave }: UnsavedChangesModalProps) {
  return (
    <Modal
      isOpen
      onClose={onCancel}
      title="Unsaved Changes"
      size="sm"
      footer={
        <>
          <Button variant="ghost" onClick={onCancel}>
            Cancel
          </Button>
          <Button variant="danger" onClick={onDiscard}>
            Discard
          </Button>
          <Button variant="primary" onClick={onSave}>
            Save
          </Button>
        </>
      }
    >
      <p className="text-sm text-text-secondary">{`You have unsaved changes. Would you like to save them before ${WHAT_FOLLOWS[question]}?`}</p>
    </Modal>
  )
}
