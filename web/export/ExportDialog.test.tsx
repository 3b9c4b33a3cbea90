import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { ExportDialog, type ExportDialogProps } from './ExportDialog'

afterEach(cleanup)

const props = (overrides: Partial<ExportDialogProps> = {}): ExportDialogProps => ({
  isOpen: true,
  ffmpegAvailable: null,
  ffmpegVersion: null,
  canvas: { width: 1920, height: 1080 },
  onClose: vi.fn(),
  onExport: vi.fn(),
  ...overrides,
})

const exportButton = () => screen.getByRole('button', { name: 'Export' }) as HTMLButtonElement

describe('ExportDialog', () => {
  it.each([
    [null, null, false, false, false],
    [false, null, true, false, true],
    [true, null, false, false, false],
    [true, '5.1.6', false, true, false],
  ])('FFmpeg available %s version %s: warning %s, info %s, Export disabled %s', (available, version, warning, info, disabled) => {
    const { container } = render(<ExportDialog {...props({ ffmpegAvailable: available, ffmpegVersion: version })} />)
    expect(container.querySelector('.alert-warning') !== null).toBe(warning)
    expect(container.querySelector('.alert-info')?.textContent ?? null).toBe(info ? 'FFmpeg 5.1.6 detected' : null)
    expect(exportButton().disabled).toBe(disabled)
  })

  it('labels resolutions with the canvas’s output sizes and exports the choice', () => {
    const onExport = vi.fn()
    render(<ExportDialog {...props({ onExport, canvas: { width: 1000, height: 333 } })} />)
    expect(screen.getByText('Preview (640x214)')).toBeTruthy()
    expect(screen.getByText('1080p Full HD (1920x640)')).toBeTruthy()
    fireEvent.click(screen.getByLabelText('Preview (640x214)'))
    fireEvent.click(screen.getByLabelText(/VP9/))
    expect(screen.getByText('640 × 214')).toBeTruthy()
    expect(screen.getByText('WebM (VP9)')).toBeTruthy()
    fireEvent.click(exportButton())
    expect(onExport).toHaveBeenCalledWith({ resolution: 'preview', framerate: 30, codec: 'vp9' })
  })

  it('keeps the last choice when closed and reopened, and closes from Cancel, × and the overlay', () => {
    const onClose = vi.fn()
    const { rerender, container } = render(<ExportDialog {...props({ onClose })} />)
    fireEvent.click(screen.getByLabelText('24 fps (Film)'))
    fireEvent.click(screen.getByText('Cancel'))
    rerender(<ExportDialog {...props({ onClose, isOpen: false })} />)
    expect(container.innerHTML).toBe('')
    rerender(<ExportDialog {...props({ onClose })} />)
    expect((screen.getByLabelText('24 fps (Film)') as HTMLInputElement).checked).toBe(true)
    fireEvent.click(screen.getByText('×'))
    fireEvent.click(container.querySelector('.export-dialog')!)
    fireEvent.click(container.querySelector('.dialog-overlay')!)
    expect(onClose).toHaveBeenCalledTimes(3)
  })
})
