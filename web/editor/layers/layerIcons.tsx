import type { ComponentType, SVGProps } from 'react'
import {
  ArrowLongRightIcon,
  CircleStackIcon,
  DocumentTextIcon,
  MinusIcon,
  PhotoIcon,
  RectangleGroupIcon,
  Square2StackIcon,
  StopIcon,
} from '@heroicons/react/24/outline'

type Icon = ComponentType<SVGProps<SVGSVGElement>>

export const LAYER_TYPE_ICONS: Readonly<Record<string, Icon>> = {
  text: DocumentTextIcon,
  shape: Square2StackIcon,
  image: PhotoIcon,
  group: RectangleGroupIcon,
  frame: RectangleGroupIcon,
  line: MinusIcon,
  arrow: ArrowLongRightIcon,
  ellipse: StopIcon,
  polygon: StopIcon,
  path: StopIcon,
}

export function layerTypeIcon(type: string): Icon {
  return LAYER_TYPE_ICONS[type] ?? CircleStackIcon
}
