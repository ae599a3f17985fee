// Browser suite in the desktop window's own engine, WebKitGTK: Debian's WebKitWebDriver drives
// MiniBrowser on a private Xvfb display through plain WebDriver over HTTP. The main job: import
// the talk, generate offline cuts, open the editor and play, drag the crop, a removal with R,
// undo, a caption mode, render a clip and play it in the gallery; screenshots in both themes. Any
// video error or uncaught page error fails it (the page records them into window.__errors when
// opened with ?record-errors, from its first module, so none is missed before a driver could
// listen).
import { spawn } from 'node:child_process';
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { FAKE, OUT, finish, findClips, paddedSpeechVideo, scenario, startServer, writeFakeModel } from '../harness.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** MiniBrowser lives in WebKitGTK's library folder, under the machine's multiarch name. */
function findMiniBrowser() {
  for (const dir of readdirSync('/usr/lib')) {
    const p = join('/usr/lib', dir, 'webkit2gtk-4.1', 'MiniBrowser');
    if (existsSync(p)) return p;
  }
  throw new Error('MiniBrowser not found under /usr/lib/*/webkit2gtk-4.1 (make deps installs libwebkit2gtk-4.1)');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/** Xvfb on the first free display; resolves with ":N" once the server is ready. */
function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1440x960x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve({ display: ':' + out.trim(), stop: () => child.kill('SIGTERM') });
    });
    child.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}: ${err}`)));
  });
}

/** WebKitWebDriver on a free port; resolves once it answers /status. */
async function startDriver(display) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  const exited = new Promise((_, reject) => child.on('exit', (code) => reject(new Error(`WebKitWebDriver exited with ${code}: ${log}`))));
  const base = `http://127.0.0.1:${port}`;
  const ready = (async () => {
    for (;;) {
      const ok = await fetch(base + '/status').then((r) => r.ok, () => false);
      if (ok) return;
      await new Promise((r) => setTimeout(r, 50)); // the driver's socket is not up yet: retry the connection
    }
  })();
  await Promise.race([ready, exited]);
  return { base, stop: () => child.kill('SIGTERM'), log: () => log };
}

/** A WebDriver session with the few commands this suite uses. */
function session(base, id) {
  const call = async (method, path, body) => {
    const res = await fetch(`${base}/session/${id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  const s = {
    call,
    go: (url) => call('POST', '/url', { url }),
    url: () => call('GET', '/url'),
    exec: (script, ...args) => call('POST', '/execute/sync', { script, args }),
    /** Polls a page condition (a script returning a truthy value) until it holds. */
    async until(what, script, args = [], timeout = 60_000) {
      const deadline = Date.now() + timeout;
      let last;
      while (Date.now() < deadline) {
        last = await s.exec(script, ...args);
        if (last) return last;
        await new Promise((r) => setTimeout(r, 100)); // between two reads of the condition
      }
      const file = `webkit-failed-${what.replace(/[^a-z0-9]+/gi, '-')}`;
      await s.screenshot(file).catch(() => {});
      const alerts = await s.exec(`return [...document.querySelectorAll('[role="alert"],[role="dialog"]')].map((a) => a.textContent.slice(0, 200))`).catch(() => []);
      throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)}) at ${await s.url()}; alerts: ${JSON.stringify(alerts)}; see ${file}.png`);
    },
    /** The element a page script finds, waiting until it is there. */
    el: (what, script, ...args) => s.until(what, script, args),
    click: (el) => call('POST', `/element/${el[ELEMENT]}/click`, {}),
    // Like a user selecting the field's text first: the value replaces what the field held.
    async fill(el, text) {
      await call('POST', `/element/${el[ELEMENT]}/clear`, {});
      await call('POST', `/element/${el[ELEMENT]}/value`, { text });
    },
    actions: (actions) => call('POST', '/actions', { actions }),
    key: (value) =>
      s.actions([{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]),
    async drag(from, to) {
      await s.actions([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', x: Math.round(from.x), y: Math.round(from.y), origin: 'viewport' },
            { type: 'pointerDown', button: 0 },
            ...[1, 2, 3, 4, 5, 6].map((i) => ({ type: 'pointerMove', duration: 20, origin: 'viewport', x: Math.round(from.x + ((to.x - from.x) * i) / 6), y: Math.round(from.y + ((to.y - from.y) * i) / 6) })),
            { type: 'pointerUp', button: 0 },
          ],
        },
      ]);
      await call('DELETE', '/actions');
    },
    async screenshot(name) {
      // The driver's capture may precede the last style change's paint: two frames first.
      await call('POST', '/execute/async', { script: 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));', args: [] });
      const png = await call('GET', '/screenshot');
      writeFileSync(join(OUT, `${name}.png`), Buffer.from(png, 'base64'));
    },
  };
  return s;
}

// Page-side finders, written once and prefixed to the scripts that need them.
const FIND = `
const byTestId = (id) => document.querySelector('[data-testid="' + id + '"]');
const nameOf = (el) => (el.getAttribute('aria-label') || el.textContent || '').trim();
const button = (name) => [...document.querySelectorAll('button,[role="button"],[role="tab"]')].find((b) => nameOf(b) === name && !b.disabled);
const rect = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
`;

// A talk of short sentences close together over 26 s, so the offline suggester can keep a cut.
const video = paddedSpeechVideo('webkit talk.mp4', 26);
const sentences = ['Welcome to the studio.', 'Today we talk about bread.', 'We bake it every morning.', 'The dough rests overnight.', 'Then the coffee is ready.', 'Thanks for watching today.'];
const model = writeFakeModel('ggml-webkit.bin', {
  language: 'en',
  line_delay_ms: 100,
  segments: sentences.map((text, i) => ({ from: i * 4200, to: i * 4200 + 3600, text: ' ' + text })),
  progress: [50, 100],
});

const timings = {};
const started = Date.now();
const server = await startServer('webkit', { whisper_cli_path: FAKE, whisper_model_path: model, locale: 'en-GB', offline_segmentation: true });
const xvfb = await startXvfb();
const driver = await startDriver(xvfb.display);
let wd = null;
let sessionId = '';

try {
  const created = await fetch(driver.base + '/session', {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] } } } }),
  }).then((r) => r.json());
  sessionId = created.value?.sessionId;
  assert.ok(sessionId, `no WebDriver session: ${JSON.stringify(created.value)}\n${driver.log()}`);
  wd = session(driver.base, sessionId);
  await wd.call('POST', '/window/rect', { width: 1280, height: 800 });
  timings.session = Date.now() - started;

  const errors = () => wd.exec('return window.__errors || null');
  const videoErrors = () =>
    wd.exec(`return [...document.querySelectorAll('video')].filter((v) => v.error).map((v) => 'video error ' + v.error.code + ': ' + v.error.message)
      .concat([...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent).filter((t) => /video/i.test(t)));`);
  let historyUrl = '';

  await scenario('WebKitGTK: the interface starts with the error recorder and H.264 in MP4 is playable', async () => {
    await wd.go(server.url + '&record-errors');
    await wd.until('the sidebar', `${FIND} return byTestId('sidebar')`);
    assert.deepEqual(await errors(), [], 'the recorder is installed and nothing failed so far');
    const answers = await wd.exec(`const v = document.createElement('video'); return [v.canPlayType('video/mp4'), v.canPlayType('video/mp4; codecs="avc1.42E01E, mp4a.40.2"')];`);
    assert.notEqual(answers[0], '', 'canPlayType("video/mp4") is empty: no MP4 playback in this engine');
    assert.equal(answers[1], 'probably', `H.264 with AAC: ${answers[1]}`);
    // The texts this suite looks for are the English ones, whatever the machine's language.
    await wd.go(new URL('/settings', await wd.url()).toString());
    await wd.click(await wd.el('English', `${FIND} return byTestId('locale-en-GB')`));
    await wd.until('English texts', `return [...document.querySelectorAll('h1,h2')].some((h) => h.textContent.trim() === 'Settings')`);
  });

  await scenario('WebKitGTK: import by the typed path, then Generate cuts offline gives a card', async () => {
    await wd.click(await wd.el('home', `${FIND} return byTestId('nav-home')`));
    await wd.click(await wd.el('import', `${FIND} return byTestId('import-video')`));
    const input = await wd.el('the path field', `${FIND} return byTestId('path-prompt-input')`);
    // The field fills in its start folder when that arrives; type again until it holds the path alone.
    for (let i = 0; i < 20; i++) {
      await wd.fill(input, video);
      if ((await wd.exec('return arguments[0].value', input)) === video) break;
    }
    assert.equal(await wd.exec('return arguments[0].value', input), video);
    // The field checks the typed path before it lets the import start.
    await wd.click(await wd.el('submit enabled', `${FIND} const b = byTestId('path-prompt-submit'); return b && !b.disabled && b`));
    historyUrl = await wd.until('the transcription page', `return /\\/history\\/[0-9a-f-]{36}$/.test(location.pathname) && location.href`, [], 90_000);
    // Offline: no key and no chat service here.
    const offline = await wd.el('the offline switch', `return document.querySelector('[role="switch"][aria-label="Use Offline Smart Segmentation"]')`);
    if ((await wd.exec('return arguments[0].getAttribute("aria-checked")', offline)) !== 'true') await wd.click(offline);
    await wd.until('offline on', `return document.querySelector('[role="switch"][aria-label="Use Offline Smart Segmentation"]').getAttribute('aria-checked') === 'true'`);
    await wd.click(await wd.el('Generate cuts', `${FIND} return button('Generate cuts')`));
    await wd.until('a draft card', `${FIND} return byTestId('draft-card')`);
    timings.cuts = Date.now() - started;
  });

  await scenario('WebKitGTK: the editor plays its video; a crop drag, R twice and Undo', async () => {
    const opened = Date.now();
    await wd.click(await wd.el('the first card', `${FIND} return byTestId('draft-card')`));
    await wd.until('the editor', `${FIND} return button('Render cut')`);
    await wd.until('the video can play', `const v = document.querySelector('[data-testid="video-box"] video') || document.querySelector('video'); return v && v.readyState >= 3 && !v.error;`, [], 30_000);
    timings.editorToCanPlay = Date.now() - opened;
    assert.deepEqual(await videoErrors(), []);
    await wd.click(await wd.el('Play', `${FIND} return button('Play')`));
    await wd.until('time moving', `const v = document.querySelector('video'); return v.currentTime > 0.5 && !v.paused;`);
    await wd.click(await wd.el('Pause', `${FIND} return button('Pause')`));
    await wd.until('paused', `return document.querySelector('video').paused`);
    await wd.screenshot('webkit-editor-light');

    // A drag on the video moves the crop window and makes a keyframe.
    const box = await wd.exec(`${FIND} return rect(byTestId('video-box'))`);
    const y = box.y + box.height / 2;
    await wd.drag({ x: box.x + box.width / 2, y }, { x: box.x + box.width * 0.2, y });
    await wd.until('a keyframe', `${FIND} return byTestId('keyframe-diamond')`);

    // R starts a removal at the playhead and, after a seek, ends it.
    const seek = async (fraction) => {
      const bar = await wd.exec(`${FIND} return rect(byTestId('seek-bar'))`);
      await wd.drag({ x: bar.x + bar.width * fraction, y: bar.y + bar.height / 2 }, { x: bar.x + bar.width * fraction, y: bar.y + bar.height / 2 });
    };
    await seek(0.3);
    await wd.exec('document.activeElement && document.activeElement.blur()');
    await wd.key('r');
    await wd.until('an open removal', `${FIND} return button('End removal here')`);
    await seek(0.5);
    await wd.key('r');
    await wd.until('a listed removal', `${FIND} const l = byTestId('removal-list'); return l && l.querySelectorAll('li').length === 1`);
    await wd.click(await wd.el('Undo', `${FIND} return button('Undo')`));
    await wd.until('the removal undone', `${FIND} const l = byTestId('removal-list'); return !l || l.querySelectorAll('li').length === 0`);
    assert.ok(await wd.exec(`${FIND} return !!byTestId('keyframe-diamond')`), 'one Undo takes back only the removal');
  });

  await scenario('WebKitGTK: a caption mode, then Render cut makes a clip that plays in the gallery', async () => {
    await wd.click(await wd.el('Captions', `${FIND} return button('Captions')`));
    await wd.click(await wd.el('Karaoke', `${FIND} return button('Karaoke')`));
    // A press that lands while the panel is still being drawn is lost on a loaded machine: the
    // mode button is pressed again (choosing the same mode twice is harmless) until the sample shows it.
    await wd.until(
      'the karaoke sample',
      `${FIND} const s = byTestId('caption-sample'); if (s && s.dataset.mode === 'karaoke') return true; button('Karaoke')?.click(); return false`,
    );
    await wd.click(await wd.el('Render cut', `${FIND} return button('Render cut')`));
    const deadline = Date.now() + 180_000;
    while (findClips(server.dir).length === 0) {
      assert.ok(Date.now() < deadline, 'no rendered clip within 180 s');
      await new Promise((r) => setTimeout(r, 250)); // between two looks at the output folder
    }
    const clip = findClips(server.dir)[0];
    const name = clip.split('/').pop();
    await wd.go(historyUrl);
    await wd.click(await wd.el('the Rendered tab', `return [...document.querySelectorAll('[role="tab"]')].find((t) => /Rendered/.test(t.textContent))`));
    await wd.click(await wd.el('the clip', `${FIND} return button(arguments[0])`, `Play ${name}`));
    await wd.until('the clip playing', `const v = document.querySelector('[data-testid="clip-player"]'); return v && !v.error && v.readyState >= 2 && v.duration > 1`);
    assert.deepEqual(await videoErrors(), []);
    await wd.screenshot('webkit-clip-player-light');
    timings.rendered = Date.now() - started;
  });

  await scenario('WebKitGTK: the dark theme, and no page or video errors along the way', async () => {
    await wd.go(new URL('/settings', historyUrl).toString());
    await wd.click(await wd.el('the dark theme', `${FIND} return byTestId('theme-dark')`));
    await wd.until('dark', `return document.documentElement.classList.contains('dark')`);
    await wd.go(historyUrl);
    await wd.click(await wd.el('the first card', `${FIND} return byTestId('draft-card')`));
    await wd.until('the editor video', `const v = document.querySelector('video'); return v && v.readyState >= 3`, [], 30_000);
    await wd.screenshot('webkit-editor-dark');
    assert.deepEqual(await videoErrors(), []);
    assert.deepEqual(await errors(), []);
  });
} finally {
  if (wd) await wd.call('DELETE', '').catch(() => {});
  driver.stop();
  xvfb.stop();
  server.stop();
  console.log(`  webkit timings (ms from start): ${JSON.stringify(timings)}`);
}
finish('webkit');
