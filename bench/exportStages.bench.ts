// Where one export frame's time goes in the real app (WebKitGTK under Xvfb), stage
// by stage, for a 1920 x 1080 frame like the launch-demo's: drawing it on the
// page, taking the picture off the canvas, PNG encoding (on the page, in one
// worker, and the throughput of four), reading the PNG's bytes, "write_frame"
// with them (the request and the disk), raw RGBA (reading the pixels, sending
// 8 MB), the raw YUV 4:2:0 frames (pixels read and converted in a worker, and
// the throughput of four such workers feeding "write_frame" while the page
// draws), and the same frames packed in the worker by each compressor tried
// (fflate's zlib at levels 1 and 6, the web view's own CompressionStream
// deflate, the lz4js package's LZ4, and LZ4 with its content checksum as the
// export packs):
// what packing costs a worker, the packed size, and four workers feeding
// "write_frame" with the packed bytes. The export packs with its own LZ4, which
// packed several times faster than deflate at any level, and than lz4js, in the web view.
// FFmpeg's own share is what bench:export prints as "FFmpeg alone". Run under
// the isolated Xvfb runner:
//   bash scripts/isolated.sh xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
//     npx vitest run --config vitest.bench.config.ts bench/exportStages.bench.ts
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll, it } from 'vitest'
import { AppSession, newProfile, removeProfiles, repoRoot, waitUntil } from '../tests/app/harness'
import { lz4Frame, lz4FrameBound, rgbaToYuv420, xxh32 } from '../web/export/pixelEncoder'

const packageFile = (path: string) => readFileSync(join(repoRoot, 'node_modules', path), 'utf8')
// The lz4js package as worker text: three CommonJS files, each given its `require`.
const LZ4JS_SOURCE = `const { lz4, xxh32 } = (() => {
  const files = { ${['util', 'xxh32', 'lz4'].map((name) => `'./${name}.js': (module, exports, require) => {\n${packageFile(`lz4js/${name}.js`)}\n}`).join(', ')} }
  const loaded = {}
  const require = (name) => { if (!loaded[name]) { const module = { exports: {} }; loaded[name] = module; files[name](module, module.exports, require) } return loaded[name].exports }
  return { lz4: require('./lz4.js'), xxh32: require('./xxh32.js') }
})()`
// Each packer: worker source that defines \`pack(bytes)\` (a promise or the packed bytes).
const PACKERS: Record<string, string> = {
  'fflate zlib level 1': `${packageFile('fflate/umd/index.js')}\nconst pack = (d) => fflate.zlibSync(d, { level: 1 });`,
  'fflate zlib level 6': `${packageFile('fflate/umd/index.js')}\nconst pack = (d) => fflate.zlibSync(d, { level: 6 });`,
  'CompressionStream deflate': "const pack = async (d) => new Uint8Array(await new Response(new Blob([d]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer());",
  'LZ4 by the lz4js package, its content checksum by lz4js': `${LZ4JS_SOURCE}\nlet room = null;\nconst pack = (d) => { room = room || new Uint8Array(lz4.compressBound(d.length) + 4); const end = lz4.compressFrame(d, room); xxh32.hash(0, d, 0, d.length); return room.slice(0, end + 4) };`,
  'LZ4 with its content checksum, as the export packs': `const xxh32 = ${xxh32.toString()};\nconst lz4Frame = ${lz4Frame.toString()};\nconst lz4FrameBound = ${lz4FrameBound.toString()};\nconst table = new Int32Array(1 << 16);\nlet room = null;\nconst pack = (d) => { room = room || new Uint8Array(lz4FrameBound(d.length)); return room.slice(0, lz4Frame(d, room, table, xxh32)) };`,
}

afterAll(removeProfiles)

// Runs in the page: every figure is the median of several frames, in milliseconds.
const PROBE = `
const W = 1920, H = 1080, N = 8;
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const canvas = new OffscreenCanvas(W, H);
const ctx = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
function draw(i) {
  ctx.fillStyle = '#0f172a'; ctx.fillRect(0, 0, W, H);
  ctx.globalAlpha = 0.5 + (i % 5) / 10;
  ctx.fillStyle = '#38bdf8'; ctx.beginPath(); ctx.roundRect(240 + i, 300, 900, 420, 60); ctx.fill();
  ctx.fillStyle = '#f472b6'; ctx.beginPath(); ctx.ellipse(1500, 540 + i, 220, 220, 0, 0, Math.PI * 2); ctx.fill();
  ctx.globalAlpha = 1; ctx.fillStyle = '#ffffff'; ctx.font = 'bold 110px sans-serif';
  ctx.fillText('Launch day ' + i, 300, 560);
}
const host = window.__vorlaneHost;
const dir = await host.invoke('create_temp_dir');
const times = { draw: [], pagePng: [], bitmap: [], workerPng: [], bytes: [], writePng: [], pixels: [], writeRaw: [] };
let pngSize = 0;
// A worker running the given source.
const workerOf = (source) => new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
const worker = () => workerOf(
  "let c = null; onmessage = async (e) => { const b = e.data; c = c || new OffscreenCanvas(b.width, b.height);" +
  " c.getContext('2d').drawImage(b, 0, 0); b.close(); const t = performance.now();" +
  " const png = await c.convertToBlob({ type: 'image/png' }); postMessage({ png, ms: performance.now() - t }) }");
const one = worker();
const encodeIn = (w, bitmap) => new Promise((done) => { w.onmessage = (e) => done(e.data); w.postMessage(bitmap, [bitmap]); });
for (let i = 0; i < N; i++) {
  let t = performance.now(); draw(i); ctx.getImageData(0, 0, 1, 1); times.draw.push(performance.now() - t);
  t = performance.now(); const png = await canvas.convertToBlob({ type: 'image/png' }); times.pagePng.push(performance.now() - t);
  pngSize = png.size;
  draw(i);
  t = performance.now(); const bitmap = canvas.transferToImageBitmap(); times.bitmap.push(performance.now() - t);
  const encoded = await encodeIn(one, bitmap); times.workerPng.push(encoded.ms);
  t = performance.now(); const bytes = new Uint8Array(await encoded.png.arrayBuffer()); times.bytes.push(performance.now() - t);
  t = performance.now();
  await host.invoke('write_frame', bytes, { headers: { args: encodeURIComponent(JSON.stringify({ path: dir + '/frame_' + i + '.png' })) } });
  times.writePng.push(performance.now() - t);
  draw(i);
  t = performance.now(); const raw = new Uint8Array(ctx.getImageData(0, 0, W, H).data.buffer); times.pixels.push(performance.now() - t);
  t = performance.now();
  await host.invoke('write_frame', raw, { headers: { args: encodeURIComponent(JSON.stringify({ path: dir + '/raw_' + i }) ) } });
  times.writeRaw.push(performance.now() - t);
}
one.terminate();
// Raw pixels read in a worker and turned into YUV 4:2:0, as the export did before it read video frames, and their buffer moved back.
const pixelWorker = () => workerOf(
  "const rgbaToYuv420 = " + ${JSON.stringify(rgbaToYuv420.toString())} + ";" +
  "let c = null, x = null; onmessage = (e) => { const b = e.data, w = b.width, h = b.height;" +
  " if (!c) { c = new OffscreenCanvas(w, h); x = c.getContext('2d', { alpha: false, willReadFrequently: true }) }" +
  " x.drawImage(b, 0, 0); b.close(); const t = performance.now(); const rgba = x.getImageData(0, 0, w, h).data;" +
  " const d = new Uint8Array(w * h * 3 / 2); rgbaToYuv420(rgba, w, h, d);" +
  " postMessage({ d, ms: performance.now() - t }, [d.buffer]) }");
times.workerPixels = [];
const onePixels = pixelWorker();
for (let i = 0; i < N; i++) { draw(i); const got = await encodeIn(onePixels, canvas.transferToImageBitmap()); times.workerPixels.push(got.ms); }
onePixels.terminate();
// The same, packed in the worker by each compressor, the packed bytes sent.
const packingWorker = (packer) => workerOf(
  packer + "\\nconst rgbaToYuv420 = " + ${JSON.stringify(rgbaToYuv420.toString())} + ";" +
  "let c = null, x = null; onmessage = async (e) => { const b = e.data, w = b.width, h = b.height;" +
  " if (!c) { c = new OffscreenCanvas(w, h); x = c.getContext('2d', { alpha: false, willReadFrequently: true }) }" +
  " x.drawImage(b, 0, 0); b.close(); const t = performance.now(); const rgba = x.getImageData(0, 0, w, h).data;" +
  " const d = new Uint8Array(w * h * 3 / 2); rgbaToYuv420(rgba, w, h, d); const p = performance.now();" +
  " const packed = await pack(d); postMessage({ d: packed, ms: performance.now() - t, packMs: performance.now() - p }, [packed.buffer]) }");
const packers = ${JSON.stringify(PACKERS)};
times.packed = {};
for (const [name, packer] of Object.entries(packers)) {
  const entry = { worker: [], pack: [], bytes: 0 };
  try {
    const oneWorker = packingWorker(packer);
    for (let i = 0; i < N; i++) {
      draw(i); const got = await encodeIn(oneWorker, canvas.transferToImageBitmap());
      entry.worker.push(got.ms); entry.pack.push(got.packMs); entry.bytes = got.d.byteLength;
    }
    oneWorker.terminate();
    const four = [packingWorker(packer), packingWorker(packer), packingWorker(packer), packingWorker(packer)];
    const startFour = performance.now();
    let nextPacked = 0;
    await Promise.all(four.map(async (w) => {
      while (nextPacked < 2 * N) {
        const i = nextPacked++; draw(i);
        const got = await encodeIn(w, canvas.transferToImageBitmap());
        await host.invoke('write_frame', new Uint8Array(got.d.buffer), { headers: { args: encodeURIComponent(JSON.stringify({ path: dir + '/packed_' + i })) } });
      }
    }));
    entry.poolMs = (performance.now() - startFour) / (2 * N);
    four.forEach((w) => w.terminate());
    times.packed[name] = { worker: median(entry.worker), pack: median(entry.pack), kib: entry.bytes / 1024, poolMs: entry.poolMs };
  } catch (error) {
    times.packed[name] = { error: String(error) };
  }
}
// The same from a video frame of the canvas (a copy the canvas keeps), its pixels copied into a buffer the worker keeps, as the export reads them.
const frameWorker = () => workerOf(
  "const rgbaToYuv420 = " + ${JSON.stringify(rgbaToYuv420.toString())} + ";" +
  "let rgba = null, d = null; onmessage = async (e) => { const f = e.data, w = f.displayWidth, h = f.displayHeight;" +
  " const t = performance.now(); rgba = rgba || new Uint8Array(w * h * 4); await f.copyTo(rgba);" +
  " const order = f.format.startsWith('B') ? 'bgra' : 'rgba'; f.close(); const c = performance.now();" +
  " d = new Uint8Array(w * h * 3 / 2); rgbaToYuv420(rgba, w, h, d, order);" +
  " postMessage({ d, ms: performance.now() - t, copyMs: c - t }, [d.buffer]) }");
times.frameTake = []; times.frameWorker = []; times.frameCopy = [];
const oneFrame = frameWorker();
for (let i = 0; i < N; i++) {
  draw(i); let t = performance.now(); const f = new VideoFrame(canvas, { timestamp: 0 }); times.frameTake.push(performance.now() - t);
  const got = await encodeIn(oneFrame, f); times.frameWorker.push(got.ms); times.frameCopy.push(got.copyMs);
}
oneFrame.terminate();
const framePool = [frameWorker(), frameWorker(), frameWorker(), frameWorker()];
const frameStart = performance.now();
let nextFrame = 0;
await Promise.all(framePool.map(async (w) => {
  while (nextFrame < 2 * N) {
    const i = nextFrame++; draw(i);
    const got = await encodeIn(w, new VideoFrame(canvas, { timestamp: 0 }));
    await host.invoke('write_frame', new Uint8Array(got.d.buffer), { headers: { args: encodeURIComponent(JSON.stringify({ path: dir + '/frames_' + i })) } });
  }
}));
const framePoolMs = (performance.now() - frameStart) / (2 * N);
framePool.forEach((w) => w.terminate());
const pixelPool = [pixelWorker(), pixelWorker(), pixelWorker(), pixelWorker()];
const rawStart = performance.now();
let nextRaw = 0;
await Promise.all(pixelPool.map(async (w) => {
  while (nextRaw < 2 * N) {
    const i = nextRaw++; draw(i);
    const got = await encodeIn(w, canvas.transferToImageBitmap());
    await host.invoke('write_frame', new Uint8Array(got.d.buffer), { headers: { args: encodeURIComponent(JSON.stringify({ path: dir + '/pool_' + i })) } });
  }
}));
const rawPoolMs = (performance.now() - rawStart) / (2 * N);
pixelPool.forEach((w) => w.terminate());
// Four workers: frames per second of PNG encoding while the page draws.
const pool = [worker(), worker(), worker(), worker()];
const start = performance.now();
let next = 0;
await Promise.all(pool.map(async (w) => {
  while (next < 2 * N) { const i = next++; draw(i); await encodeIn(w, canvas.transferToImageBitmap()); }
}));
const poolMs = (performance.now() - start) / (2 * N);
pool.forEach((w) => w.terminate());
await host.invoke('cleanup_temp_dir', { path: dir });
const out = { packed: times.packed };
for (const [key, values] of Object.entries(times)) if (Array.isArray(values)) out[key] = median(values);
return { ...out, poolMsPerFrame: poolMs, rawPoolMsPerFrame: rawPoolMs, framePoolMsPerFrame: framePoolMs, pngKiB: pngSize / 1024, cores: navigator.hardwareConcurrency };
`

// The probe takes longer than one WebDriver script may: it runs on its own and is polled.
const START = `window.__stages = null; (async () => { ${PROBE} })().then((figures) => { window.__stages = figures }, (error) => { window.__stages = { error: String(error) } }); return null`

it('prints where an export frame’s time goes', async () => {
  const app = await AppSession.launch(await newProfile())
  try {
    await app.waitForShell()
    await app.execute(START)
    type Packed = { worker: number; pack: number; kib: number; poolMs: number } | { error: string }
    const figures = await waitUntil(() => app.execute<(Record<string, number> & { packed: Record<string, Packed> }) | null>('return window.__stages').then((value) => value ?? undefined), 'the probe', 540_000, 500)
    if ('error' in figures) throw new Error(String(figures.error))
    const ms = (key: string) => `${figures[key].toFixed(1)} ms`
    console.log(
      [
        '',
        'Export frame stages (1920 x 1080, medians)',
        `draw on the page: ${ms('draw')}`,
        `PNG on the page (convertToBlob): ${ms('pagePng')}, ${figures.pngKiB.toFixed(0)} KiB`,
        `picture off the canvas (transferToImageBitmap): ${ms('bitmap')}`,
        `PNG in one worker: ${ms('workerPng')}; four workers while the page draws: ${ms('poolMsPerFrame')} a frame (${figures.cores} cores)`,
        `PNG bytes from the blob: ${ms('bytes')}`,
        `"write_frame" with the PNG (request and disk): ${ms('writePng')}`,
        `raw RGBA: getImageData on the page ${ms('pixels')}, "write_frame" with 8 MB ${ms('writeRaw')}`,
        `raw YUV 4:2:0 (3 MB): pixels and conversion in a worker ${ms('workerPixels')}; four workers and "write_frame" while the page draws: ${ms('rawPoolMsPerFrame')} a frame`,
        `raw YUV 4:2:0 from a video frame of the canvas: the frame on the page ${ms('frameTake')}; its pixels copied into a kept buffer ${ms('frameCopy')}, ` +
          `with the conversion ${ms('frameWorker')} in a worker; four workers and "write_frame" while the page draws: ${ms('framePoolMsPerFrame')} a frame`,
        ...Object.entries(figures.packed).map(([name, packed]) =>
          'error' in packed
            ? `raw YUV 4:2:0 packed with ${name}: unavailable (${packed.error})`
            : `raw YUV 4:2:0 packed with ${name}: ${packed.kib.toFixed(0)} KiB; pixels, conversion and packing in a worker ${packed.worker.toFixed(1)} ms ` +
              `(packing ${packed.pack.toFixed(1)} ms); four workers and "write_frame" while the page draws: ${packed.poolMs.toFixed(1)} ms a frame`,
        ),
      ].join('\n'),
    )
  } finally {
    await app.close()
  }
}, 600_000)
