// Structural checks of records that arrive from outside the editor: project
// files and agent commands. They check what the editor relies on to evaluate,
// draw and edit a record without crashing — lists that are lists, numbers that
// are finite numbers, identifiers that are texts — and nothing of taste.
// Each check returns the first problem as a readable path, or null when sound.

import type { ElementType } from './types'

type Problem = string | null

const ELEMENT_TYPES: ReadonlySet<string> = new Set<ElementType>([
  'text',
  'shape',
  'ellipse',
  'polygon',
  'line',
  'arrow',
  'path',
  'image',
  'group',
  'frame',
])

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value)
}

function needRecord(value: unknown, path: string): Problem {
  return isRecord(value) ? null : `${path} is not an object`
}

function needText(record: Record<string, unknown>, key: string, path: string): Problem {
  return typeof record[key] === 'string' ? null : `${path}.${key} is not a text`
}

function needNumbers(record: Record<string, unknown>, keys: readonly string[], path: string): Problem {
  for (const key of keys) {
    if (!isFiniteNumber(record[key])) return `${path}.${key} is not a finite number`
  }
  return null
}

function needList(record: Record<string, unknown>, key: string, path: string): Problem {
  return Array.isArray(record[key]) ? null : `${path}.${key} is not a list`
}

function eachOf(list: unknown[], path: string, check: (item: unknown, path: string) => Problem): Problem {
  for (let i = 0; i < list.length; i += 1) {
    const problem = check(list[i], `${path}[${i}]`)
    if (problem) return problem
  }
  return null
}

function firstProblem(...checks: Array<() => Problem>): Problem {
  for (const check of checks) {
    const problem = check()
    if (problem) return problem
  }
  return null
}

function easingProblem(value: unknown, path: string): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  if (value.type === 'cubic-bezier') return needNumbers(value, ['x1', 'y1', 'x2', 'y2'], path)
  return needText(value, 'type', path)
}

function keyframeProblem(value: unknown, path: string): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  return firstProblem(
    () => needText(value, 'id', path),
    () => needNumbers(value, ['timeMs'], path),
    () => {
      const v = value.value
      if (isFiniteNumber(v) || typeof v === 'string') return null
      if (isRecord(v)) return needNumbers(v, ['x', 'y'], `${path}.value`)
      return `${path}.value is not a number, offset or colour`
    },
  )
}

function animationProblem(value: unknown, path: string): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  return firstProblem(
    () => needText(value, 'id', path),
    () => needText(value, 'property', path),
    () => needList(value, 'keyframes', path),
    () => eachOf(value.keyframes as unknown[], `${path}.keyframes`, keyframeProblem),
    () => easingProblem(value.easing, `${path}.easing`),
    () => (value.videoStartOffsetMs === undefined ? null : needNumbers(value, ['videoStartOffsetMs'], path)),
  )
}

function effectProblem(value: unknown, path: string): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  return firstProblem(
    () => needText(value, 'id', path),
    () => needText(value, 'type', path),
    () => (typeof value.enabled === 'boolean' ? null : `${path}.enabled is not a flag`),
  )
}

export function elementProblem(value: unknown, path = 'element'): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  const kindChecks: Array<() => Problem> = []
  switch (value.type) {
    case 'text':
      kindChecks.push(
        () => needText(value, 'text', path),
        () => needRecord(value.font, `${path}.font`),
        () => needNumbers(value.font as Record<string, unknown>, ['size'], `${path}.font`),
      )
      break
    case 'image':
      kindChecks.push(() => needText(value, 'assetId', path))
      break
    case 'path':
      kindChecks.push(() => needText(value, 'd', path))
      break
    case 'polygon':
      kindChecks.push(() => needNumbers(value, ['sides'], path))
      break
    case 'frame':
      kindChecks.push(
        () => needRecord(value.layout, `${path}.layout`),
        () => needRecord(value.background, `${path}.background`),
      )
      break
  }
  if (value.type === 'group' || value.type === 'frame') {
    kindChecks.push(
      () => needList(value, 'children', path),
      () => eachOf(value.children as unknown[], `${path}.children`, elementProblem),
    )
  }
  return firstProblem(
    () => needText(value, 'id', path),
    () => (typeof value.type === 'string' && ELEMENT_TYPES.has(value.type) ? null : `${path}.type is not an element kind`),
    () => needRecord(value.transform, `${path}.transform`),
    () => needNumbers(value.transform as Record<string, unknown>, ['x', 'y', 'width', 'height', 'rotation'], `${path}.transform`),
    () => needRecord(value.timing, `${path}.timing`),
    () => needNumbers(value.timing as Record<string, unknown>, ['startMs', 'durationMs'], `${path}.timing`),
    () => needList(value, 'animations', path),
    () => eachOf(value.animations as unknown[], `${path}.animations`, animationProblem),
    () => (value.effects === undefined ? null : needList(value, 'effects', path)),
    () => (value.effects === undefined ? null : eachOf(value.effects as unknown[], `${path}.effects`, effectProblem)),
    ...kindChecks,
  )
}

export function sceneProblem(value: unknown, path = 'scene'): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  return firstProblem(
    () => needText(value, 'id', path),
    () => needText(value, 'name', path),
    () => needNumbers(value, ['durationMs'], path),
    () => needRecord(value.background, `${path}.background`),
    () => needList(value, 'elements', path),
    () => eachOf(value.elements as unknown[], `${path}.elements`, elementProblem),
    () => needRecord(value.transition, `${path}.transition`),
    () => needText(value.transition as Record<string, unknown>, 'type', `${path}.transition`),
    () => needNumbers(value.transition as Record<string, unknown>, ['durationMs'], `${path}.transition`),
    () => easingProblem((value.transition as Record<string, unknown>).easing, `${path}.transition.easing`),
  )
}

export function assetProblem(value: unknown, path = 'asset'): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  return firstProblem(
    () => needText(value, 'id', path),
    () => needText(value, 'source', path),
  )
}

export function audioTrackProblem(value: unknown, path = 'audioTrack'): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  return firstProblem(
    () => needText(value, 'id', path),
    () => needText(value, 'assetId', path),
    () => needNumbers(value, ['startTimeMs', 'trimStartMs', 'trimEndMs', 'volume', 'fadeInMs', 'fadeOutMs'], path),
  )
}

function markerProblem(value: unknown, path: string): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  return firstProblem(
    () => needText(value, 'id', path),
    () => needNumbers(value, ['globalTimeMs'], path),
  )
}

export function documentProblem(value: unknown, path = 'document'): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  return firstProblem(
    () => needText(value, 'id', path),
    () => needText(value, 'name', path),
    () => needRecord(value.canvas, `${path}.canvas`),
    () => needNumbers(value.canvas as Record<string, unknown>, ['width', 'height'], `${path}.canvas`),
    () => needList(value, 'scenes', path),
    () => eachOf(value.scenes as unknown[], `${path}.scenes`, sceneProblem),
    () => needList(value, 'assets', path),
    () => eachOf(value.assets as unknown[], `${path}.assets`, assetProblem),
    () => needRecord(value.globalTimeline, `${path}.globalTimeline`),
    () => needList(value.globalTimeline as Record<string, unknown>, 'audioTracks', `${path}.globalTimeline`),
    () => eachOf((value.globalTimeline as Record<string, unknown>).audioTracks as unknown[], `${path}.globalTimeline.audioTracks`, audioTrackProblem),
    () => needList(value.globalTimeline as Record<string, unknown>, 'markers', `${path}.globalTimeline`),
    () => eachOf((value.globalTimeline as Record<string, unknown>).markers as unknown[], `${path}.globalTimeline.markers`, markerProblem),
  )
}

export function selectionProblem(value: unknown, path = 'selection'): Problem {
  if (!isRecord(value)) return `${path} is not an object`
  return firstProblem(
    () =>
      value.sceneId === null || value.sceneId === undefined || typeof value.sceneId === 'string'
        ? null
        : `${path}.sceneId is not a text or null`,
    () => needList(value, 'elementIds', path),
    () => ((value.elementIds as unknown[]).every((id) => typeof id === 'string') ? null : `${path}.elementIds holds a non-text`),
  )
}
