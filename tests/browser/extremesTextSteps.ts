// The steps of the extremes run for the longest texts: each added to the stage
// as an agent adds it, then exported one frame and ten frames at a time.
import type { Page } from 'playwright-core'
import type { ExtremeText } from '../../web/testing/extremesText'

const LABELS: Record<ExtremeText, string> = { blanks: '"a" + 99,998 blanks + ")"', words: 'one line of 4,000 words' }

/** Adds each text to the stage and exports it, writing each step's time into `times`. */
export async function runTextExtremes(page: Page, times: Record<string, number>) {
  const shown: Record<string, number> = {}
  const exportBytes: Record<string, number> = {}
  // An added element is selected, which shows its layer's timeline and its
  // inspector. Each text is added while a text is selected (the longest), so that
  // each row is what adding its text costs; the change from the global view to
  // a text's layer is a row of its own.
  times["timeline and inspector: from the global view to the longest text's layer (select)"] = await page.evaluate(() => window.__extremes.select('el-text'))
  for (const kind of Object.keys(LABELS) as ExtremeText[]) {
    // The step before has finished drawing and cleaning up, as when an agent's edit arrives.
    await page.evaluate(() => window.__extremesText.settled())
    times[`stage: add ${LABELS[kind]} (100,000 wide)`] = await page.evaluate((k) => window.__extremesText.add(k), kind)
    // What the stage drew of it: pieces of page text inside the text's box.
    shown[kind] = await page.locator(`[data-element-id="el-text-${kind}"] .element-text-line`).count()
  }
  // Back to the global view the run was in.
  await page.evaluate(() => window.__extremes.click('[data-testid=timeline] button', 'Global'))
  for (const kind of Object.keys(LABELS) as ExtremeText[]) {
    await page.evaluate(() => window.__extremesText.settled())
    const one = await page.evaluate((k) => window.__extremesText.exportFrames(k, 1), kind)
    times[`export: one frame of ${LABELS[kind]}`] = one.ms
    const ten = await page.evaluate((k) => window.__extremesText.exportFrames(k, 10), kind)
    times[`export: 10 frames of ${LABELS[kind]}`] = ten.ms
    exportBytes[kind] = ten.bytes
  }
  return { shown, exportBytes }
}
