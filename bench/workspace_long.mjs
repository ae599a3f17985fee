// Workspace at three hours, in the browser: a stored transcript of a 3-hour talk (21,600 words)
// with 186 draft cuts, opened in Chromium against the real back end. Prints how long the workspace
// takes to become usable (transcript shown, "Generate cuts" enabled) on opening and on a reload,
// and the frame times while the draft list scrolls with the mouse wheel, with the bridge calls a reload
// makes (the slowest named) and the machine's load. Printed, not asserted.
// Run through bench/workspace_long.sh (it prepares the folders and the 3-hour video).
import { mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { WORK, bridge, openBrowser, startServer } from '../tests/e2e/harness.mjs';

const HOURS_MS = 3 * 3600_000;
const WORDS = 21_600;
const DRAFTS = 186;
const video = join(WORK, 'media', 'three hours.mp4');
const ID = '3a1f6c2e-0b7d-4c55-9e1a-5f2d8c7b9a10';
const VOCAB = ['so', 'the', 'bread', 'needs', 'time', 'and', 'coffee', 'wants', 'patience', 'which', 'we', 'talk', 'about', 'today', 'really'];

function record() {
  const words = [];
  const step = HOURS_MS / WORDS;
  for (let i = 0; i < WORDS; i++) {
    const start = Math.round(i * step);
    words.push({ text: VOCAB[i % VOCAB.length] + (i % 12 === 11 ? '.' : ''), start_ms: start, end_ms: start + Math.round(step * 0.8) });
  }
  const phrases = [];
  for (let i = 0; i < WORDS; i += 12) {
    const part = words.slice(i, i + 12);
    phrases.push({ text: part.map((w) => w.text).join(' '), start_ms: part[0].start_ms, end_ms: part[part.length - 1].end_ms });
  }
  return {
    id: ID,
    source_file_path: video,
    created_at: new Date().toISOString(),
    full_text: words.map((w) => w.text).join(' '),
    words,
    phrases,
    language: 'en',
    detected_language: 'en',
    duration_ms: HOURS_MS,
  };
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
}
function p95(values) {
  const s = [...values].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * 0.95))] : NaN;
}

const server = await startServer('long-workspace', { whisper_cli_path: '', whisper_model_path: '' });
const historyDir = join(server.dir, 'users', 'local', 'history');
mkdirSync(historyDir, { recursive: true });
writeFileSync(join(historyDir, ID + '.json'), JSON.stringify(record(), null, 2));

/** Frame intervals (ms) while the draft list scrolls: 40 wheel steps of 240 px, one every 50 ms. */
async function scrollFrames(page) {
  await page.getByTestId('draft-card').first().hover();
  await page.evaluate(() => {
    window.__frames = [];
    let last = performance.now();
    const tick = (now) => {
      window.__frames.push(now - last);
      last = now;
      if (window.__frames.length < 100000 && !window.__stopFrames) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const stepTimes = [];
  for (let i = 0; i < 40; i++) {
    const t = Date.now();
    await page.mouse.wheel(0, 240);
    stepTimes.push(Date.now() - t);
    await page.waitForTimeout(50);
  }
  const frames = await page.evaluate(() => {
    window.__stopFrames = true;
    return window.__frames.slice(1);
  });
  const scrolled = await page.evaluate(() => document.querySelector('[data-main-scroll]')?.scrollTop ?? 0);
  return `${frames.length} frames, median ${median(frames).toFixed(1)} ms, p95 ${p95(frames).toFixed(1)} ms, max ${Math.max(...frames).toFixed(1)} ms; wheel step median ${median(stepTimes)} ms; scrolled ${Math.round(scrolled)} px`;
}

const { context, page } = await openBrowser({ width: 1366, height: 860 });
try {
  await page.goto(server.url);
  await page.getByTestId('sidebar').waitFor();
  const rows = Array.from({ length: DRAFTS }, (_, i) => {
    const start = Math.round(((i + 0.5) * HOURS_MS) / DRAFTS);
    return { start: String(start), end: String(start + 30_000), contextTitle: `Cut ${i + 1}`, description: 'A moment about bread and coffee', burnSubtitles: true, cutEffectStart: 'none', cutEffectEnd: 'none', removals: [], mirrorHorizontal: false, score: 50 + (i % 50) };
  });
  const saved = await bridge(page, 'SaveCutDraft', { schemaVersion: 1, updatedAt: new Date().toISOString(), historyRecordId: ID, selectedPlatforms: ['instagram'], openedDraftKeys: [], cutRows: rows, subtitleStyle: {} });
  if (saved.error) throw new Error('SaveCutDraft: ' + JSON.stringify(saved));
  const stored = await bridge(page, 'GetTranscriptionHistory', ID);
  if (stored.error) throw new Error('GetTranscriptionHistory: ' + JSON.stringify(stored));

  const usable = async (navigate) => {
    const t0 = Date.now();
    await navigate();
    await page.getByTestId('transcript-text').waitFor({ timeout: 60_000 }).catch(async (e) => {
      await page.screenshot({ path: join(process.env.BENCH_SHOT_DIR ?? WORK, 'bench-ws-fail.png') });
      throw e;
    });
    const generate = page.getByRole('button', { name: 'Generate cuts' });
    await generate.waitFor({ timeout: 60_000 });
    while (!(await generate.isEnabled())) await page.waitForTimeout(10);
    await page.getByTestId('draft-card').first().waitFor({ timeout: 60_000 });
    return Date.now() - t0;
  };
  const url = new URL('/history/' + ID, server.url).toString();
  const open = await usable(() => page.goto(url));
  // The bridge calls of a reload: how many, how many bytes, and the slowest with its size.
  const calls = [];
  const noteCall = async (request) => {
    if (!request.url().includes('/__bridge/call/')) return;
    const timing = request.timing();
    const body = await request.response().then((r) => r?.body()).catch(() => null);
    calls.push({ name: request.url().split('/').pop(), ms: Math.round(timing.responseEnd), bytes: body?.length ?? 0 });
  };
  page.on('requestfinished', noteCall);
  const reload = await usable(() => page.reload());
  page.off('requestfinished', noteCall);
  const cardsMounted = await page.getByTestId('draft-card').count();

  const atVsync = await scrollFrames(page);
  await context.close();

  // Again with frames unthrottled (no 60 Hz vsync): a frame's interval is then its own cost.
  // Kept apart from the readiness figures, which frames drawn without pause would slow.
  const free = await openBrowser({ width: 1366, height: 860 }, { args: ['--disable-frame-rate-limit', '--disable-gpu-vsync'] });
  await free.page.goto(server.url);  // the launch address signs this browser in
  await free.page.getByTestId('sidebar').waitFor();
  await free.page.goto(url);
  await free.page.getByTestId('draft-card').first().waitFor({ timeout: 60_000 });
  const unthrottled = await scrollFrames(free.page);
  await free.context.close();

  console.log(`workspace with a 3-hour transcript (${WORDS} words) and ${DRAFTS} drafts; load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  console.log(`  usable on opening: ${open} ms`);
  console.log(`  usable after a reload: ${reload} ms`);
  const slowest = calls.reduce((a, b) => (b.ms > a.ms ? b : a), { name: '-', ms: 0, bytes: 0 });
  const kb = (n) => (n / 1024).toFixed(0);
  console.log(`  bridge calls on reload: ${calls.length}, ${kb(calls.reduce((n, c) => n + c.bytes, 0))} KiB; slowest ${slowest.name} ${slowest.ms} ms (${kb(slowest.bytes)} KiB)`);
  console.log(`  draft cards mounted: ${cardsMounted}`);
  console.log(`  scroll at 60 Hz: ${atVsync}`);
  console.log(`  scroll, frames unthrottled: ${unthrottled}`);
} finally {
  await context.close();
  server.stop();
}
