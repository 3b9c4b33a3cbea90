// The project files opened or saved lately, kept in local storage for the
// title bar's Open menu. Reading never fails and never writes; every addition
// rewrites the list, purging entries that aged out or could not be read.

export const RECENT_PROJECTS_STORAGE_KEY = 'vorlane.recentProjects'
export const MAX_RECENT_PROJECTS = 8
export const RECENT_PROJECT_MAX_AGE_DAYS = 30

export interface RecentProject {
  path: string
  name: string
  /** ISO-8601 UTC with milliseconds. */
  lastOpenedAt: string
}

const DAY_MS = 86_400_000

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage
  } catch {
    return null
  }
}

export function getRecentProjects(now: Date = new Date()): RecentProject[] {
  try {
    const text = storage()?.getItem(RECENT_PROJECTS_STORAGE_KEY)
    if (!text) return []
    const value: unknown = JSON.parse(text)
    if (!Array.isArray(value)) return []
    // Thirty calendar days back in local time, same time of day.
    const cutoff = new Date(now)
    cutoff.setDate(cutoff.getDate() - RECENT_PROJECT_MAX_AGE_DAYS)
    const dated = value
      .map((entry: RecentProject, order) => ({ entry, order, time: new Date(entry.lastOpenedAt).getTime() }))
      .filter(({ time }) => !Number.isNaN(time) && time >= cutoff.getTime())
    dated.sort((a, b) => b.time - a.time || a.order - b.order)
    return dated.slice(0, MAX_RECENT_PROJECTS).map(({ entry }) => entry)
  } catch {
    return []
  }
}

/** Puts the file first with the current time; a storage failure reaches the caller. */
export function addRecentProject(path: string, name: string, now: Date = new Date()): void {
  const rest = getRecentProjects(now).filter((entry) => entry.path !== path)
  const next = [{ path, name, lastOpenedAt: now.toISOString() }, ...rest].slice(0, MAX_RECENT_PROJECTS)
  const store = storage()
  if (!store) throw new Error('Local storage is not available')
  store.setItem(RECENT_PROJECTS_STORAGE_KEY, JSON.stringify(next))
}

export function clearRecentProjects(): void {
  storage()?.removeItem(RECENT_PROJECTS_STORAGE_KEY)
}

/** The file's base name without a final ".vln" in any letter case. */
export function projectNameFromPath(path: string): string {
  const base = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1)
  return base.toLowerCase().endsWith('.vln') ? base.slice(0, -4) : base
}

/** "Today", "Yesterday", "3 days ago", or the short local date from a week on. */
export function formatRelativeDate(lastOpenedAt: string, now: Date = new Date()): string {
  const opened = new Date(lastOpenedAt)
  const days = Math.floor((now.getTime() - opened.getTime()) / DAY_MS)
  if (days === 0) return 'Today'
  if (days === 1) return 'Yesterday'
  if (days < 7) return `${days} days ago`
  return opened.toLocaleDateString(undefined, { month: 'short', day: 'numeric' })
}
