// Shared harness for the browser suites: starts the real binary in serve mode with an isolated
// configuration, opens Debian's Chromium, and counts scenario results.
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '../../frontend/package.json'));
export const { chromium } = require('playwright-core');

export const BIN = process.env.BRISKLET_BIN;
export const WORK = process.env.E2E_WORK;
export const FAKE = process.env.E2E_FAKE_WHISPER;
export const OUT = process.env.E2E_OUTPUT;
/** A few seconds of testsrc2 with espeak-ng speech, made by run.sh. */
export const VIDEO = join(WORK, 'media', 'studio talk.mp4');
export const TIMEOUT = 60_000;
/** The suite's name, for the files a failed step leaves in OUT. */
const SUITE = basename(process.argv[1] ?? 'suite', '.mjs');

/**
 * Waits until `fn` (sync or async) returns a truthy value and returns it; checks every
 * `interval` ms and fails after `timeout` ms naming `what`. For conditions outside the page
 * (files, bridge answers); inside the page, page.waitForFunction serves.
 */
export async function until(fn, what, { timeout = TIMEOUT, interval = 100 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await fn();
      if (value) return value;
    } catch (err) {
      last = err;
    }
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}${last ? `: ${last.message ?? last}` : ''}`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

/** Rendered clips under `dir` that are not in `before`, once there are `count` of them. */
export function newClips(dir, { before = [], count = 1, timeout = 150_000 } = {}) {
  const old = new Set(before);
  return until(() => {
    const fresh = findClips(dir).filter((c) => !old.has(c));
    return fresh.length >= count ? fresh : null;
  }, `${count} new rendered clip(s) under ${dir}`, { timeout, interval: 250 });
}

/** Waits until the page is still: web fonts loaded, no finite animation running, two frames drawn. */
export async function settled(page) {
  await page.waitForFunction(() => {
    if (document.fonts.status !== 'loaded') return false;
    return document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity);
  });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/**
 * Starts recording the distinct values strictly between 0 and 100 that a progress bar's
 * `aria-valuenow` takes, from now on, in the page itself (no value is missed between two looks).
 * The returned function waits until `count` values were seen or the bar left the page, and
 * gives them in the order seen.
 */
export async function recordProgress(bar, count = 3) {
  const handle = await bar.elementHandle();
  const key = `__progress${Math.random().toString(36).slice(2)}`;
  await handle.evaluate((el, k) => {
    const seen = [];
    const look = () => {
      const v = Number(el.getAttribute('aria-valuenow'));
      if (v > 0 && v < 100 && v !== seen.at(-1)) seen.push(v);
    };
    new MutationObserver(look).observe(el, { attributes: true, attributeFilter: ['aria-valuenow'] });
    look();
    window[k] = { seen, el };
  }, key);
  return async () => {
    const page = bar.page();
    await page.waitForFunction(([k, n]) => window[k].seen.length >= n || !window[k].el.isConnected, [key, count]);
    return page.evaluate((k) => window[k].seen, key);
  };
}

/** The `video` element's seek has landed: not seeking, a frame decoded at the current time. */
export async function seeked(page, selector = 'video') {
  await page.waitForFunction((sel) => {
    const v = document.querySelector(sel);
    return v && !v.seeking && v.readyState >= 2;
  }, selector);
}

/**
 * Starts `brisklet serve` in its own folder with config.local.json; resolves with its address.
 * `env` adds or overrides environment variables of the child (OPENAI_BASE_URL and the like).
 */
const servers = [];

/** What the page and this suite's servers show, for a step that timed out: the address, alerts,
 *  open dialogs, a screenshot and the end of each server's log. */
export async function diagnose(page, what) {
  const alerts = await page.getByRole('alert').allTextContents().catch(() => []);
  const dialogs = await page.getByRole('dialog').allTextContents().catch(() => []);
  await page.screenshot({ path: join(OUT, `failed-${what}.png`) }).catch(() => {});
  const logs = servers.map((s) => `--- ${s.name}: the log's last 30 lines\n${s.log().split('\n').slice(-30).join('\n')}`);
  return [`${what}: at ${page.url()}`, `alerts: ${JSON.stringify(alerts)}`, `dialogs: ${JSON.stringify(dialogs.map((d) => d.slice(0, 300)))}`, ...logs].join('\n');
}

export async function startServer(name, config, env = {}) {
  const dir = join(WORK, name);
  mkdirSync(join(dir, 'home'), { recursive: true });
  mkdirSync(join(dir, 'xdg'), { recursive: true });
  writeFileSync(join(dir, 'config.local.json'), JSON.stringify(config, null, 2));
  const child = spawn(BIN, ['serve', '--port', '0', '--no-open'], {
    cwd: dir,
    env: { ...process.env, HOME: join(dir, 'home'), XDG_CONFIG_HOME: join(dir, 'xdg'), OPENAI_API_KEY: '', OPENAI_MODEL: '', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`${name}: no listening line within 20 s\n${log}`)), 20_000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/Brisklet listening on (\S+)/);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`${name}: exited with ${code}\n${log}`)));
  });
  servers.push({ name, log: () => log, child });
  return { url, dir, child, log: () => log, stop: () => child.kill('SIGTERM') };
}

/** Calls a bound method from inside the page, with the page's own token. */
export async function bridge(page, method, ...args) {
  return page.evaluate(
    async ([m, a]) => {
      const res = await fetch('/__bridge/call/' + m, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Brisklet-Token': sessionStorage.getItem('brisklet.bridgeToken') ?? '' },
        body: JSON.stringify(a),
      });
      return res.json();
    },
    [method, args],
  );
}

const results = [];
/** Open pages with the console lines they printed, for the report of a failed step. */
const pages = [];

/** Follows a page's console and errors so a failed step can report them (openBrowser does this). */
export function watchPage(page) {
  const entry = { page, console: [] };
  page.on('console', (m) => entry.console.push(`[${m.type()}] ${m.text()}`));
  page.on('pageerror', (e) => entry.console.push(`[pageerror] ${e?.stack ?? e}`));
  page.on('close', () => pages.splice(pages.indexOf(entry), 1));
  pages.push(entry);
}

const slug = (text) => text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 60);

/** Leaves a screenshot and the console of every open page and each server's log in OUT for a
 *  failed step; returns the files' names. */
async function reportFailure(name) {
  const base = `failed-${SUITE}-${slug(name)}`;
  const files = [];
  for (const [i, { page, console: lines }] of pages.entries()) {
    const tag = pages.length > 1 ? `${base}-page${i + 1}` : base;
    if (await page.screenshot({ path: join(OUT, `${tag}.png`), timeout: 10_000 }).then(() => true, () => false)) files.push(`${tag}.png`);
    writeFileSync(join(OUT, `${tag}-console.txt`), `${page.url()}\n${lines.join('\n')}\n`);
    files.push(`${tag}-console.txt`);
  }
  for (const s of servers) {
    writeFileSync(join(OUT, `${base}-${s.name}.log`), s.log());
    files.push(`${base}-${s.name}.log`);
  }
  return files;
}

/**
 * Runs one named scenario; a failure is counted and reported (files in OUT), the suite goes on.
 * `needs` names earlier scenarios whose state this one builds on: when one of them failed, this
 * one fails at once instead of waiting out its time limits.
 */
export async function scenario(name, fn, { needs = [] } = {}) {
  const started = Date.now();
  const missing = needs.filter((n) => !results.some((r) => r.name === n && r.ok));
  if (missing.length > 0) {
    results.push({ name, ok: false });
    console.log(`  FAIL ${name}\n       not run: needs ${missing.map((n) => `"${n}"`).join(', ')}, which did not pass`);
    return;
  }
  try {
    await fn();
    results.push({ name, ok: true });
    console.log(`  ok   ${name} (${Date.now() - started} ms)`);
  } catch (err) {
    results.push({ name, ok: false });
    console.log(`  FAIL ${name} (${Date.now() - started} ms)\n       ${String(err?.stack ?? err).split('\n').slice(0, 8).join('\n       ')}`);
    const files = await reportFailure(name).catch((e) => [`(report failed: ${e.message})`]);
    console.log(`       left in tests/e2e/output: ${files.join(', ')}`);
    for (const s of servers.filter((x) => x.child.exitCode === null && x.child.signalCode === null)) {
      console.log(`       --- ${s.name}: last lines of its log\n       ${s.log().trimEnd().split('\n').slice(-12).join('\n       ')}`);
    }
  }
}

// A suite that ends early (an exception outside a scenario, a time limit) leaves no server behind.
process.on('exit', () => {
  for (const s of servers) if (s.child.exitCode === null) s.child.kill('SIGKILL');
});

/** Prints the suite's summary and exits non-zero when a scenario failed. */
export function finish(suite) {
  const failed = results.filter((r) => !r.ok);
  console.log(`e2e ${suite}: ${results.length - failed.length} passed, ${failed.length} failed`);
  process.exit(failed.length || results.length === 0 ? 1 : 0);
}

export async function shot(page, name) {
  await settled(page);
  await page.screenshot({ path: join(OUT, `${name}.png`) });
}

/** The header of a whisper ggml model (magic and hyper-parameters of the base model), which the
 *  program's model check reads; the stand-in itself ignores the file. */
export function ggmlModelHeader() {
  const h = Buffer.alloc(48);
  [0x67676d6c, 51865, 1500, 512, 8, 6, 448, 512, 8, 6, 80, 1].forEach((v, i) => h.writeInt32LE(v, i * 4));
  return h;
}

/** The shared clip's speech over a test picture, padded with silence to `seconds` (made once). */
export function paddedSpeechVideo(name, seconds) {
  const video = join(WORK, 'media', name);
  if (existsSync(video)) return video;
  const made = spawnSync('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=25', '-i', join(WORK, 'media', 'speech.wav'),
    '-af', 'apad', '-t', String(seconds), '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', video,
  ]);
  if (made.status !== 0) throw new Error('could not make the test video: ' + made.stderr);
  return video;
}

/** Writes a model file for the whisper-cli stand-in with the script it should speak. */
export function writeFakeModel(name, script) {
  const model = join(WORK, name);
  writeFileSync(model, ggmlModelHeader());
  writeFileSync(model + '.script.json', JSON.stringify(script));
  return model;
}

/** The stand-in script matching the speech of VIDEO. */
export const STUDIO_SCRIPT = {
  language: 'en',
  line_delay_ms: 900,
  segments: [
    { from: 0, to: 1800, text: ' Welcome to the studio.' },
    { from: 1800, to: 3200, text: ' Today we talk about bread' },
    { from: 3200, to: 4200, text: ' and coffee.' },
  ],
  progress: [10, 35, 60, 85, 100],
};

/** Imports the test video (or another with the same speech) through the typed-path field and waits for its transcript page. */
export async function importVideo(page, screenshot, video = VIDEO) {
  await page.getByTestId('nav-home').click();
  await page.getByTestId('import-video').click();
  await page.getByTestId('path-prompt-input').fill(video);
  await page.getByTestId('path-prompt-submit').click();
  await page.waitForURL(/\/transcription\/tx-[0-9a-f]{16}$/).catch(async (e) => {
    throw new Error(`${e.message}\n${await diagnose(page, 'import')}`);
  });
  await page.getByTestId('transcription-progress').waitFor();
  await page.getByTestId('live-transcript').getByText(/Welcome to the studio/).waitFor();
  const percent = await page.getByTestId('progress-value').textContent().catch(() => '');
  if (screenshot) await page.screenshot({ path: join(OUT, `${screenshot}.png`) });
  await page.waitForURL(/\/history\/[0-9a-f-]{36}$/);
  return { percent };
}

/** Saves a transcription's draft through the bridge, as the workspace would: `rows` are cut rows
 *  with at least start, end and title; the rest takes the editor's defaults. */
export async function saveDraft(page, historyId, rows, platforms = ['instagram']) {
  const cutRows = rows.map(({ start, end, title, burnSubtitles = false }) => ({
    start: String(start),
    end: String(end),
    contextTitle: title,
    burnSubtitles,
    cutEffectStart: 'none',
    cutEffectEnd: 'none',
    removals: [],
    mirrorHorizontal: false,
  }));
  const saved = await bridge(page, 'SaveCutDraft', {
    schemaVersion: 1,
    updatedAt: new Date().toISOString(),
    historyRecordId: historyId,
    selectedPlatforms: platforms,
    openedDraftKeys: [],
    cutRows,
    subtitleStyle: {},
  });
  if (saved.error !== undefined) throw new Error(`save the draft: ${JSON.stringify(saved)}`);
}

export async function setTheme(page, theme) {
  await page.goto(new URL('/settings', page.url()).toString());
  await page.getByTestId(`theme-${theme}`).click();
  await page.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, theme === 'dark');
}

/** Debian's Chromium with a fresh user-data folder, so no storage survives between runs; `args`
 *  adds switches. Motion is reduced (transitions end at once), so no check races an animation. */
export async function openBrowser(viewport = { width: 1366, height: 860 }, { args = [], ...extra } = {}) {
  const context = await chromium.launchPersistentContext(mkdtempSync(join(WORK, 'chromium-')), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required', ...args],
    viewport,
    deviceScaleFactor: 1,
    reducedMotion: 'reduce',
    ...extra,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(TIMEOUT);
  watchPage(page);
  context.on('page', (p) => watchPage(p));
  return { context, page };
}

/** Rendered clips under a folder: every .mp4 with its _thumbnail.jpg beside it. */
export function findClips(dir) {
  const found = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      // Hidden names are clips still being encoded under their temporary name.
      if (name === 'media' || name.startsWith('chromium-') || name.startsWith('.')) continue;
      const st = statSync(p);
      if (st.isDirectory()) walk(p);
      else if (name.endsWith('.mp4') && existsSync(p.replace(/\.mp4$/, '_thumbnail.jpg'))) found.push(p);
    }
  };
  walk(dir);
  return found;
}
