// Start-up of the real binary under Xvfb: from starting the process to the full
// editor shown and ready for input (the shell mounted, listening for the host's
// events, and that frame painted, which the page says on its console), over
// five cold starts, each with a fresh profile. Run under the isolated runner
// like the real-app tests:
//   bash scripts/isolated.sh xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
//     npx vitest run --config vitest.bench.config.ts bench/startup.bench.ts
import { spawn } from 'node:child_process'
import { it } from 'vitest'
import { VIRTUAL_DISPLAY_ENV, binary, binaryExists, newProfile, removeProfiles } from '../tests/app/harness'

const RUNS = 5
const READY_LINE = '[EditorShell] ready:'

/** Milliseconds from spawning the app to its ready line; the app is ended afterwards. */
async function coldStart(): Promise<number> {
  const profile = await newProfile()
  const started = performance.now()
  // Line-buffered, so the page's console line (written by the web process) arrives at
  // once; the debug switch lets the page's console reach the app's output.
  // The renderer is the one scripts/run.sh picks on a virtual display.
  const env = { ...profile.env, ...VIRTUAL_DISPLAY_ENV, VORLANE_DEBUG: '1' }
  const child = spawn('stdbuf', ['-oL', '-eL', binary], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  try {
    return await new Promise<number>((done, fail) => {
      let seen = ''
      const watch = (chunk: Buffer) => {
        seen += chunk.toString()
        if (seen.includes(READY_LINE)) done(performance.now() - started)
        else seen = seen.slice(-READY_LINE.length)
      }
      child.stdout.on('data', watch)
      child.stderr.on('data', watch)
      child.on('exit', (code) => fail(new Error(`the app ended with ${code} before the editor was ready`)))
      setTimeout(() => fail(new Error('the editor was not ready within 60 s')), 60_000)
    })
  } finally {
    child.kill('SIGTERM')
    await new Promise((done) => (child.exitCode !== null ? done(null) : child.once('exit', done)))
  }
}

it('starts the editor', async () => {
  if (!binaryExists()) throw new Error(`no binary at ${binary}; build it first`)
  const figures: number[] = []
  for (let run = 0; run < RUNS; run++) figures.push(await coldStart())
  await removeProfiles()
  const sorted = [...figures].sort((a, b) => a - b)
  console.log(`start to full editor, ${RUNS} cold starts (ms): ${figures.map((f) => f.toFixed(0)).join(', ')}`)
  console.log(`median ${sorted[Math.floor(RUNS / 2)].toFixed(0)} ms, worst ${sorted[RUNS - 1].toFixed(0)} ms`)
})
