// Browser suite for layouts: a segment of the Layout lane set to Fit, undone and set again,
// rendered, and the clip's frames checked for the whole slide in the middle band over a darker
// blurred copy; screenshots in both themes.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { FAKE, STUDIO_SCRIPT, WORK, finish, importVideo, openBrowser, saveDraft, scenario, setTheme, shot, startServer, writeFakeModel } from '../harness.mjs';

const CUT_MS = 4000;
// A slide: mid-grey, white squares in the four corners, dark bars of text; the shared speech.
const video = join(WORK, 'media', 'slide talk.mp4');
if (!existsSync(video)) {
  const boxes = [[0, 0], [600, 0], [0, 320], [600, 320]].map(([x, y]) => `drawbox=x=${x}:y=${y}:w=40:h=40:color=white:t=fill`).join(',');
  const made = spawnSync('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=0x808080:s=640x360:r=10:d=5,${boxes},drawbox=x=120:y=80:w=400:h=40:color=black:t=fill`,
    '-i', join(WORK, 'media', 'speech.wav'),
    '-af', 'apad', '-t', '5', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', video,
  ]);
  if (made.status !== 0) throw new Error('could not make the test video: ' + made.stderr);
}

// The grey pixel rows of the clip's frame at `sec`, 1080 wide.
function greyFrame(clip, sec) {
  const r = spawnSync('ffmpeg', ['-v', 'error', '-ss', String(sec), '-i', clip, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-'], { maxBuffer: 1 << 24 });
  assert.equal(r.status, 0, String(r.stderr));
  assert.equal(r.stdout.length, 1080 * 1920);
  return (x, y) => r.stdout[y * 1080 + x];
}

const model = writeFakeModel('ggml-layouts.bin', STUDIO_SCRIPT);
const server = await startServer('layouts', { whisper_cli_path: FAKE, whisper_model_path: model, locale: 'en-GB' });
const { context, page } = await openBrowser({ width: 1280, height: 800 });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));
const segment = () => page.getByTestId('layout-segment').first();

try {
  await page.goto(server.url);
  await page.getByTestId('sidebar').waitFor();
  await importVideo(page, undefined, video);
  const historyUrl = page.url();
  await saveDraft(page, historyUrl.split('/').pop(), [{ start: 0, end: CUT_MS, title: 'Slide cut' }], ['tiktok']);
  await page.goto(historyUrl);

  await scenario('a segment set to Fit, undone, and set again', async () => {
    await page.getByTestId('draft-card').first().click();
    await page.getByTestId('layout-lane').waitFor();
    assert.equal(await segment().getAttribute('data-layout'), 'follow');
    await segment().click();
    await page.getByTestId('layout-choice-fit').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="layout-segment"]')?.dataset.layout === 'fit');
    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="layout-segment"]')?.dataset.layout === 'follow');
    await segment().click();
    await page.getByTestId('layout-choice-fit').click();
    await page.waitForFunction(() => document.querySelector('[data-testid="layout-segment"]')?.dataset.layout === 'fit');
    await shot(page, 'layouts-editor-light-1280x800');
  });

  await scenario('the rendered clip shows the whole slide over a blurred copy', async () => {
    await page.getByRole('button', { name: 'Render cut' }).click();
    const card = page.getByTestId('draft-card').first();
    await card.getByRole('button', { name: 'Render again' }).waitFor({ timeout: 300_000 });
    await page.getByRole('tab', { name: /Rendered/ }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="rendered-file"]').length === 1);
    const clip = await page.getByTestId('rendered-file').getAttribute('data-path');
    const at = greyFrame(clip, 1);
    // 640 x 360 fitted to 1080 wide is 608 high, centred at rows 656..1264: every corner shows.
    for (const [x, y] of [[30, 686], [1050, 686], [30, 1234], [1050, 1234]]) assert.ok(at(x, y) > 200, `corner ${x},${y}: ${at(x, y)}`);
    // Above and below: the darkened copy, not the slide's own grey.
    for (const y of [300, 1600]) assert.ok(at(540, y) > 20 && at(540, y) < 110, `band at ${y}: ${at(540, y)}`);
  }, { needs: ['a segment set to Fit, undone, and set again'] });

  await scenario('the chosen layout is kept for the cut (dark theme)', async () => {
    await setTheme(page, 'dark');
    await page.goto(historyUrl);
    await page.getByTestId('draft-card').first().click();
    await page.waitForFunction(() => document.querySelector('[data-testid="layout-segment"]')?.dataset.layout === 'fit');
    await shot(page, 'layouts-editor-dark-1280x800');
  }, { needs: ['a segment set to Fit, undone, and set again'] });

  await scenario('no page errors', async () => {
    assert.deepEqual(pageErrors, []);
  });
} finally {
  await context.close();
  server.stop();
}
finish('layouts');
