// Shared harness for the browser suites: starts the real binary in serve mode with an isolated
// configuration, opens Debian's Chromium, and counts scenario results.
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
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
  servers.push({ name, log: () => log });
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
/** Runs one named scenario; a failure is counted and printed, the suite goes on. */
export async function scenario(name, fn) {
  const started = Date.now();
  try {
    await fn();
    results.push({ name, ok: true });
    console.log(`  ok   ${name} (${Date.now() - started} ms)`);
  } catch (err) {
    results.push({ name, ok: false });
    console.log(`  FAIL ${name}\n       ${String(err?.stack ?? err).split('\n').slice(0, 8).join('\n       ')}`);
  }
}

/** Prints the suite's summary and exits non-zero when a scenario failed. */
export function finish(suite) {
  const failed = results.filter((r) => !r.ok);
  console.log(`e2e ${suite}: ${results.length - failed.length} passed, ${failed.length} failed`);
  process.exit(failed.length || results.length === 0 ? 1 : 0);
}

export async function shot(page, name) {
  await page.waitForTimeout(350);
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

export async function setTheme(page, theme) {
  await page.goto(new URL('/settings', page.url()).toString());
  await page.getByTestId(`theme-${theme}`).click();
  await page.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, theme === 'dark');
}

/** Debian's Chromium with a fresh user-data folder, so no storage survives between runs; `args` adds switches. */
export async function openBrowser(viewport = { width: 1366, height: 860 }, { args = [], ...extra } = {}) {
  const context = await chromium.launchPersistentContext(mkdtempSync(join(WORK, 'chromium-')), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required', ...args],
    viewport,
    deviceScaleFactor: 1,
    ...extra,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(TIMEOUT);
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
