// Lays out texts of 100,000 characters in Chromium with the page's measuring, as
// the stage, the export and opening a project do, and prints the time: Latin
// words in one paragraph (one long line of the document, wrapped), the same in
// lines of 80 characters, Hebrew, Arabic and CJK. Run with `npm run bench:text`.
import { it } from 'vitest'
import { usePageFixture } from '../tests/browser/harness'

const CHARACTERS = 100_000
const fixture = usePageFixture('testing/export.html')

/** Words drawn from a small stock in a fixed pseudo-random order, joined by `gap`, cut to the length. */
function words(stock: string[], gap: string, lineLength = 0): string {
  let seed = 7
  let text = ''
  let line = 0
  while (text.length < CHARACTERS) {
    seed = (seed * 1103515245 + 12345) % 2147483648
    const word = stock[seed % stock.length] + String(seed % 1000)
    line += word.length + 1
    const wraps = lineLength > 0 && line > lineLength
    if (wraps) line = 0
    text += word + (wraps ? '\n' : gap)
  }
  return text.slice(0, CHARACTERS)
}

const LATIN = ['motion', 'graphics', 'launch', 'stage', 'export', 'scene', 'element', 'keyframe', 'video']
const HEBREW = ['שלום', 'עולם', 'סרטון', 'במה', 'סצנה', 'אנימציה']
const ARABIC = ['مرحبا', 'بالعالم', 'فيديو', 'مسرح', 'مشهد', 'حركة']
const CJK = '動画は一つのステージで作り書き出しても同じように見えます'

const TEXTS: [string, string][] = [
  ['Latin words, one paragraph', words(LATIN, ' ')],
  ['Latin words, lines of 80 characters', words(LATIN, ' ', 80)],
  ['Hebrew words, one paragraph', words(HEBREW, ' ')],
  ['Arabic words, one paragraph', words(ARABIC, ' ')],
  ['CJK, one paragraph', CJK.repeat(Math.ceil(CHARACTERS / CJK.length)).slice(0, CHARACTERS)],
]

it(`lays out ${CHARACTERS.toLocaleString('en')} characters`, async () => {
  const page = await fixture.browser.newPage({ viewport: { width: 1280, height: 720 } })
  await page.goto(`${fixture.url}/testing/export.html`)
  await page.getByTestId('ready').waitFor()
  const lines: string[] = []
  let size = 40
  for (const [label, text] of TEXTS) {
    const times: number[] = []
    let count = 0
    for (let run = 0; run < 3; run++) {
      size += 0.01
      const result = await page.evaluate(([t, s]) => window.__export.layoutTime(t as string, 600, s as number), [text, size] as const)
      times.push(result.ms)
      count = result.lines
    }
    times.sort((a, b) => a - b)
    lines.push(`  ${label.padEnd(40)} ${times[1].toFixed(1).padStart(8)} ms (median of 3, nothing cached), ${count} lines`)
  }
  await page.close()
  console.log([`text layout of ${CHARACTERS.toLocaleString('en')} characters in a 600 unit wide box, Chromium:`, ...lines].join('\n'))
})
