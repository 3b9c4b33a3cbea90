import { describe, expect, it } from 'vitest'
import { clampCanvasDimension, fitAspect, parseDimension, projectFileSlug, projectPathInFolder } from './newProjectModel'

describe('new project settings', () => {
  it.each([
    [Number.NaN, 100],
    [0, 100],
    [9000, 7680],
    [99.6, 100],
    [150.4, 150],
    [150.5, 151],
    [2000, 2000],
  ])('holds %d to %d', (value, expected) => {
    expect(clampCanvasDimension(value)).toBe(expected)
  })

  it('reads an empty size field as the smallest size', () => {
    expect(parseDimension('')).toBe(100)
    expect(parseDimension('2')).toBe(100)
  })

  it.each([
    ['My Demo  Reel', 'my-demo-reel'],
    ['../../etc/passwd', '..-..-etc-passwd'],
    ['a\\b/c', 'a-b-c'],
  ])('names the file of %s after %s', (name, slug) => {
    expect(projectFileSlug(name)).toBe(slug)
  })

  it('keeps a new project inside its folder whatever its name', () => {
    for (const name of ['../x', '/etc/passwd', 'a/../../b', '..']) {
      const path = projectPathInFolder('/home/u/Projects', name)
      expect(path.startsWith('/home/u/Projects/')).toBe(true)
      expect(path.slice('/home/u/Projects/'.length)).not.toMatch(/[/\\]/)
    }
  })

  it.each([
    [{ width: 1920, height: 1080 }, { width: 48, height: 27 }],
    [{ width: 1080, height: 1920 }, { width: 27, height: 48 }],
    [{ width: 1080, height: 1350 }, { width: 38, height: 48 }],
    [{ width: 2560, height: 1080 }, { width: 48, height: 20 }],
  ])('fits %o into 48 px as %o', (size, box) => {
    expect(fitAspect(size, 48, 48)).toEqual(box)
  })
})
