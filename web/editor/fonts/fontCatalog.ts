// The typeface families offered for text elements, with their categories and
// weights. A family is applied by its name alone: nothing here loads a font file,
// so a family shows in its own design only where the machine has it installed.

export type FontCategory = 'sans-serif' | 'serif' | 'display' | 'handwriting' | 'monospace'

export type FontSource = 'google' | 'system' | 'local'

export interface FontInfo {
  family: string
  category: FontCategory
  /** Ascending, never empty, always holding 400. */
  weights: number[]
  source: FontSource
}

export const FONT_WEIGHT_NAMES: Readonly<Record<number, string>> = {
  100: 'Thin',
  200: 'ExtraLight',
  300: 'Light',
  400: 'Regular',
  500: 'Medium',
  600: 'SemiBold',
  700: 'Bold',
  800: 'ExtraBold',
  900: 'Black',
}

export const FONT_CATEGORIES: readonly { id: FontCategory; label: string }[] = [
  { id: 'sans-serif', label: 'Sans Serif' },
  { id: 'serif', label: 'Serif' },
  { id: 'display', label: 'Display' },
  { id: 'handwriting', label: 'Handwriting' },
  { id: 'monospace', label: 'Monospace' },
]

/** Every hundred from `first` to `last`. */
function span(first: number, last: number): number[] {
  const weights: number[] = []
  for (let weight = first; weight <= last; weight += 100) weights.push(weight)
  return weights
}

const WEIGHT_GROUPS: [number[], string[]][] = [
  [
    [400],
    ['DM Serif Display', 'Bebas Neue', 'Anton', 'Abril Fatface', 'Righteous', 'Alfa Slab One', 'Permanent Marker', 'Lobster',
      'Lilita One', 'Bungee', 'Russo One', 'Bangers', 'Concert One', 'Titan One', 'Fugaz One', 'Black Ops One', 'Press Start 2P',
      'Monoton', 'Pacifico', 'Sacramento', 'Satisfy', 'Yellowtail', 'Playball', 'Indie Flower', 'Great Vibes', 'Shadows Into Light',
      'Patrick Hand', 'Architects Daughter', 'Handlee', 'Covered By Your Grace', 'Rock Salt', 'Reenie Beanie', 'Neucha',
      'Marck Script', 'PT Mono', 'Impact'],
  ],
  [
    span(100, 900),
    ['Inter', 'Montserrat', 'Poppins', 'Raleway', 'Work Sans', 'Barlow', 'Outfit', 'Lexend', 'Albert Sans', 'Geist', 'Fira Sans',
      'Overpass', 'Public Sans', 'Archivo', 'Be Vietnam Pro', 'Urbanist', 'Noto Serif', 'Bitter', 'Fraunces'],
  ],
  [
    [400, 700],
    ['PT Serif', 'Libre Baskerville', 'Libre Caslon Text', 'Cardo', 'Old Standard TT', 'Amatic SC', 'Space Mono', 'Ubuntu Mono',
      'Anonymous Pro', 'Cousine', 'Arial', 'Georgia', 'Times New Roman', 'Courier New', 'Verdana', 'Trebuchet MS', 'Comic Sans MS'],
  ],
  [span(200, 900), ['Nunito', 'Nunito Sans', 'Mulish', 'Source Sans 3', 'Source Serif 4', 'Crimson Pro', 'Source Code Pro', 'Inconsolata']],
  [span(300, 700), ['Quicksand', 'Space Grotesk', 'Cormorant Garamond', 'Comfortaa', 'Fredoka', 'Fira Code', 'Overpass Mono']],
  [span(200, 800), ['Manrope', 'Karla', 'Plus Jakarta Sans', 'Spectral']],
  [span(400, 700), ['Cabin', 'Lora', 'Dancing Script', 'Caveat']],
  [span(100, 700), ['Josefin Sans', 'Roboto Mono', 'IBM Plex Mono']],
  [span(300, 900), ['Rubik', 'Figtree', 'Red Hat Display']],
  [span(400, 900), ['Playfair Display', 'Vollkorn', 'Orbitron']],
  [span(100, 800), ['Sora', 'JetBrains Mono']],
  [[300, 400, 700], ['Kalam', 'Helvetica']],
  [[100, 300, 400, 500, 700, 900], ['Roboto']],
  [[100, 300, 400, 700, 900], ['Lato']],
  [span(200, 700), ['Oswald']],
  [span(300, 800), ['Open Sans']],
  [[300, 400, 500, 700], ['Ubuntu']],
  [[300, 400, 500, 700, 900], ['Satoshi']],
  [[300, 400, 700, 900], ['Merriweather']],
  [span(400, 800), ['EB Garamond']],
  [[400, 500, 700], ['DM Sans']],
  [[400, 700, 900], ['Passion One']],
]

const WEIGHTS_BY_FAMILY = new Map<string, number[]>(
  WEIGHT_GROUPS.flatMap(([weights, families]) => families.map((family) => [family, weights] as [string, number[]])),
)

// Catalogue order: the online library's families category by category, then the
// nine that come with common operating systems.
const ONLINE_FAMILIES: [FontCategory, string[]][] = [
  [
    'sans-serif',
    ['Inter', 'Roboto', 'Open Sans', 'Lato', 'Montserrat', 'Poppins', 'Nunito', 'Raleway', 'Work Sans', 'Nunito Sans', 'Rubik',
      'Ubuntu', 'Manrope', 'DM Sans', 'Mulish', 'Quicksand', 'Barlow', 'Karla', 'Outfit', 'Plus Jakarta Sans', 'Space Grotesk',
      'Figtree', 'Sora', 'Lexend', 'Albert Sans', 'Satoshi', 'Geist', 'Source Sans 3', 'Josefin Sans', 'Cabin', 'Fira Sans',
      'Overpass', 'Public Sans', 'Red Hat Display', 'Archivo', 'Be Vietnam Pro', 'Urbanist'],
  ],
  [
    'serif',
    ['Playfair Display', 'Merriweather', 'Lora', 'PT Serif', 'Noto Serif', 'Source Serif 4', 'Libre Baskerville',
      'Cormorant Garamond', 'Crimson Pro', 'EB Garamond', 'Bitter', 'Libre Caslon Text', 'DM Serif Display', 'Fraunces',
      'Spectral', 'Vollkorn', 'Cardo', 'Old Standard TT'],
  ],
  [
    'display',
    ['Bebas Neue', 'Anton', 'Oswald', 'Abril Fatface', 'Righteous', 'Alfa Slab One', 'Permanent Marker', 'Lobster', 'Comfortaa',
      'Fredoka', 'Lilita One', 'Bungee', 'Russo One', 'Passion One', 'Bangers', 'Concert One', 'Titan One', 'Fugaz One',
      'Black Ops One', 'Press Start 2P', 'Orbitron', 'Monoton', 'Pacifico', 'Sacramento', 'Satisfy', 'Yellowtail', 'Playball'],
  ],
  [
    'handwriting',
    ['Dancing Script', 'Caveat', 'Indie Flower', 'Great Vibes', 'Kalam', 'Shadows Into Light', 'Patrick Hand',
      'Architects Daughter', 'Amatic SC', 'Handlee', 'Covered By Your Grace', 'Rock Salt', 'Reenie Beanie', 'Neucha', 'Marck Script'],
  ],
  [
    'monospace',
    ['Fira Code', 'JetBrains Mono', 'Source Code Pro', 'Roboto Mono', 'IBM Plex Mono', 'Space Mono', 'Inconsolata', 'Ubuntu Mono',
      'Anonymous Pro', 'Cousine', 'PT Mono', 'Overpass Mono'],
  ],
]

const LOCAL_FAMILIES = new Set(['Satoshi', 'Geist'])

const SYSTEM_FAMILIES: [string, FontCategory][] = [
  ['Arial', 'sans-serif'],
  ['Helvetica', 'sans-serif'],
  ['Georgia', 'serif'],
  ['Times New Roman', 'serif'],
  ['Courier New', 'monospace'],
  ['Verdana', 'sans-serif'],
  ['Trebuchet MS', 'sans-serif'],
  ['Impact', 'display'],
  ['Comic Sans MS', 'handwriting'],
]

function entry(family: string, category: FontCategory, source: FontSource): FontInfo {
  const weights = WEIGHTS_BY_FAMILY.get(family)
  if (!weights) throw new Error(`Font weights missing for ${family}`)
  return { family, category, weights, source }
}

export const FONT_CATALOG: readonly FontInfo[] = [
  ...ONLINE_FAMILIES.flatMap(([category, families]) =>
    families.map((family) => entry(family, category, LOCAL_FAMILIES.has(family) ? 'local' : 'google')),
  ),
  ...SYSTEM_FAMILIES.map(([family, category]) => entry(family, category, 'system')),
]

const FONTS_BY_FAMILY = new Map(FONT_CATALOG.map((font) => [font.family, font]))

const FALLBACK_WEIGHTS: readonly number[] = [400, 700]

/** The entry whose family equals the name exactly (case counts). */
export function findFont(family: string): FontInfo | undefined {
  return FONTS_BY_FAMILY.get(family)
}

/** The family's weights; Regular and Bold for a family outside the catalogue. */
export function getFontWeights(family: string): readonly number[] {
  return findFont(family)?.weights ?? FALLBACK_WEIGHTS
}

export function fontWeightName(weight: number): string {
  return FONT_WEIGHT_NAMES[weight] ?? 'Regular'
}

/** The weight itself when the family has it, else the closest one, the lighter on a tie. */
export function nearestFontWeight(family: string, weight: number): number {
  const weights = getFontWeights(family)
  if (weights.includes(weight)) return weight
  let best = weights[0]
  for (const candidate of weights) {
    if (Math.abs(candidate - weight) < Math.abs(best - weight)) best = candidate
  }
  return best
}

/** The family list of the picker: filtered by a search text, grouped by category. */
export function groupFonts(search: string): { id: FontCategory; label: string; fonts: FontInfo[] }[] {
  const needle = search.trim() === '' ? null : search.toLowerCase()
  const matches = needle === null ? FONT_CATALOG : FONT_CATALOG.filter((font) => font.family.toLowerCase().includes(needle))
  return FONT_CATEGORIES.map((category) => ({
    ...category,
    fonts: matches.filter((font) => font.category === category.id),
  })).filter((group) => group.fonts.length > 0)
}

/** A family name as a CSS font-family value; quoted so names such as "Source Sans 3" stay valid. */
export function fontFamilyValue(family: string): string {
  return `"${family.replace(/"/g, '')}"`
}
