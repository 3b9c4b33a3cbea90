// Adds up the test counts of every layer (CTest's JUnit file, Vitest's JSON reports)
// into one closing line.
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'

const folder = process.argv[2]
let passed = 0
let failed = 0
let skipped = 0
for (const name of readdirSync(folder)) {
  const text = readFileSync(join(folder, name), 'utf8')
  if (name.endsWith('.json')) {
    const report = JSON.parse(text)
    passed += report.numPassedTests ?? 0
    failed += report.numFailedTests ?? 0
    skipped += (report.numPendingTests ?? 0) + (report.numTodoTests ?? 0)
  } else if (name.endsWith('.xml')) {
    const suite = /<testsuite\b[^>]*>/.exec(text)?.[0] ?? ''
    const count = (key) => Number(new RegExp(`${key}="(\\d+)"`).exec(suite)?.[1] ?? 0)
    const skippedHere = count('skipped') + count('disabled')
    failed += count('failures') + count('errors')
    skipped += skippedHere
    passed += count('tests') - count('failures') - count('errors') - skippedHere
  }
}
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`)
