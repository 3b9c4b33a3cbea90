// Collects what a new project needs — name, optional folder, canvas size and a
// starting template — and hands one request to its caller. It edits no document.

import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import { AdjustmentsHorizontalIcon, DocumentIcon, FolderOpenIcon } from '@heroicons/react/24/outline'
import { Button, Modal } from '../ui'
import { getTemplates } from '../../model/templates'
import type { CanvasSize } from '../../model/types'
import { invoke } from '../../host'
import { MAX_NAME_LENGTH } from '../../model/validation'
import {
  CANVAS_PRESETS,
  LARGE_CANVAS_DIMENSION,
  MAX_CANVAS_DIMENSION,
  MIN_CANVAS_DIMENSION,
  durationLabel,
  fitAspect,
  parseDimension,
  projectPathInFolder,
  type CanvasPresetId,
  type NewProjectRequest,
} from './newProjectModel'

export interface NewProjectDialogProps {
  isOpen: boolean
  onClose: () => void
  onCreate: (request: NewProjectRequest) => void
}

/** The host's folder dialog: a chosen folder, or null. */
async function chooseFolder(): Promise<string | null> {
  const chosen = await invoke<string | string[] | null>('plugin:dialog|open', {
    options: { title: 'Choose save location', directory: true, multiple: false },
  })
  return typeof chosen === 'string' && chosen !== '' ? chosen : null
}

const START = { name: 'Untitled Project', folder: null as string | null, preset: '16:9' as CanvasPresetId, width: '1920', height: '1080', templateId: null as string | null }

const FIELD = 'w-full rounded-lg border bg-surface px-3 py-2 text-sm text-text-primary outline-none focus:ring-2 focus:ring-accent/50'

export function AspectPreview({ width, height, isCustom, icon }: { width: number; height: number; isCustom: boolean; icon?: ReactNode }) {
  if (isCustom) return <span className="inline-flex h-8 w-8">{icon}</span>
  const box = fitAspect({ width, height }, 48, 48)
  return <div className="rounded border-2 border-current bg-surface/80" style={{ width: box.width, height: box.height }} />
}

export interface TemplateCardProps {
  name: string
  description: string
  sceneCount: number
  durationLabel: string
  aspectPreview: CanvasSize
  isSelected: boolean
  onClick: () => void
  isBlank?: boolean
}

export function TemplateCard(props: TemplateCardProps) {
  const box = fitAspect(props.aspectPreview, 80, 48)
  return (
    <button
      type="button"
      data-testid="template-card"
      data-selected={props.isSelected}
      onClick={props.onClick}
      className={`flex min-w-0 flex-col items-center gap-2 rounded-xl border-2 p-3 ${
        props.isSelected ? 'border-accent bg-accent/10' : 'border-panel-border bg-surface/50 hover:bg-surface'
      }`}
    >
      <div className="flex h-12 items-center justify-center">
        {props.isBlank ? (
          <DocumentIcon className="h-8 w-8" />
        ) : (
          <div className="flex items-center justify-center rounded bg-panel-border/50 text-[8px]" style={{ width: box.width, height: box.height }}>
            {props.sceneCount}s
          </div>
        )}
      </div>
      <div className="w-full truncate text-xs font-medium text-text-primary">{props.name}</div>
      <div className="mt-0.5 w-full truncate text-[10px]">{props.description}</div>
      {!props.isBlank && (
        <div className="text-[10px]">
          {props.sceneCount} scene{props.sceneCount === 1 ? '' : 's'} · {props.durationLabel}
        </div>
      )}
    </button>
  )
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section>
      <h3 className="mb-3 text-sm font-semibold text-text-primary">{title}</h3>
      {children}
    </section>
  )
}

export function NewProjectDialog({ isOpen, onClose, onCreate }: NewProjectDialogProps) {
  const [name, setName] = useState(START.name)
  const [folder, setFolder] = useState<string | null>(START.folder)
  const [preset, setPreset] = useState<CanvasPresetId>(START.preset)
  // The size fields keep what is typed and are held to the limits when the
  // field is left, on Enter and on Create, so "2000" can be typed digit by digit.
  const [widthText, setWidthText] = useState(START.width)
  const [heightText, setHeightText] = useState(START.height)
  const [templateId, setTemplateId] = useState<string | null>(START.templateId)
  const nameField = useRef<HTMLInputElement>(null)
  const templates = useMemo(() => getTemplates(), [])

  useEffect(() => {
    if (isOpen) nameField.current?.focus()
  }, [isOpen])

  const isCustom = preset === 'custom'
  const customSize = { width: parseDimension(widthText), height: parseDimension(heightText) }
  const selected = CANVAS_PRESETS.find((candidate) => candidate.id === preset) ?? CANVAS_PRESETS[0]
  const canvas: CanvasSize = isCustom ? customSize : { width: selected.width, height: selected.height }
  const listed = isCustom ? templates : templates.filter((template) => template.metadata.aspectRatio === preset)
  const trimmedName = name.trim()
  const isNameValid = trimmedName !== ''
  const isLarge = isCustom && (customSize.width > LARGE_CANVAS_DIMENSION || customSize.height > LARGE_CANVAS_DIMENSION)

  const dismiss = () => {
    setName(START.name)
    setFolder(START.folder)
    setPreset(START.preset)
    setWidthText(START.width)
    setHeightText(START.height)
    setTemplateId(START.templateId)
    onClose()
  }

  const commitSize = () => {
    setWidthText(String(customSize.width))
    setHeightText(String(customSize.height))
  }

  const create = () => {
    if (!isNameValid) return
    commitSize()
    onCreate({ name: trimmedName, savePath: folder, canvas, templateId })
  }

  const browse = async () => {
    try {
      const chosen = await chooseFolder()
      if (chosen !== null) setFolder(chosen)
    } catch {
      // A failed dialog changes nothing, like a cancelled one.
    }
  }

  const sizeField = (label: string, value: string, set: (text: string) => void, testId: string) => (
    <label className="flex-1">
      <span className="mb-1 block text-xs text-text-secondary">{label}</span>
      <input
        type="number"
        data-testid={testId}
        min={MIN_CANVAS_DIMENSION}
        max={MAX_CANVAS_DIMENSION}
        value={value}
        onChange={(event) => set(event.target.value)}
        onBlur={commitSize}
        onKeyDown={(event) => {
          if (event.key === 'Enter') commitSize()
        }}
        className={`${FIELD} border-panel-border`}
      />
    </label>
  )

  return (
    <Modal
      isOpen={isOpen}
      onClose={dismiss}
      title="New Project"
      size="3xl"
      footer={
        <>
          <Button variant="ghost" onClick={dismiss}>
            Cancel
          </Button>
          <Button variant="primary" disabled={!isNameValid} onClick={create}>
            Create Project
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-8" data-testid="new-project-dialog">
        <Section title="Project Info">
          <label className="block">
            <span className="mb-1 block text-xs text-text-secondary">Project Name</span>
            <input
              ref={nameField}
              data-testid="project-name-field"
              value={name}
              placeholder="Untitled Project"
              maxLength={MAX_NAME_LENGTH}
              onChange={(event) => setName(event.target.value)}
              className={`${FIELD} ${isNameValid ? 'border-panel-border' : 'border-danger/50'}`}
            />
          </label>
          {!isNameValid && <p className="mt-1 text-xs text-danger">Project name is required</p>}
          <span className="mb-1 mt-3 block text-xs text-text-secondary">Save Location (optional)</span>
          <div className="flex items-center gap-3">
            <button
              type="button"
              onClick={() => void browse()}
              className="flex items-center gap-2 rounded-lg border border-panel-border bg-surface px-3 py-2 text-sm text-text-secondary hover:bg-panel-border hover:text-text-primary"
            >
              <FolderOpenIcon className="h-4 w-4" />
              Browse...
            </button>
            {folder !== null && (
              <span className="min-w-0 flex-1 truncate text-xs" title={projectPathInFolder(folder, trimmedName)} data-testid="project-path-preview">
                {projectPathInFolder(folder, trimmedName)}
              </span>
            )}
          </div>
        </Section>

        <Section title="Canvas Size">
          <div className="grid grid-cols-3 gap-2">
            {CANVAS_PRESETS.map((candidate) => {
              const isSelected = candidate.id === preset
              return (
                <button
                  key={candidate.id}
                  type="button"
                  data-testid={`preset-${candidate.id}`}
                  data-selected={isSelected}
                  onClick={() => {
                    setPreset(candidate.id)
                    setTemplateId(null)
                  }}
                  className={`flex flex-col items-center gap-2 rounded-xl border-2 p-4 ${
                    isSelected ? 'border-accent bg-accent/10 text-text-primary' : 'border-panel-border bg-surface/50 text-text-secondary hover:bg-surface'
                  }`}
                >
                  <div className="flex h-14 items-center justify-center">
                    <AspectPreview
                      width={candidate.width}
                      height={candidate.height}
                      isCustom={candidate.id === 'custom'}
                      icon={<AdjustmentsHorizontalIcon className="h-8 w-8" />}
                    />
                  </div>
                  <span className="text-xs font-medium">{candidate.label}</span>
                  <span className="text-[10px]">{candidate.description}</span>
                  {candidate.id !== 'custom' && (
                    <span className="text-[10px]">
                      {candidate.width} x {candidate.height}
                    </span>
                  )}
                </button>
              )
            })}
          </div>
          {isCustom && (
            <div className="mt-4 flex items-end gap-3">
              {sizeField('Width (px)', widthText, setWidthText, 'custom-width')}
              <span className="pb-2">x</span>
              {sizeField('Height (px)', heightText, setHeightText, 'custom-height')}
            </div>
          )}
          {isLarge && <p className="mt-2 text-xs text-warning">Dimensions above 4K may affect performance</p>}
        </Section>

        <Section title="Template">
          <div className="grid grid-cols-3 gap-2">
            <TemplateCard
              name="Blank Project"
              description="Start from scratch"
              sceneCount={1}
              durationLabel="--"
              aspectPreview={canvas}
              isSelected={templateId === null}
              onClick={() => setTemplateId(null)}
              isBlank
            />
            {listed.map(({ metadata }) => (
              <TemplateCard
                key={metadata.id}
                name={metadata.name}
                description={metadata.description}
                sceneCount={metadata.sceneCount}
                durationLabel={durationLabel(metadata.estimatedDurationMs)}
                aspectPreview={canvas}
                isSelected={templateId === metadata.id}
                onClick={() => setTemplateId(metadata.id)}
              />
            ))}
          </div>
          {listed.length === 0 && <p className="mt-2 text-center text-xs">More templates coming soon for this format</p>}
        </Section>
      </div>
    </Modal>
  )
}
