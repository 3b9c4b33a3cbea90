import { afterEach, describe, expect, it, vi } from 'vitest'
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { DropdownMenu, DropdownMenuItem, DropdownMenuSeparator } from './DropdownMenu'
import { EditableText } from './EditableText'
import { Modal } from './Modal'
import { PanelHeader } from './Panel'
import { PropertyGroup } from './PropertyGroup'
import { Tooltip } from './Tooltip'
import { IconButton } from './IconButton'

afterEach(() => {
  cleanup()
  vi.useRealTimers()
})

describe('Tooltip', () => {
  it('shows only after the pointer rests for the delay, a leave cancels it, and a hidden one is not in the page', () => {
    vi.useFakeTimers()
    render(
      <Tooltip content="Hint" delay={500}>
        <span>target</span>
      </Tooltip>,
    )
    const wrapper = screen.getByText('target').parentElement!
    const shown = () => screen.queryByRole('tooltip', { hidden: true })?.textContent ?? null
    expect(shown()).toBeNull()
    fireEvent.mouseEnter(wrapper)
    act(() => vi.advanceTimersByTime(400))
    fireEvent.mouseLeave(wrapper)
    act(() => vi.advanceTimersByTime(1000))
    expect(shown()).toBeNull()

    // Re-entering starts a new full delay.
    fireEvent.mouseEnter(wrapper)
    act(() => vi.advanceTimersByTime(499))
    expect(shown()).toBeNull()
    act(() => vi.advanceTimersByTime(1))
    expect(shown()).toBe('Hint')
    fireEvent.mouseLeave(wrapper)
    expect(shown()).toBeNull()
  })
})

describe('DropdownMenu', () => {
  function renderMenu(onItem = vi.fn(), onDisabled = vi.fn()) {
    render(
      <div>
        <span>outside</span>
        <DropdownMenu trigger={<IconButton icon="+" label="Open menu" />}>
          <DropdownMenuItem onClick={onItem}>First</DropdownMenuItem>
          <DropdownMenuSeparator />
          <DropdownMenuItem onClick={onDisabled} disabled icon={<span>i</span>}>
            Locked
          </DropdownMenuItem>
        </DropdownMenu>
      </div>,
    )
    return { onItem, onDisabled }
  }

  it('stays open after an item is chosen and ignores presses inside the popup', () => {
    const { onItem } = renderMenu()
    fireEvent.click(screen.getByLabelText('Open menu'))
    fireEvent.mouseDown(screen.getByText('First'))
    fireEvent.click(screen.getByText('First'))
    fireEvent.mouseDown(screen.getByRole('separator'))
    expect(onItem).toHaveBeenCalledTimes(1)
    expect(screen.queryByRole('menu')).not.toBeNull()
  })

  it.each([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press outside', () => fireEvent.mouseDown(screen.getByText('outside'))],
    ['a click on the trigger', () => fireEvent.click(screen.getByLabelText('Open menu'))],
  ])('closes on %s', (_name, close) => {
    renderMenu()
    fireEvent.click(screen.getByLabelText('Open menu'))
    expect(screen.queryByRole('menu')).not.toBeNull()
    close()
    expect(screen.queryByRole('menu')).toBeNull()
  })

  it('dims a disabled item and ignores its clicks', () => {
    const { onDisabled } = renderMenu()
    fireEvent.click(screen.getByLabelText('Open menu'))
    const item = screen.getByText('Locked').closest('button')!
    expect(item.disabled).toBe(true)
    expect(item.className).toContain('opacity-50')
    expect(item.textContent).toContain('i')
    fireEvent.click(item)
    expect(onDisabled).not.toHaveBeenCalled()
  })
})

describe('EditableText', () => {
  function startEditing(value: string, onChange = vi.fn()) {
    const view = render(<EditableText value={value} onChange={onChange} />)
    fireEvent.doubleClick(screen.getByTitle('Double-click to edit'))
    const input = screen.getByRole('textbox') as HTMLInputElement
    return { input, onChange, view }
  }

  it.each([
    ['only spaces', '   ', null],
    ['the unchanged text', 'Logo', null],
    ['text with spaces around it', '  Title  ', 'Title'],
  ])('on Enter with %s reports %s', (_name, typed, expected) => {
    const { input, onChange } = startEditing('Logo')
    expect(document.activeElement).toBe(input)
    fireEvent.change(input, { target: { value: typed } })
    fireEvent.keyDown(input, { key: 'Enter' })
    if (expected === null) expect(onChange).not.toHaveBeenCalled()
    else expect(onChange.mock.calls).toEqual([[expected]])
    expect(screen.getByTitle('Double-click to edit').textContent).toBe('Logo')
  })

  it('commits exactly once when Enter is followed by a blur', () => {
    const { input, onChange } = startEditing('Logo')
    fireEvent.change(input, { target: { value: 'Badge' } })
    fireEvent.keyDown(input, { key: 'Enter' })
    fireEvent.blur(input)
    expect(onChange.mock.calls).toEqual([['Badge']])
  })

  it.each(['Enter', 'Escape'])('ends once when the field blurs before %s has closed it', (key) => {
    // The browser blurs the input as it is removed, in the same update as the key.
    const { input, onChange } = startEditing('Logo')
    fireEvent.change(input, { target: { value: 'Badge' } })
    act(() => {
      fireEvent.keyDown(input, { key })
      fireEvent.blur(input)
    })
    expect(onChange.mock.calls).toEqual(key === 'Enter' ? [['Badge']] : [])
    expect(screen.queryByRole('textbox')).toBeNull()
  })

  it('commits on blur and cancels on Escape', () => {
    const first = startEditing('Logo')
    fireEvent.change(first.input, { target: { value: 'Blurred' } })
    fireEvent.blur(first.input)
    expect(first.onChange.mock.calls).toEqual([['Blurred']])
    first.view.unmount()

    const second = startEditing('Logo')
    fireEvent.change(second.input, { target: { value: 'Dropped' } })
    fireEvent.keyDown(second.input, { key: 'Escape' })
    fireEvent.blur(second.input)
    expect(second.onChange).not.toHaveBeenCalled()
    expect(screen.getByTitle('Double-click to edit').textContent).toBe('Logo')
  })

  it('shows the placeholder for an empty value and follows outside changes', () => {
    const { rerender } = render(<EditableText value="" onChange={() => {}} />)
    expect(screen.getByTitle('Double-click to edit').textContent).toBe('Untitled')
    rerender(<EditableText value="Renamed" onChange={() => {}} />)
    fireEvent.doubleClick(screen.getByTitle('Double-click to edit'))
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('Renamed')
  })
})

describe('Modal', () => {
  it('renders nothing while closed and leaves the page scrollable', () => {
    render(<Modal isOpen={false} onClose={() => {}} title="Hidden" />)
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(document.body.style.overflow).toBe('')
  })

  it('closes from the overlay, Escape and its close button, never from inside the box', () => {
    const onClose = vi.fn()
    const { unmount } = render(
      <Modal isOpen onClose={onClose} title="Settings">
        <p>Body text</p>
      </Modal>,
    )
    expect(document.body.style.overflow).toBe('hidden')
    fireEvent.click(screen.getByText('Body text'))
    fireEvent.click(screen.getByRole('dialog'))
    expect(onClose).not.toHaveBeenCalled()
    fireEvent.click(screen.getByTestId('modal-overlay'))
    expect(onClose).toHaveBeenCalledTimes(1)
    fireEvent.keyDown(document, { key: 'Escape' })
    fireEvent.click(screen.getByLabelText('Close'))
    expect(onClose).toHaveBeenCalledTimes(3)
    // Without a footer there is no footer region: header and body only.
    expect(screen.getByRole('dialog').children).toHaveLength(2)
    unmount()
    expect(document.body.style.overflow).toBe('')
    fireEvent.keyDown(document, { key: 'Escape' })
    expect(onClose).toHaveBeenCalledTimes(3)
  })
})

describe('headers', () => {
  it.each([
    ['without onToggle', { collapsible: true }, null],
    ['not collapsible', { onToggle: () => {} }, null],
    ['collapsed', { collapsible: true, onToggle: () => {}, isCollapsed: true }, 'Expand'],
    ['expanded', { collapsible: true, onToggle: () => {} }, 'Close'],
  ])('PanelHeader %s', (_name, props, label) => {
    render(<PanelHeader title="Layers" {...props} />)
    const buttons = screen.queryAllByRole('button')
    if (label === null) expect(buttons).toHaveLength(0)
    else expect(buttons.map((button) => button.getAttribute('aria-label'))).toEqual([label])
  })

  it('PropertyGroup has no header row without title and lock, and toggles the lock', () => {
    const { container, rerender } = render(
      <PropertyGroup>
        <span>a</span>
      </PropertyGroup>,
    )
    expect(container.firstElementChild!.children).toHaveLength(1)
    const onToggleLock = vi.fn()
    rerender(
      <PropertyGroup title="Size" showLock isLocked onToggleLock={onToggleLock}>
        <span>a</span>
      </PropertyGroup>,
    )
    fireEvent.click(screen.getByTitle('Unlock aspect ratio'))
    expect(onToggleLock).toHaveBeenCalledTimes(1)
  })
})
