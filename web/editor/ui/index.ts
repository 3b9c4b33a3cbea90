export { IconButton, type IconButtonProps, type IconButtonSize, type IconButtonVariant } from './IconButton'
export { Tooltip, type TooltipProps, type TooltipPosition } from './Tooltip'
export { Panel, PanelHeader, PanelBody, PanelReopenButton, SidePanel, type PanelProps, type PanelHeaderProps, type PanelBodyProps } from './Panel'
export {
  DropdownMenu,
  DropdownMenuItem,
  DropdownMenuSeparator,
  type DropdownMenuProps,
  type DropdownMenuItemProps,
} from './DropdownMenu'
export { PropertyGroup, UnlinkIcon, type PropertyGroupProps } from './PropertyGroup'
export { EditableText, type EditableTextProps } from './EditableText'
export { useInPlaceEdit, type InPlaceEdit } from './useInPlaceEdit'
export { Modal, type ModalProps, type ModalSize } from './Modal'
export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from './Button'
export { useCloseOnOutsidePress } from './useCloseOnOutsidePress'
export { useStableCallbacks, type CallbacksOf } from './useStableCallbacks'
export { formatShortcut, isMacPlatform, type Shortcut } from './shortcutLabel'
export { useEscapeLayer } from './useEscapeLayer'
