// Loads the document at the validator's maxima into every view of the editor
// in Chromium and prints each step's time (target: under 100 ms each). Run with
// `npm run bench:extremes`.
import { it } from 'vitest'
import { cpus, loadavg } from 'node:os'
import { usePageFixture } from '../tests/browser/harness'
import { runExtremes } from '../tests/browser/extremesSteps'

const fixture = usePageFixture('testing/extremes.html')

it('draws the document at the validator maxima in every view', async () => {
  // EXTREMES_OMIT=markers,tracks leaves parts out, to see what each costs.
  const run = await runExtremes(fixture.browser, fixture.url, process.env.EXTREMES_OMIT ?? '')
  await run.page.close()
  const width = Math.max(...Object.keys(run.times).map((name) => name.length))
  console.log(
    [
      `the document at the validator maxima (groups nested ${run.depth} deep${process.env.EXTREMES_OMIT ? `; without ${process.env.EXTREMES_OMIT}` : ''}), Chromium (software rendering)`,
      `  (machine load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores; target: each under 100 ms)`,
      ...Object.entries(run.times).map(([name, ms]) => `  ${name.padEnd(width)}  ${ms.toFixed(1)} ms${ms > 100 ? '  (over 100 ms)' : ''}`),
      ...(run.errors.length > 0 ? [`  errors: ${run.errors.join('; ')}`] : []),
    ].join('\n'),
  )
}, 600_000)
