// Browser suite for a new user's first hour: jobs that survive a reload, failures a person can act
// on, serve mode as a real browser app (in-page player, downloads), and the first-run language.
import { chmodSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import assert from 'node:assert/strict';
import { FAKE, VIDEO, WORK, STUDIO_SCRIPT, bridge, finish, openBrowser, scenario, settled, shot, startServer, until, writeFakeModel } from '../harness.mjs';

// A recogniser slow enough to reload the page in the middle of it.
const slowModel = writeFakeModel('ggml-slow.bin', {
  language: 'en',
  line_delay_ms: 2500,
  segments: [
    { from: 0, to: 1000, text: ' Welcome to the studio.' },
    { from: 1000, to: 2000, text: ' Today we talk about bread' },
    { from: 2000, to: 3000, text: ' and coffee.' },
    { from: 3000, to: 4000, text: ' Then tea.' },
    { from: 4000, to: 5000, text: ' And more tea.' },
    { from: 5000, to: 6000, text: ' The end.' },
  ],
});
const fastModel = writeFakeModel('ggml-fast.bin', { ...STUDIO_SCRIPT, line_delay_ms: 0 });
const notes = join(WORK, 'notes.txt');
writeFileSync(notes, 'Shopping list: bread, coffee, tea.\n');
// An ffmpeg that waits before each run, so a render is still going when the page reloads.
const slowFFmpeg = join(WORK, 'slow-ffmpeg.sh');
writeFileSync(slowFFmpeg, '#!/bin/sh\nsleep 2\nexec ffmpeg "$@"\n');
chmodSync(slowFFmpeg, 0o755);

const english = { locale: 'en-GB' };
const errors = [];

/** Types a path into the import prompt of the home screen. */
async function importPath(page, path) {
  await page.getByTestId('nav-home').click();
  await page.getByTestId('import-video').first().click();
  await page.getByTestId('path-prompt-input').fill(path);
  await page.getByTestId('path-prompt-submit').click();
}

const waitFor = (fn, what, timeout = 60_000) => until(fn, what, { timeout, interval: 250 });

const progressOf = async (page) => Number((await page.getByTestId('progress-value').textContent()).replace('%', ''));

// --- jobs that survive a reload, and failures -------------------------------------------------
const main = await startServer('firsthour-main', { whisper_cli_path: FAKE, whisper_model_path: slowModel, output_path: join(WORK, 'clips-main') });
{
  const { context, page } = await openBrowser({ width: 1280, height: 800 }, english);
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.goto(main.url);
    await page.getByTestId('sidebar').waitFor();

    await scenario('a reload during a transcription shows its progress and live text, and can cancel it', async () => {
      await importPath(page, VIDEO);
      await page.waitForURL(/\/transcription\/tx-[0-9a-f]{16}$/);
      const url = page.url();
      await page.getByTestId('live-transcript').getByText('Welcome to the studio.').waitFor();
      const before = await progressOf(page);

      await page.reload();
      assert.equal(page.url(), url);
      await page.getByTestId('transcription-progress').waitFor();
      await page.getByTestId('live-transcript').getByText('Welcome to the studio.').waitFor();
      assert.ok((await progressOf(page)) >= before, 'progress picks up where it was');
      await page.getByTestId('status-footer').getByText('1 transcribing').waitFor();

      await page.getByRole('button', { name: 'Cancel' }).click();
      await page.getByText('Transcription cancelled').waitFor();
      const running = await bridge(page, 'ListRunningJobs');
      assert.deepEqual(running.result.transcriptions, []);
    });

    await scenario('an unknown transcription address says so and leads back to the list', async () => {
      await page.goto(new URL('/transcription/tx-0000000000000000', main.url).toString());
      await page.getByText('Transcription not found.').waitFor();
      await page.getByRole('button', { name: 'Transcriptions' }).last().click();
      await page.waitForURL(/\/history$/);
    });

    await scenario('a text file fails with the invalid-file title, its cause, and Try again', async () => {
      await importPath(page, notes);
      await page.waitForURL(/\/transcription\/tx-[0-9a-f]{16}$/);
      const first = page.url();
      await page.getByRole('heading', { name: 'Unsupported file format' }).waitFor();
      const alert = page.getByRole('alert').filter({ hasText: 'Unsupported file format' });
      assert.equal(await alert.getAttribute('data-error-kind'), 'unsupportedFormat');
      const text = await alert.textContent();
      assert.match(text, /Invalid data found when processing input/);
      assert.doesNotMatch(text, /ffmpeg version|configuration:|built with/, 'no banner dump');
      await page.getByRole('button', { name: 'Choose another file' }).waitFor();
      await shot(page, 'firsthour-failure-en');

      await page.getByRole('button', { name: 'Try again' }).click();
      await page.waitForURL((u) => /\/transcription\/tx-[0-9a-f]{16}$/.test(u.toString()) && u.toString() !== first);
      await page.getByRole('heading', { name: 'Unsupported file format' }).waitFor();
    });

    await scenario('a missing path is refused before any job starts', async () => {
      await page.goto(main.url);
      await importPath(page, '/nowhere/missing video.mp4');
      const alert = page.getByRole('alert').filter({ hasText: 'File not found' });
      await alert.waitFor();
      assert.match(await alert.getAttribute('data-error-kind'), /fileNotFound/);
      assert.doesNotMatch(page.url(), /\/transcription\//);
      const running = await bridge(page, 'ListRunningJobs');
      assert.deepEqual(running.result.transcriptions, []);
      const call = await bridge(page, 'TranscribeFile', '/nowhere/missing video.mp4', '');
      assert.equal(call.error, 'transcribe file: open /nowhere/missing video.mp4: no such file or directory');
    });
  } finally {
    await context.close();
    main.stop();
  }
}

// --- a render job survives a reload ------------------------------------------------------------
const render = await startServer('firsthour-render', { ffmpeg_path: slowFFmpeg, output_path: join(WORK, 'clips-render') });
{
  const { context, page } = await openBrowser({ width: 1280, height: 800 }, english);
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.goto(render.url);
    await page.getByTestId('sidebar').waitFor();
    await scenario('a reload during a render shows the job and it can still be cancelled', async () => {
      const started = await bridge(page, 'StartCutJob', {
        historyRecordId: '',
        sourceFilePath: VIDEO,
        platforms: ['instagram', 'tiktok'],
        ranges: [{ startMs: 0, endMs: 2000, burnSubtitles: false }],
      });
      assert.match(started.result ?? started.error, /^job-[0-9a-f]{16}$/);
      await page.reload();
      const toast = page.getByTestId('cut-job-toast');
      await toast.getByText('Background cuts').waitFor({ timeout: 15_000 });
      await toast.getByText(/^(Instagram|TikTok) · /).waitFor();
      assert.equal(await page.getByTestId('work-light').getAttribute('data-busy'), 'true', 'the light is not green while work runs');
      await shot(page, 'firsthour-render-reload');
      await toast.getByRole('button', { name: 'Cancel' }).click();
      await toast.waitFor({ state: 'detached' });
      await waitFor(async () => (await bridge(page, 'ListRunningJobs')).result.cutJobs.length === 0, 'the job to end');
      assert.equal(await page.getByTestId('work-light').getAttribute('data-busy'), 'false');
    });
  } finally {
    await context.close();
    render.stop();
  }
}

// --- serve mode plays and downloads rendered clips; screenshots ----------------------------------
const clips = await startServer('firsthour-clips', { whisper_cli_path: FAKE, whisper_model_path: fastModel, output_path: join(WORK, 'clips-serve') });
{
  const { context, page } = await openBrowser({ width: 1280, height: 800 }, { ...english, acceptDownloads: true });
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.goto(clips.url);
    await page.getByTestId('sidebar').waitFor();

    await scenario('in serve mode a rendered clip plays in the page and downloads', async () => {
      const info = await bridge(page, 'GetStartupInfo');
      assert.equal(info.result.mode, 'serve');
      const tx = await bridge(page, 'TranscribeFile', VIDEO, '');
      assert.match(tx.result, /^tx-/);
      const historyId = await waitFor(async () => (await bridge(page, 'ListTranscriptionHistory')).result?.[0]?.id, 'the transcript');
      const job = await bridge(page, 'StartCutJob', {
        historyRecordId: historyId,
        sourceFilePath: VIDEO,
        platforms: ['instagram'],
        ranges: [{ startMs: 0, endMs: 2000, burnSubtitles: false }],
      });
      assert.match(job.result ?? job.error, /^job-/);
      const clip = await waitFor(async () => (await bridge(page, 'ListCutsForHistory', historyId)).result?.find((c) => c.success)?.files?.[0], 'the clip', 120_000);

      await page.goto(clips.url);
      const name = basename(clip);
      await page.getByTestId('latest-clips').waitFor();
      await page.getByRole('button', { name: `Play ${name}` }).click();
      const player = page.getByTestId('clip-player');
      await player.waitFor();
      await page.waitForFunction(() => {
        const v = document.querySelector('[data-testid="clip-player"]');
        return v && v.readyState >= 2 && v.duration > 1;
      });
      await shot(page, 'firsthour-clip-player');
      await page.keyboard.press('Escape');

      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('link', { name: `Download ${name}` }).click()]);
      assert.equal(download.suggestedFilename(), name);
      const saved = join(WORK, 'downloaded.mp4');
      await download.saveAs(saved);
      assert.equal(statSync(saved).size, statSync(clip).size);
      assert.deepEqual(readFileSync(saved).subarray(4, 8).toString(), 'ftyp');
    });

    await scenario('screenshots of home, list and failure in both languages, themes and sizes', async () => {
      const englishOnly = ['Video workflow', 'Standby', 'Collapse menu', 'Expand menu', 'Recent transcriptions', 'Transcription failed', 'Try again'];
      for (const locale of ['en-GB', 'pt-BR']) {
        for (const theme of ['light', 'dark']) {
          await page.goto(new URL('/settings', clips.url).toString());
          await page.getByTestId(`theme-${theme}`).click();
          await page.getByTestId(`locale-${locale}`).click();
          for (const [width, height] of [[1024, 768], [1280, 800]]) {
            await page.setViewportSize({ width, height });
            const tag = `${locale}-${theme}-${width}`;
            await page.getByTestId('nav-home').click();
            await page.getByTestId('transcription-card').first().waitFor();
            await checkScreen(page, locale, englishOnly);
            await page.getByTestId('transcription-card').first().scrollIntoViewIfNeeded();
            await shot(page, `firsthour-home-${tag}`);
            await page.getByTestId('nav-history').click();
            await page.getByTestId('transcription-card').first().waitFor();
            await checkScreen(page, locale, englishOnly);
            await shot(page, `firsthour-list-${tag}`);
            const before = page.url();
            await importPath(page, notes);
            // Each step apart, so a failure says which one did not happen.
            await page.waitForURL((u) => /\/transcription\/tx-[0-9a-f]{16}$/.test(u.toString()) && u.toString() !== before);
            const failure = page.getByTestId('transcription-progress').getByRole('alert');
            await failure.waitFor();
            assert.equal(await failure.getAttribute('data-error-kind'), 'unsupportedFormat', await failure.textContent());
            await checkScreen(page, locale, englishOnly);
            await shot(page, `firsthour-failure-${tag}`);
          }
        }
      }
    });
  } finally {
    await context.close();
    clips.stop();
  }
}

/** Badges stay inside their cards; a Portuguese screen shows none of the English labels. */
async function checkScreen(page, locale, englishOnly) {
  await page.waitForFunction((l) => document.documentElement.lang === l, locale);
  await settled(page);
  const clipped = await page.evaluate(() => {
    const out = [];
    for (const card of document.querySelectorAll('[data-testid="transcription-card"]')) {
      const box = card.getBoundingClientRect();
      for (const el of card.querySelectorAll('span')) {
        const r = el.getBoundingClientRect();
        if (r.width > 0 && (r.right > box.right + 0.5 || r.left < box.left - 0.5)) out.push(el.textContent);
      }
    }
    return out;
  });
  assert.deepEqual(clipped, [], 'nothing sticks out of a card');
  if (locale === 'pt-BR') {
    const text = await page.locator('body').innerText();
    for (const label of englishOnly) assert.ok(!text.includes(label), `English "${label}" on a Portuguese screen`);
  }
}

// --- first-run language and the bare address ---------------------------------------------------
const lang = await startServer('firsthour-lang', {});
{
  const firstScreen = async (browserLocale) => {
    const { context, page } = await openBrowser({ width: 1280, height: 800 }, { locale: browserLocale });
    await page.goto(lang.url);
    await page.getByTestId('sidebar').waitFor();
    await page.locator('html[data-locale-chosen="true"]').waitFor({ state: 'attached' });
    await settled(page);
    return { context, page, home: await page.getByTestId('nav-home').textContent() };
  };

  await scenario('with nothing stored, an English browser gets English and others Portuguese', async () => {
    for (const [browserLocale, want] of [['en-GB', 'Home'], ['en-US', 'Home'], ['de-DE', 'Início'], ['pt-BR', 'Início']]) {
      const { context, home } = await firstScreen(browserLocale);
      await context.close();
      assert.equal(home.trim(), want, browserLocale);
    }
  });

  await scenario('a stored choice wins over the browser language', async () => {
    const { context, page } = await firstScreen('en-GB');
    await page.getByTestId('nav-settings').click();
    await page.getByTestId('locale-pt-BR').click();
    await waitFor(async () => (await bridge(page, 'GetStartupInfo')).result.storedLocale === 'pt-BR', 'the stored locale');
    await context.close();
    const again = await firstScreen('en-GB');
    await again.context.close();
    assert.equal(again.home.trim(), 'Início');
  });

  await scenario('the bare address explains which address to open', async () => {
    const { context, page } = await openBrowser();
    try {
      await page.goto(new URL('/', lang.url).origin + '/');
      await page.getByText('Open the address printed when Brisklet started').waitFor();
      const res = await fetch(new URL('/__bridge/call/GetAppVersion', lang.url).origin + '/__bridge/call/GetAppVersion', { method: 'POST', body: '[]' });
      assert.equal(res.status, 401, 'a call without the token header is refused');
    } finally {
      await context.close();
    }
  });
  lang.stop();
}

await scenario('no uncaught page errors', async () => {
  assert.deepEqual(errors, []);
});

finish('firsthour');
