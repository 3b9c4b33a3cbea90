import { ChevronDownIcon } from '@heroicons/react/24/outline'

export interface SelectOption {
  value: string
  label: string
}

export interface SelectFieldProps {
  label: string
  value: string
  options: readonly SelectOption[]
  onChange: (value: string) => void
  className?: string
}

export function SelectField({ label, value, options, onChange, className = '' }: SelectFieldProps) {
  return (
    <label className={`flex items-center justify-between gap-2 ${className}`}>
      <span className="whitespace-nowrap text-[11px] text-panel-muted">{label}</span>
      <span className="relative min-w-0 max-w-[140px] flex-1">
        <select
          aria-label={label}
          value={value}
          onChange={(event) => onChange(event.target.value)}
          className="w-full cursor-pointer appearance-none rounded-md border border-panel-border bg-surface-2 py-1 pl-2 pr-6 text-xs text-text-primary outline-none hover:border-panel-muted"
        >
          {options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <ChevronDownIcon className="pointer-events-none absolute right-1.5 top-1/2 h-3 w-3 -translate-y-1/2 text-panel-muted" />
      </span>
    </label>
  )
}
