// The question before a new project replaces an edited one.

import { Button, Modal } from '../editor/ui'

export interface UnsavedChangesModalProps {
  onCancel: () => void
  onDiscard: () => void
  onSave: () => void
}

export function UnsavedChangesModal({ onCancel, onDiscard, onSave }: UnsavedChangesModalProps) {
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
      <p className="text-sm text-text-secondary">You have unsaved changes. Would you like to save them before creating a new project?</p>
    </Modal>
  )
}
