type Stroke = [number, number, number, number]

const STROKES: Record<string, Stroke[]> = {
  left: [[2, 3, 2, 11], [2, 5, 10, 5], [2, 9, 7, 9]],
  center: [[7, 3, 7, 11], [3, 5, 11, 5], [4, 9, 10, 9]],
  right: [[12, 3, 12, 11], [4, 5, 12, 5], [7, 9, 12, 9]],
  top: [[3, 2, 11, 2], [5, 2, 5, 10], [9, 2, 9, 7]],
  middle: [[3, 7, 11, 7], [5, 3, 5, 11], [9, 4, 9, 10]],
  bottom: [[3, 12, 11, 12], [5, 4, 5, 12], [9, 7, 9, 12]],
}

function Glyph({ align }: { align: string }) {
  return (
    <svg width={12} height={12} viewBox="0 0 14 14" fill="none" stroke="currentColor" strokeWidth={1.5} strokeLinecap="round" aria-hidden="true">
      {(STROKES[align] ?? []).map(([x1, y1, x2, y2], index) => (
        <line key={index} x1={x1} y1={y1} x2={x2} y2={y2} />
      ))}
    </svg>
  )
}

export function HorizontalAlignGlyph({ align }: { align: 'left' | 'center' | 'right' }) {
  return <Glyph align={align} />
}

export function VerticalAlignGlyph({ align }: { align: 'top' | 'middle' | 'bottom' }) {
  return <Glyph align={align} />
}
