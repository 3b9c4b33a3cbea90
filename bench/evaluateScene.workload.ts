// The workload of the evaluateScene benchmark, bundled once and run both in
// Node and in Chromium: a scene of 500 animated elements, a tenth of them
// groups and frames with nested children, evaluated at 600 successive times.

import { evaluateScene } from '../web/model/sceneEvaluation'
import type { Animation, Element, FrameElement, GroupElement, Scene, ShapeElement, TextElement } from '../web/model/types'

let serial = 0
const nextId = (prefix: string) => `${prefix}_bench_${++serial}`

function twoKeyframes(property: Animation['property'], from: Animation['keyframes'][number]['value'], to: Animation['keyframes'][number]['value'], startMs: number, endMs: number, extra: Partial<Animation> = {}): Animation {
  return {
    id: nextId('anim'),
    property,
    keyframes: [
      { id: nextId('kf'), timeMs: startMs, value: from },
      { id: nextId('kf'), timeMs: endMs, value: to },
    ],
    easing: { type: 'preset', preset: 'ease-out' },
    ...extra,
  }
}

function animationsFor(index: number): Animation[] {
  const list = [twoKeyframes('opacity', 0, 1, 0, 600), twoKeyframes('position', { x: 0, y: 24 }, { x: 0, y: 0 }, 0, 600)]
  if (index % 2 === 0) list.push(twoKeyframes('scale', 0.96, 1, 200, 900))
  if (index % 3 === 0) list.push(twoKeyframes('color', 'current', '#EC4899', 1000, 3000, { colorTarget: index % 6 === 0 ? 'textColor' : 'fill' }))
  if (index % 5 === 0) list.push(twoKeyframes('rotation', 0, 360, 500, 4500, { easing: { type: 'cubic-bezier', x1: 0.25, y1: 0.1, x2: 0.25, y2: 1 } }))
  if (index % 7 === 0) list.push(twoKeyframes('opacity', 1, 0, 5000, 6000))
  return list
}

function transformFor(index: number) {
  return { x: (index * 37) % 1200, y: (index * 53) % 680, width: 40 + (index % 7) * 10, height: 30 + (index % 5) * 10, rotation: 0 }
}

// Staggered windows: most elements are on screen at any moment, some come and go.
function timingFor(index: number) {
  return { startMs: (index % 10) * 100, durationMs: 4000 + (index % 4) * 700 }
}

// Whole object literals, as the factories and the project-file reader make them:
// in V8 a spread followed by new keys gives every object a map of its own, which
// no document in the editor has and which would measure property lookups instead.
function leaf(index: number): Element {
  if (index % 3 === 0) {
    const text: TextElement = {
      id: nextId('el'),
      name: `Element ${index}`,
      type: 'text',
      text: `Label ${index}`,
      font: { family: 'Helvetica', size: 24, weight: 400, color: '#F8FAFC', align: 'left' },
      transform: transformFor(index),
      timing: timingFor(index),
      animations: animationsFor(index),
      effects: [],
      visible: true,
    }
    return text
  }
  const shape: ShapeElement = {
    id: nextId('el'),
    name: `Element ${index}`,
    type: 'shape',
    shape: index % 2 ? 'rect' : 'ellipse',
    fill: '#1D4ED8',
    stroke: null,
    strokeWidth: 0,
    transform: transformFor(index),
    timing: timingFor(index),
    animations: animationsFor(index),
    effects: [],
    visible: true,
  }
  return shape
}

function frameOf(index: number, children: Element[], vertical: boolean): FrameElement {
  return {
    id: nextId('el'),
    name: `Frame ${index}`,
    type: 'frame',
    layout: { direction: vertical ? 'vertical' : 'horizontal', gap: 8, padding: { top: 16, right: 16, bottom: 16, left: 16 }, align: 'stretch', clip: true },
    background: { color: '#222222' },
    children,
    transform: { x: 20, y: 20, width: 300, height: 400, rotation: 0 },
    timing: timingFor(index),
    animations: animationsFor(index),
    effects: [],
    visible: true,
  }
}

function groupOf(index: number, children: Element[]): GroupElement {
  return {
    id: nextId('el'),
    name: `Group ${index}`,
    type: 'group',
    children,
    transform: transformFor(index),
    timing: timingFor(index),
    animations: animationsFor(index),
    effects: [],
    visible: true,
  }
}

export const ELEMENT_COUNT = 500

/** 250 top-level leaves and 25 groups, each with 4 leaves and a frame of 4 leaves: 500 elements. */
export function buildBenchScene(): Scene {
  serial = 0
  let index = 0
  const elements: Element[] = []
  for (let i = 0; i < 250; i++) elements.push(leaf(index++))
  for (let g = 0; g < 25; g++) {
    const frameChildren: Element[] = []
    for (let i = 0; i < 4; i++) frameChildren.push(leaf(index++))
    const frame = frameOf(index++, frameChildren, g % 2 === 1)
    const groupChildren: Element[] = [frame]
    for (let i = 0; i < 4; i++) groupChildren.push(leaf(index++))
    elements.push(groupOf(index++, groupChildren))
  }
  if (index !== ELEMENT_COUNT) throw new Error(`bench scene has ${index} elements`)
  return {
    id: 'scene_bench',
    name: 'Bench',
    durationMs: 6000,
    background: { color: '#0B1220' },
    elements,
    transition: { type: 'none', durationMs: 500, easing: { type: 'preset', preset: 'ease-in-out' } },
  }
}

export interface BenchFigures {
  evaluations: number
  elements: number
  /** Median over the rounds. */
  microsecondsPerEvaluation: number
  microsecondsPerElement: number
  bestMicrosecondsPerEvaluation: number
  nodesPerEvaluation: number
}

function countNodes(nodes: ReturnType<typeof evaluateScene>): number {
  let count = 0
  for (const node of nodes) count += 1 + countNodes(node.children)
  return count
}

/** Rounds of 600 evaluations at successive times 10 ms apart, after a warm-up round. */
export function runEvaluateSceneBenchmark(rounds = 10, now: () => number = () => performance.now()): BenchFigures {
  const scene = buildBenchScene()
  const times = Array.from({ length: 600 }, (_, i) => i * 10)
  let sink = 0
  for (const t of times) sink += evaluateScene(scene, t).length
  const perRound: number[] = []
  for (let r = 0; r < rounds; r++) {
    const start = now()
    for (const t of times) sink += evaluateScene(scene, t).length
    perRound.push(((now() - start) * 1000) / times.length)
  }
  perRound.sort((a, b) => a - b)
  const median = perRound[Math.floor(perRound.length / 2)]
  let nodes = 0
  for (const t of times) nodes += countNodes(evaluateScene(scene, t))
  if (sink < 0) throw new Error('unreachable')
  return {
    evaluations: times.length,
    elements: ELEMENT_COUNT,
    microsecondsPerEvaluation: median,
    microsecondsPerElement: median / ELEMENT_COUNT,
    bestMicrosecondsPerEvaluation: perRound[0],
    nodesPerEvaluation: nodes / times.length,
  }
}
