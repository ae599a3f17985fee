// Browser suite for Auto-frame: focus keyframes proposed from the faces of a cut in the editor
// (listed in the Timeline panel, replaced only after a confirmation), and a card rendered with
// "Auto-frame new cuts" on; screenshots in both themes.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { FAKE, STUDIO_SCRIPT, WORK, bridge, finish, importVideo, openBrowser, scenario, setTheme, shot, startServer, writeFakeModel } from '../harness.mjs';

const CUT_MS = 4500;
const FACE = fileURLToPath(new URL('../../reframe/data/face.jpg', import.meta.url));
// A face photograph over a plain background: on the left, then after a camera cut at 2.5 s on the
// right, with the speech of the shared clip.
const video = join(WORK, 'media', 'face talk.mp4');
if (!existsSync(video)) {
  const made = spawnSync('ffmpeg', [
    '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x6a7f8c:s=640x360:r=10:d=5', '-loop', '1', '-framerate', '10', '-t', '5', '-i', FACE,
    '-i', join(WORK, 'media', 'speech.wav'),
    '-filter_complex',
    "[0:v]drawbox=x=0:y=0:w=iw:h=ih:color=0xc09060:t=fill:enable='gte(t,2.5)',format=yuv420p[bg];[1:v]scale=100:125[f];" +
      "[bg][f]overlay=x='if(lt(t,2.5),60,470)':y=100:eval=frame:shortest=1[v]",
    '-map', '[v]', '-map', '2:a', '-af', 'apad', '-t', '5', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', video,
  ]);
  if (made.status !== 0) throw new Error('could not make the test video: ' + made.stderr);
}

const model = writeFakeModel('ggml-reframe.bin', STUDIO_SCRIPT);
const server = await startServer('reframe', { whisper_cli_path: FAKE, whisper_model_path: model, locale: 'en-GB' });
const { context, page } = await openBrowser({ width: 1280, height: 800 });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));

const keyframeRows = () => page.getByTestId('keyframe-list').locator('li');

try {
  await page.goto(server.url);
  await page.getByTestId('sidebar').waitFor();
  await importVideo(page, undefined, video);
  const historyUrl = page.url();
  const historyId = historyUrl.split('/').pop();
  const saved = await bridge(page, 'SaveCutDraft', {
    schemaVersion: 1,
    updatedAt: new Date().toISOString(),
    historyRecordId: historyId,
    selectedPlatforms: ['tiktok'],
    openedDraftKeys: [],
    cutRows: [{ start: '0', end: String(CUT_MS), contextTitle: 'Face cut', burnSubtitles: false, cutEffectStart: 'none', cutEffectEnd: 'none', removals: [], mirrorHorizontal: false }],
    subtitleStyle: {},
  });
  assert.equal(saved.error, undefined, JSON.stringify(saved));
  await page.goto(historyUrl);

  await scenario('Auto-frame in the editor lists keyframes that follow the face across the cut', async () => {
    await page.getByTestId('draft-card').first().click();
    const action = page.getByTestId('auto-frame');
    await action.getByRole('button', { name: 'Auto-frame' }).click();
    await page.getByTestId('auto-frame-result').waitFor();
    const rows = await keyframeRows().allTextContents();
    assert.ok(rows.length >= 2 && rows.length <= 4, `keyframes: ${rows.join(' | ')}`);
    // Left of the frame first, the right after the cut (x as a percentage in each row).
    const xs = rows.map((r) => Number(r.match(/(\d+)%/)[1]));
    assert.ok(xs[0] <= 10 && xs[xs.length - 1] >= 90, `x: ${xs.join(', ')}`);
    await shot(page, 'reframe-editor-light-1280x800');
    // One undo takes the whole proposal back; redo brings it again.
    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="keyframe-diamond"]').length === 0);
    await page.getByRole('button', { name: 'Redo', exact: true }).click();
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="keyframe-diamond"]').length === n, rows.length);
  });

  await scenario('Auto-frame again asks before it replaces the keyframes', async () => {
    const before = await keyframeRows().count();
    await page.getByTestId('auto-frame').getByRole('button', { name: 'Auto-frame' }).click();
    const dialog = page.getByRole('alertdialog');
    await dialog.getByText('Replace the focus keyframes?').waitFor();
    await dialog.getByRole('button', { name: 'Keep them' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await keyframeRows().count(), before);
    await page.getByTestId('auto-frame').getByRole('button', { name: 'Auto-frame' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Replace' }).click();
    await page.getByTestId('auto-frame-result').waitFor();
    assert.equal(await keyframeRows().count(), before);
    await page.getByRole('button', { name: 'Back', exact: true }).click();
  }, { needs: ['Auto-frame in the editor lists keyframes that follow the face across the cut'] });

  await scenario('a card rendered with "Auto-frame new cuts" on is auto-framed', async () => {
    await setTheme(page, 'dark');
    await page.goto(historyUrl);
    // The editor left keyframes for the row: forget them, so the card has none of its own.
    await page.evaluate(() => {
      for (const key of Object.keys(localStorage)) if (key.startsWith('brisklet:preview-state:')) localStorage.removeItem(key);
    });
    await page.reload();
    const toggle = page.getByTestId('auto-frame-new-cuts');
    assert.equal(await toggle.getAttribute('aria-checked'), 'true');
    const card = page.getByTestId('draft-card').first();
    await card.getByRole('button', { name: 'Render', exact: true }).click();
    await card.getByTestId('auto-framed-badge').waitFor();
    await card.getByRole('button', { name: 'Render again' }).waitFor({ timeout: 300_000 });
    await shot(page, 'reframe-card-dark-1280x800');
    // The badge stays after a reload.
    await page.reload();
    await page.getByTestId('draft-card').first().getByTestId('auto-framed-badge').waitFor();
    await page.getByRole('tab', { name: /Rendered/ }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="rendered-file"]').length === 1);
    const clip = await page.getByTestId('rendered-file').getAttribute('data-path');
    const size = spawnSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height', '-of', 'csv=p=0', clip], { encoding: 'utf8' });
    assert.equal(size.stdout.trim(), '1080,1920');
  });

  await scenario('no page errors', async () => {
    assert.deepEqual(pageErrors, []);
  });
} finally {
  await context.close();
  server.stop();
}
finish('reframe');
