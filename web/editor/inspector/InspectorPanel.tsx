import { useState, type ReactNode } from 'react'
import { AdjustmentsHorizontalIcon, FilmIcon, Square2StackIcon } from '@heroicons/react/24/outline'
import type { Element, FontStyle, Scene, StrokeAlignment } from '../../model/types'
import { COORDINATE, SIZE } from '../../model/validation'
import { EditableText, PanelBody, PanelHeader, PanelReopenButton, PropertyGroup, SidePanel } from '../ui'
import { EffectsList } from '../effects/EffectsList'
import { ColorField } from '../fields/ColorField'
import { DraggableNumberInput } from '../fields/DraggableNumberInput'
import { SelectField } from '../fields/SelectField'
import { FontPicker } from '../fonts/FontPicker'
import { FontWeightSelect } from '../fonts/FontWeightSelect'
import { HorizontalAlignGlyph, VerticalAlignGlyph } from './AlignGlyphs'
import { InspectorSection } from './InspectorSection'
import { SceneDurationEditor, SceneTransitionEditor } from './SceneEditors'
import {
  effectEdits,
  hasCorner,
  isFilled,
  withEffects,
  withFontFamily,
  withFontField,
  withTransformField,
  type TransformField,
} from './elementEdits'

export const STROKE_ALIGNMENT_OPTIONS: readonly { value: StrokeAlignment; label: string }[] = [
  { value: 'center', label: 'Center' },
  { value: 'inside', label: 'Inside' },
  { value: 'outside', label: 'Outside' },
]

type SectionKey = 'transform' | 'appearance' | 'text' | 'scene' | 'transition' | 'stroke' | 'corner' | 'effects'

const ALL_SECTIONS: SectionKey[] = ['transform', 'appearance', 'text', 'scene', 'transition', 'stroke', 'corner', 'effects']

export interface InspectorPanelProps {
  element: Element | null | undefined
  selectedElements?: readonly Element[]
  scene: Scene | null | undefined
  onUpdateElement: (element: Element) => void
  onUpdateScene?: (scene: Scene) => void
  isCollapsed?: boolean
  onToggleCollapse?: () => void
  isTimelineCollapsed?: boolean
}

const capitalise = (text: string) => text.charAt(0).toUpperCase() + text.slice(1)

/** The property panel: the selected element, else the active scene, else a hint. */
export function InspectorPanel({
  element,
  selectedElements = [],
  scene,
  onUpdateElement,
  onUpdateScene,
  isCollapsed = false,
  onToggleCollapse,
  isTimelineCollapsed = false,
}: InspectorPanelProps) {
  const [expanded, setExpanded] = useState<Set<SectionKey>>(() => new Set(ALL_SECTIONS))
  const toggle = (key: SectionKey) =>
    setExpanded((current) => {
      const next = new Set(current)
      if (next.has(key)) next.delete(key)
      else next.add(key)
      return next
    })

  if (isCollapsed) {
    return <PanelReopenButton label="Open Inspector" side="right" icon={<AdjustmentsHorizontalIcon className="h-5 w-5" />} onClick={onToggleCollapse} />
  }

  let tag: string | null = null
  let body
  if (selectedElements.length > 1) body = <MultiSelection elements={selectedElements} />
  else if (!element && scene) {
    tag = 'Scene'
    body = <SceneView scene={scene} onUpdateScene={onUpdateScene} isExpanded={(key) => expanded.has(key)} toggle={toggle} />
  } else if (element) {
    tag = capitalise(element.type)
    body = (
      <ElementView element={element} onUpdateElement={onUpdateElement} isExpanded={(key) => expanded.has(key)} toggle={toggle} />
    )
  } else {
    body = (
      <div className="flex h-full items-center justify-center p-4 text-center text-sm text-panel-muted">
        Select an element to edit its properties
      </div>
    )
  }

  return (
    <SidePanel side="right" testId="inspector-panel" isTimelineCollapsed={isTimelineCollapsed}>
      <PanelHeader title="Inspector" collapsible useCloseIcon onToggle={onToggleCollapse}>
        {tag && <span className="text-xs text-panel-muted">{tag}</span>}
      </PanelHeader>
      <PanelBody className="flex flex-col">{body}</PanelBody>
    </SidePanel>
  )
}

function MultiSelection({ elements }: { elements: readonly Element[] }) {
  const shown = elements.slice(0, 5)
  return (
    <div className="flex flex-col items-center gap-3 py-8 text-center">
      <Square2StackIcon className="h-10 w-10 text-panel-muted" />
      <div>
        <p className="text-sm font-medium text-text-primary">Multiple elements selected</p>
        <p className="mt-1 text-xs text-panel-muted">{elements.length} items</p>
      </div>
      <div className="mx-4 mt-2 flex flex-wrap justify-center gap-1.5">
        {shown.map((item) => (
          <span key={item.id} title={item.name} className="max-w-[80px] truncate rounded-md bg-surface px-2 py-0.5 text-xs text-text-primary">
            {item.name}
          </span>
        ))}
        {elements.length > 5 && (
          <span className="rounded-md bg-surface px-2 py-0.5 text-xs text-panel-muted">+{elements.length - 5} more</span>
        )}
      </div>
    </div>
  )
}

interface SectionsProps {
  isExpanded: (key: SectionKey) => boolean
  toggle: (key: SectionKey) => void
}

function SceneView({ scene, onUpdateScene, isExpanded, toggle }: SectionsProps & { scene: Scene; onUpdateScene?: (scene: Scene) => void }) {
  const update = (next: Scene) => onUpdateScene?.(next)
  return (
    <>
      <div className="flex items-center gap-1.5 border-b border-panel-border bg-surface px-2.5 py-1.5">
        <FilmIcon className="h-4 w-4 shrink-0 text-accent" />
        <div className="min-w-0 flex-1">
          <EditableText
            value={scene.name}
            placeholder="Untitled Scene"
            onChange={(name) => update({ ...scene, name })}
            className="text-xs font-medium text-text-primary"
          />
          <p className="text-[10px] text-panel-muted">Scene Properties</p>
        </div>
      </div>
      <InspectorSection title="Duration" expanded={isExpanded('scene')} onToggle={() => toggle('scene')}>
        <SceneDurationEditor durationMs={scene.durationMs} onChange={(durationMs) => update({ ...scene, durationMs })} />
      </InspectorSection>
      <InspectorSection title="Transition" expanded={isExpanded('transition')} onToggle={() => toggle('transition')}>
        <SceneTransitionEditor transition={scene.transition} onChange={(transition) => update({ ...scene, transition })} />
      </InspectorSection>
      <InspectorSection title="Background" expanded={isExpanded('appearance')} onToggle={() => toggle('appearance')}>
        <ColorField
          label="Color"
          value={scene.background.color}
          showOpacity
          onChange={(color) => update({ ...scene, background: { ...scene.background, color } })}
        />
      </InspectorSection>
    </>
  )
}

const fieldLabel = 'text-[10px] uppercase tracking-wider text-panel-muted'

function ElementView({ element, onUpdateElement, isExpanded, toggle }: SectionsProps & { element: Element; onUpdateElement: (element: Element) => void }) {
  const apply = (next: Element | null) => {
    if (next) onUpdateElement(next)
  }
  const setTransform = (field: TransformField) => (value: number) => apply(withTransformField(element, field, value))
  const setFont = <K extends keyof FontStyle>(field: K, value: FontStyle[K]) => apply(withFontField(element, field, value))
  const { transform } = element
  const isImage = element.type === 'image'
  // A missing fill is shown as black, so the sections stay for any record of these kinds.
  const filled = isFilled(element) ? element : null

  return (
    <>
      <InspectorSection title="Transform" expanded={isExpanded('transform')} onToggle={() => toggle('transform')}>
        <PropertyGroup title="Position">
          <DraggableNumberInput label="X" value={transform.x} min={COORDINATE.min} max={COORDINATE.max} onChange={setTransform('x')} />
          <DraggableNumberInput label="Y" value={transform.y} min={COORDINATE.min} max={COORDINATE.max} onChange={setTransform('y')} />
        </PropertyGroup>
        <PropertyGroup
          title="Dimensions"
          showLock={isImage}
          isLocked={isImage && element.aspectRatioLocked !== false}
          onToggleLock={() => {
            if (element.type === 'image') apply({ ...element, aspectRatioLocked: element.aspectRatioLocked === false })
          }}
        >
          <DraggableNumberInput label="W" value={transform.width} min={1} max={SIZE.max} onChange={setTransform('width')} />
          <DraggableNumberInput label="H" value={transform.height} min={1} max={SIZE.max} onChange={setTransform('height')} />
        </PropertyGroup>
        <DraggableNumberInput label="R" value={transform.rotation} min={-360} max={360} suffix="°" onChange={setTransform('rotation')} />
      </InspectorSection>

      {element.type === 'text' && (
        <InspectorSection title="Text" expanded={isExpanded('text')} onToggle={() => toggle('text')}>
          <label className="flex flex-col gap-1">
            <span className={fieldLabel}>Content</span>
            <textarea
              rows={2}
              value={element.text}
              onChange={(event) => apply({ ...element, text: event.target.value })}
              className="min-h-[60px] resize-y rounded-md border border-panel-border bg-surface-2 px-2 py-1.5 text-xs text-text-primary outline-none"
            />
          </label>
          <div className="flex flex-col gap-1">
            <span className={fieldLabel}>Font</span>
            <FontPicker value={element.font.family} onChange={(family) => apply(withFontFamily(element, family))} />
          </div>
          <div className="grid grid-cols-2 gap-1.5">
            <div className="flex flex-col gap-1">
              <span className={fieldLabel}>Weight</span>
              <FontWeightSelect fontFamily={element.font.family} value={element.font.weight} onChange={(weight) => setFont('weight', weight)} />
            </div>
            <div className="flex flex-col gap-1">
              <span className={fieldLabel}>Size</span>
              <DraggableNumberInput label="" value={element.font.size} min={1} max={500} suffix="px" onChange={(size) => setFont('size', size)} />
            </div>
          </div>
          <div className="grid grid-cols-2 gap-2">
            <AlignButtons
              title="Horizontal"
              values={['left', 'center', 'right'] as const}
              current={element.font.align}
              glyph={(align) => <HorizontalAlignGlyph align={align} />}
              onChange={(align) => setFont('align', align)}
            />
            <AlignButtons
              title="Vertical"
              values={['top', 'middle', 'bottom'] as const}
              current={element.font.verticalAlign ?? 'top'}
              glyph={(align) => <VerticalAlignGlyph align={align} />}
              onChange={(align) => setFont('verticalAlign', align)}
            />
          </div>
          <ColorField label="Color" value={element.font.color} onChange={(color) => setFont('color', color)} />
        </InspectorSection>
      )}

      {filled && (
        <InspectorSection title="Fill" expanded={isExpanded('appearance')} onToggle={() => toggle('appearance')}>
          <ColorField label="Color" value={filled.fill ?? '#000000'} showOpacity onChange={(fill) => apply({ ...filled, fill })} />
        </InspectorSection>
      )}

      {(element.type === 'shape' || element.type === 'polygon') && hasCorner(element) && (
        <InspectorSection title="Corner" expanded={isExpanded('corner')} onToggle={() => toggle('corner')}>
          <DraggableNumberInput
            label="Radius"
            value={element.cornerRadius ?? 0}
            min={0}
            max={200}
            suffix="px"
            onChange={(cornerRadius) => apply({ ...element, cornerRadius })}
          />
        </InspectorSection>
      )}

      {filled && (
        <InspectorSection title="Stroke" expanded={isExpanded('stroke')} onToggle={() => toggle('stroke')}>
          <div className="flex items-center gap-2">
            <SelectField
              label="Type"
              className="flex-1"
              value={filled.strokeAlignment ?? 'center'}
              options={STROKE_ALIGNMENT_OPTIONS}
              onChange={(strokeAlignment) => apply({ ...filled, strokeAlignment: strokeAlignment as StrokeAlignment })}
            />
            <DraggableNumberInput
              label="W"
              className="w-20"
              value={filled.strokeWidth ?? 0}
              min={0}
              max={100}
              onChange={(strokeWidth) => apply({ ...filled, strokeWidth })}
            />
          </div>
          <ColorField label="Color" value={filled.stroke ?? '#000000'} onChange={(stroke) => apply({ ...filled, stroke })} />
        </InspectorSection>
      )}

      {element.type === 'image' && (
        <InspectorSection title="Corner" expanded={isExpanded('corner')} onToggle={() => toggle('corner')}>
          <DraggableNumberInput
            label="Radius"
            value={element.borderRadius ?? 0}
            min={0}
            max={200}
            suffix="px"
            onChange={(borderRadius) => apply({ ...element, borderRadius })}
          />
        </InspectorSection>
      )}

      <InspectorSection title="Effects" expanded={isExpanded('effects')} onToggle={() => toggle('effects')}>
        <EffectsList
          effects={element.effects ?? []}
          onAdd={(type) => apply(withEffects(element, effectEdits.add(type)))}
          onRemove={(effectId) => apply(withEffects(element, effectEdits.remove(effectId)))}
          onUpdate={(effectId, changes) => apply(withEffects(element, effectEdits.update(effectId, changes)))}
          onToggle={(effectId) => apply(withEffects(element, effectEdits.toggle(effectId)))}
        />
      </InspectorSection>
    </>
  )
}

interface AlignButtonsProps<T extends string> {
  title: string
  values: readonly T[]
  current: T
  glyph: (align: T) => ReactNode
  onChange: (align: T) => void
}

function AlignButtons<T extends string>({ title, values, current, glyph, onChange }: AlignButtonsProps<T>) {
  return (
    <div className="flex flex-col gap-1">
      <span className={fieldLabel}>{title}</span>
      <div className="grid grid-cols-3 gap-0.5">
        {values.map((value) => (
          <button
            key={value}
            type="button"
            title={`Align ${value}`}
            aria-pressed={value === current}
            onClick={() => onChange(value)}
            className={`flex cursor-pointer items-center justify-center rounded p-1 transition-colors ${
              value === current ? 'bg-accent text-[oklch(21%_0.034_264.665)]' : 'bg-surface text-text-primary hover:bg-panel-border'
            }`}
          >
            {glyph(value)}
          </button>
        ))}
      </div>
    </div>
  )
}
