import { afterEach, describe, expect, it } from 'vitest'
import {
  RECENT_PROJECTS_STORAGE_KEY,
  addRecentProject,
  formatRelativeDate,
  getRecentProjects,
  projectNameFromPath,
} from './recentProjects'

const now = new Date('2026-03-20T12:00:00.000Z')
const hoursAgo = (hours: number) => new Date(now.getTime() - hours * 3_600_000).toISOString()
const store = (value: unknown) => localStorage.setItem(RECENT_PROJECTS_STORAGE_KEY, typeof value === 'string' ? value : JSON.stringify(value))

afterEach(() => localStorage.clear())

describe('the recent projects list', () => {
  it('keeps the eight newest of the last thirty days, newest first, without writing', () => {
    const entries = Array.from({ length: 9 }, (_, i) => ({ path: `/p/${i}.vln`, name: `P${i}`, lastOpenedAt: hoursAgo(i) }))
    store([{ path: '/old.vln', name: 'Old', lastOpenedAt: hoursAgo(31 * 24) }, ...entries.slice().reverse(), { path: '/bad.vln', name: 'Bad', lastOpenedAt: 'soon' }])
    expect(getRecentProjects(now).map((entry) => entry.name)).toEqual(['P0', 'P1', 'P2', 'P3', 'P4', 'P5', 'P6', 'P7'])
    expect(localStorage.getItem(RECENT_PROJECTS_STORAGE_KEY)).toContain('/old.vln')
  })

  it.each([['not json', '{'], ['not a list', { path: 'x' }], ['a null entry', [null]]])('reads %s as an empty list', (_name, value) => {
    store(value)
    expect(getRecentProjects(now)).toEqual([])
  })

  it('moves a reopened file to the top under its new name and purges on writing', () => {
    store([
      { path: '/a.vln', name: 'A', lastOpenedAt: hoursAgo(1) },
      { path: '/A.vln', name: 'Other case', lastOpenedAt: hoursAgo(2) },
      { path: '/old.vln', name: 'Old', lastOpenedAt: hoursAgo(40 * 24) },
    ])
    addRecentProject('/a.vln', 'Renamed', now)
    expect(JSON.parse(localStorage.getItem(RECENT_PROJECTS_STORAGE_KEY)!)).toEqual([
      { path: '/a.vln', name: 'Renamed', lastOpenedAt: now.toISOString() },
      { path: '/A.vln', name: 'Other case', lastOpenedAt: hoursAgo(2) },
    ])
  })

  it.each([
    ['/tmp/Demo.vln', 'Demo'],
    ['/tmp/Demo.VLN', 'Demo'],
    ['C:\\work\\Demo.vln', 'Demo'],
    ['Demo.vln.bak', 'Demo.vln.bak'],
  ])('names %s %s', (path, name) => {
    expect(projectNameFromPath(path)).toBe(name)
  })

  it.each([
    [23, 'Today'],
    [25, 'Yesterday'],
    [6 * 24 + 23, '6 days ago'],
  ])('shows a file opened %i hours ago as %s', (hours, label) => {
    expect(formatRelativeDate(hoursAgo(hours), now)).toBe(label)
  })

  it('shows a file opened a week ago or earlier by its date', () => {
    expect(formatRelativeDate(hoursAgo(7 * 24), now)).toBe(new Date(hoursAgo(7 * 24)).toLocaleDateString(undefined, { month: 'short', day: 'numeric' }))
  })
})
