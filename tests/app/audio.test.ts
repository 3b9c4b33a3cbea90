// Preview audio in the real app: the engine decodes a short WAV through the web
// view's GStreamer-backed Web Audio and plays it to its end, also on a machine
// without a sound card (Xvfb here), where it must play silently without errors.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import ts from 'typescript'
import { describe, expect, it } from 'vitest'
import { newProfile, repoRoot, toneWav, useAppFixture } from './harness'

const apps = useAppFixture()

/**
 * The engine's own module as script text that leaves its exports in `engine`;
 * sent as part of the script itself, since the page's policy forbids eval.
 */
function engineScript(): string {
  const source = readFileSync(join(repoRoot, 'web/editor/audio/audioEngine.ts'), 'utf8')
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2020 },
  })
  return `const exports = {}; const module = { exports };\n${outputText}\nconst engine = exports;\n`
}

describe('preview audio in the app', () => {
  it('decodes a WAV and plays it to its end', async () => {
    const session = await apps.launch(await newProfile())
    const dataUrl = `data:audio/wav;base64,${toneWav(0.3, 12000).toString('base64')}`
    const result = await session.execute<Record<string, unknown>>(
      `${engineScript()}
       const [dataUrl] = arguments;
       const errors = [];
       window.addEventListener('error', (event) => errors.push(String(event.message)));
       window.addEventListener('unhandledrejection', (event) => errors.push(String(event.reason)));
       return (async () => {
         const state = engine.createAudioPlaybackState();
         const buffer = await engine.loadAudioBuffer(state, dataUrl, 'asset_tone');
         await engine.resumeAudioContext(state);
         const context = state.audioContext;
         const before = context.currentTime;
         engine.playAudioTrack(state, 'track_tone', 'asset_tone', {
           startTimeMs: 0, trimStartMs: 0, trimEndMs: 0, volume: 0.5, muted: false,
           fadeInMs: 50, fadeOutMs: 50, currentGlobalTimeMs: 0,
         });
         const started = state.activeSources.has('track_tone');
         const ended = await new Promise((done) => {
           const deadline = performance.now() + 5000;
           (function poll() {
             if (!state.activeSources.has('track_tone')) done(true);
             else if (performance.now() > deadline) done(false);
             else setTimeout(poll, 20);
           })();
         });
         const result = {
           durationMs: Math.round(buffer.duration * 1000),
           peaks: engine.computeWaveformPeaks(state, 'asset_tone', 10),
           state: context.state,
           advancedMs: Math.round((context.currentTime - before) * 1000),
           started,
           ended,
           errors,
         };
         engine.disposeAudioPlayback(state);
         return result;
       })();`,
      dataUrl,
    )
    expect(result.durationMs).toBe(300)
    expect((result.peaks as number[]).every((peak) => peak > 0.5)).toBe(true)
    expect(result.state).toBe('running')
    expect(result.started).toBe(true)
    expect(result.ended).toBe(true)
    expect(result.advancedMs as number).toBeGreaterThanOrEqual(250)
    expect(result.errors).toEqual([])
  })
})
