import { ChevronDownIcon } from '@heroicons/react/24/outline'
import { fontWeightName, getFontWeights, nearestFontWeight } from './fontCatalog'

export interface FontWeightSelectProps {
  fontFamily: string
  value: number
  onChange: (weight: number) => void
  className?: string
}

/**
 * The family's weights. A weight the family lacks is shown as its nearest weight
 * but never written back from here: a correction made on display would change the
 * document by merely selecting an element and would fight undo. The inspector
 * picks the nearest weight itself, in the same update that changes the family.
 */
export function FontWeightSelect({ fontFamily, value, onChange, className = '' }: FontWeightSelectProps) {
  const weights = getFontWeights(fontFamily)
  return (
    <div className={`relative w-full ${className}`}>
      <select
        aria-label="Font weight"
        value={nearestFontWeight(fontFamily, value)}
        onChange={(event) => onChange(Number(event.target.value))}
        className="w-full cursor-pointer appearance-none rounded-md border border-panel-border bg-surface-2 py-1 pl-2 pr-6 text-xs text-text-primary outline-none hover:border-panel-muted"
      >
        {weights.map((weight) => (
          <option key={weight} value={weight}>
            {fontWeightName(weight)}
          </option>
        ))}
      </select>
      <ChevronDownIcon className="pointer-events-none absolute right-1.5 top-1/2 h-3 w-3 -translate-y-1/2 text-panel-muted" />
    </div>
  )
}
