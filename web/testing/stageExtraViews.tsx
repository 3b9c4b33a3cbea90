import type { Root } from 'react-dom/client'

/** Views that need modules still being written elsewhere; false when the view is not one of them. */
export function mountExtraViews(_view: string, _params: URLSearchParams, _root: Root): boolean {
  return false
}
