import { useEffect, useRef, useState, type PointerEvent } from 'react'
import { wheelHexToHsl, wheelHslToHex } from './colorConversions'

export const COLOR_WHEEL_SIZE = 180
export const COLOR_WHEEL_RADIUS = COLOR_WHEEL_SIZE / 2
export const COLOR_WHEEL_INNER_RADIUS = COLOR_WHEEL_RADIUS - 24
const DISC_RADIUS = COLOR_WHEEL_INNER_RADIUS - 4
const MARKER_ORBIT = (COLOR_WHEEL_RADIUS + COLOR_WHEEL_INNER_RADIUS) / 2
const CENTRE = COLOR_WHEEL_RADIUS

export interface ColorWheelProps {
  value: string
  onChange: (color: string) => void
}

function paintWheel(canvas: HTMLCanvasElement, hue: number) {
  const context = canvas.getContext('2d')
  if (!context) return
  context.clearRect(0, 0, COLOR_WHEEL_SIZE, COLOR_WHEEL_SIZE)
  // Hue 0 at 12 o'clock, growing clockwise; each 2° wedge overlaps the one before.
  for (let x = 0; x < 360; x++) {
    context.beginPath()
    context.moveTo(CENTRE, CENTRE)
    context.arc(CENTRE, CENTRE, COLOR_WHEEL_RADIUS, ((x - 91) * Math.PI) / 180, ((x - 89) * Math.PI) / 180)
    context.closePath()
    context.fillStyle = wheelHslToHex(x, 100, 50)
    context.fill()
  }
  context.beginPath()
  context.arc(CENTRE, CENTRE, COLOR_WHEEL_INNER_RADIUS, 0, Math.PI * 2)
  context.fillStyle = '#171717'
  context.fill()
  const gradient = context.createLinearGradient(24, 24, 156, 156)
  gradient.addColorStop(0, '#ffffff')
  gradient.addColorStop(0.5, wheelHslToHex(hue, 100, 50))
  gradient.addColorStop(1, '#000000')
  context.beginPath()
  context.arc(CENTRE, CENTRE, DISC_RADIUS, 0, Math.PI * 2)
  context.fillStyle = gradient
  context.fill()
}

/** A hue ring around a saturation and lightness disc. */
export function ColorWheel({ value, onChange }: ColorWheelProps) {
  const canvas = useRef<HTMLCanvasElement>(null)
  const [dragging, setDragging] = useState(false)
  const { h, s, l } = wheelHexToHsl(value)

  useEffect(() => {
    if (canvas.current) paintWheel(canvas.current, h)
  }, [h])

  const pick = (event: PointerEvent<HTMLCanvasElement>) => {
    const element = canvas.current
    if (!element) return
    const box = element.getBoundingClientRect()
    const dx = event.clientX - box.left - CENTRE
    const dy = event.clientY - box.top - CENTRE
    const distance = Math.sqrt(dx * dx + dy * dy)
    if (distance >= COLOR_WHEEL_INNER_RADIUS && distance <= COLOR_WHEEL_RADIUS) {
      let hue = (Math.atan2(dy, dx) * 180) / Math.PI + 90
      if (hue < 0) hue += 360
      onChange(wheelHslToHex(hue, s, l))
    } else if (distance < DISC_RADIUS) {
      const clamp = (n: number) => Math.min(100, Math.max(0, n))
      const saturation = clamp(((dx + 66) / 132) * 100)
      const lightness = clamp((1 - (dy + 66) / 132) * 100)
      onChange(wheelHslToHex(h, saturation, lightness))
    }
  }

  const angle = ((h - 90) * Math.PI) / 180
  return (
    <div className="flex flex-col items-center gap-3">
      <div className="relative" style={{ width: COLOR_WHEEL_SIZE, height: COLOR_WHEEL_SIZE }}>
        <canvas
          ref={canvas}
          data-testid="color-wheel"
          width={COLOR_WHEEL_SIZE}
          height={COLOR_WHEEL_SIZE}
          className="cursor-crosshair"
          onPointerDown={(event) => {
            setDragging(true)
            event.currentTarget.setPointerCapture?.(event.pointerId)
            pick(event)
          }}
          onPointerMove={(event) => {
            if (dragging) pick(event)
          }}
          onPointerUp={(event) => {
            setDragging(false)
            if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId)
          }}
        />
        <span
          className="pointer-events-none absolute h-4 w-4 rounded-full border-2 border-white shadow-md"
          style={{
            left: CENTRE + MARKER_ORBIT * Math.cos(angle) - 8,
            top: CENTRE + MARKER_ORBIT * Math.sin(angle) - 8,
            backgroundColor: wheelHslToHex(h, 100, 50),
          }}
        />
      </div>
      <div className="h-8 w-full rounded-lg border border-panel-border" style={{ backgroundColor: value }} />
    </div>
  )
}
