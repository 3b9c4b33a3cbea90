// The edited flag: whether the document changed since it was opened, created
// or saved. The title bar draws it from state; the close request and the
// project flows read it at once, between renders, from a reference that only
// an edit or a save writes. A render never copies its own value into that
// reference: an edit that lands after a render that cleared the flag, but
// before that render's effects, would be set back to "not edited" and a close
// request in that moment would close without asking.

import { useCallback, useMemo, useRef, useState } from 'react'

export interface EditedFlag {
  /** The flag as the latest render draws it. */
  isEdited: boolean
  /** The flag now, whatever has been drawn. */
  isEditedNow: () => boolean
  /** Set by a save or an install (false), or by an edit (true). */
  setEdited: (value: boolean) => void
  /** An edit was made. */
  markEdited: () => void
}

export function useEditedFlag(): EditedFlag {
  const [isEdited, setIsEdited] = useState(false)
  const now = useRef(false)
  const setEdited = useCallback((value: boolean) => {
    now.current = value
    setIsEdited(value)
  }, [])
  const stable = useMemo(
    () => ({ isEditedNow: () => now.current, setEdited, markEdited: () => setEdited(true) }),
    [setEdited],
  )
  return { isEdited, ...stable }
}
