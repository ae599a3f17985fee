// Browser suite for the cut editor's images, clips and audio tracks: add them, place them, render
// from the editor and check the rendered clip's pixels and sound; reopen after a reload.
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { WORK, OUT, STUDIO_SCRIPT, FAKE, bridge, finish, importVideo, openBrowser, scenario, shot, startServer, writeFakeModel, newClips, until } from '../harness.mjs';

const ffmpeg = (...args) => execFileSync('ffmpeg', ['-v', 'error', '-y', ...args]);

// Small media made here: a red PNG twice as wide as high, a 2-second white clip, a 5 kHz tone;
// neither colour occurs in the crop of the test video.
const LOGO = join(WORK, 'logo.png');
const CLIP = join(WORK, 'broll.mp4');
const TONE = join(WORK, 'tone.wav');
ffmpeg('-f', 'lavfi', '-i', 'color=c=0xff0000:s=200x100', '-frames:v', '1', LOGO);
ffmpeg('-f', 'lavfi', '-i', 'color=c=0xffffff:s=320x240:r=25', '-t', '2', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', CLIP);
ffmpeg('-f', 'lavfi', '-i', 'aevalsrc=0.6*sin(2*PI*5000*t):s=44100', '-t', '10', TONE);

const CUT_MS = 4000;
const model = writeFakeModel('ggml-fake.bin', STUDIO_SCRIPT);
const server = await startServer('media-editor', { whisper_cli_path: FAKE, whisper_model_path: model, locale: 'en-GB' });
const { context, page } = await openBrowser({ width: 1440, height: 900 });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));

/** Picks a file in the in-page browser that stands in for the native dialog: the browser must
 *  open above the editor (a click there lands in it) and take the path by its visible label. */
async function typePath(path) {
  const dialog = page.getByRole('dialog').filter({ has: page.getByLabel('Path', { exact: true }) });
  await dialog.waitFor();
  // Sampled once its opening animation is over: a dialog still scaling in is not yet where it lands.
  await dialog.evaluate((el) => Promise.all(el.getAnimations({ subtree: true }).map((a) => a.finished.catch(() => {}))));
  const box = await dialog.boundingBox();
  const onTop = await page.evaluate(
    ([x, y]) => !!document.elementFromPoint(x, y)?.closest('[role="dialog"]')?.querySelector('[data-testid="path-prompt-input"]'),
    [box.x + box.width / 2, box.y + 12],
  );
  assert.ok(onTop, 'the file browser opened behind the editor');
  await dialog.getByLabel('Path', { exact: true }).fill(path);
  await page.getByTestId('path-prompt-submit').click();
  await dialog.waitFor({ state: 'hidden' });
}

/** Drags from the centre of `locator` by (dx, dy) pixels in small steps. */
async function dragBy(locator, dx, dy) {
  const box = await locator.boundingBox();
  assert.ok(box, 'element to drag is not visible');
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y + dy / 2, { steps: 5 });
  await page.mouse.move(x + dx, y + dy, { steps: 5 });
  await page.mouse.up();
}

/** The row's stored editor state, as the editor writes it to local storage. */
async function storedState() {
  return page.evaluate(() => {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key?.startsWith('brisklet:preview-state:')) return { key, value: JSON.parse(localStorage.getItem(key)) };
    }
    return null;
  });
}

/** The stored state once the editor's delayed write has brought it to where `ready` holds. */
async function storedWhen(ready, what) {
  let last = null;
  try {
    return await until(async () => {
      last = (await storedState())?.value;
      return last && ready(last) ? last : null;
    }, `the stored editor state where ${what}`, { timeout: 15_000 });
  } catch (err) {
    throw new Error(`${err.message}\nlast stored: ${JSON.stringify(last)?.slice(0, 600)}`);
  }
}

async function openEditor() {
  await page.getByTestId('draft-card').first().click();
  try {
    await page.getByRole('button', { name: 'Render cut' }).waitFor({ timeout: 20_000 });
  } catch (err) {
    await shot(page, 'media-editor-not-open');
    throw err;
  }
}

async function openTab(name, digit) {
  const tab = page.getByRole('tab', { name });
  if (await tab.count()) await tab.first().click();
  else {
    await page.locator('body').click({ position: { x: 2, y: 2 } });
    await page.keyboard.press(digit);
  }
}

/** Mean RGB of a w×h patch at (x, y) of the frame at `sec`. */
function meanColour(file, sec, x, y, w, h) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-ss', String(sec), '-i', file, '-frames:v', '1', '-vf', `crop=${w}:${h}:${x}:${y}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  const sum = [0, 0, 0];
  for (let i = 0; i < raw.length; i += 3) for (let c = 0; c < 3; c++) sum[c] += raw[i + c];
  const n = raw.length / 3;
  return sum.map((s) => Math.round(s / n));
}

/** RMS level (dB) of the output audio between `from` and `to` seconds in a narrow band around `hz`. */
function rmsDb(file, hz, from, to) {
  const filter = `bandpass=f=${hz}:width_type=h:w=300,astats=measure_overall=RMS_level:measure_perchannel=none`;
  const res = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-ss', String(from), '-t', String(to - from), '-i', file, '-vn', '-af', filter, '-f', 'null', '-'], { encoding: 'utf8' });
  const m = String(res.stderr).match(/RMS level dB:\s*(-?[\d.]+|-inf)/);
  assert.ok(m, `no RMS level in ffmpeg output:\n${String(res.stderr).slice(-800)}`);
  return m[1] === '-inf' ? -Infinity : Number(m[1]);
}


try {
  await page.goto(server.url);
  await page.getByTestId('sidebar').waitFor();
  await page.goto(new URL('/settings', page.url()).toString());
  await page.getByTestId('locale-en-GB').click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
  await importVideo(page);
  const historyId = page.url().split('/').pop();
  const saved = await bridge(page, 'SaveCutDraft', {
    schemaVersion: 1,
    updatedAt: new Date().toISOString(),
    historyRecordId: historyId,
    selectedPlatforms: ['instagram'],
    openedDraftKeys: [],
    cutRows: [{ start: '0', end: String(CUT_MS), contextTitle: 'Media cut', burnSubtitles: false, cutEffectStart: 'none', cutEffectEnd: 'none', removals: [], mirrorHorizontal: false }],
    subtitleStyle: {},
  });
  assert.equal(saved.error, undefined, JSON.stringify(saved));
  await page.reload();

  let state = null;
  await scenario('add an image, an audio track and a clip; place the image in the window and on the timeline', async () => {
    await openEditor();
    await openTab('Media', '2');
    await page.getByRole('button', { name: 'Add image' }).click();
    await typePath(LOGO);
    const image = page.getByTestId('image-overlay');
    await image.waitFor();
    assert.equal(await image.evaluate((el) => el.style.height), '11.25%');

    // Move it up inside the crop window, away from where the clip will sit.
    const layer = await page.getByTestId('overlay-layer').boundingBox();
    await dragBy(image, 0, -0.3 * layer.height);

    await page.getByRole('button', { name: 'Add track' }).click();
    await typePath(TONE);
    await page.getByTestId('media-tab').getByText('tone.wav').waitFor();
    await page.getByTestId('media-tab').getByText('00:10').waitFor();

    // Move the image block a quarter of the lane later: from 0 to about 1 s.
    const lane = await page.getByTestId('image-track').boundingBox();
    await dragBy(page.getByTestId('image-block'), lane.width / 4, 0);

    await openTab('Clips', '3');
    await page.getByTestId('clips-tab').getByRole('button', { name: 'Add clip' }).first().click();
    await typePath(CLIP);
    await page.getByTestId('selected-clip').waitFor();
    assert.equal(await page.getByTestId('selected-clip').getByLabel('Duration (ms) — max 2000').inputValue(), '2000');
    await page.getByTestId('clips-tab').getByText('0:00.00 · 2.0s').waitFor();
    await shot(page, 'media-editor');

    state = await storedWhen((s) => s.imageOverlays.length === 1 && s.imageOverlays[0].startMs > 500 && s.videoOverlays.length === 1 && s.audioTracks.length === 1, 'an image moved later, a clip and a track');
    assert.equal(state.imageOverlays.length, 1);
    const img = state.imageOverlays[0];
    assert.ok(Math.abs(img.startMs - 1000) <= 150, `image start ${img.startMs}`);
    assert.ok(img.y < 0.3, `image y ${img.y}`);
    assert.equal(state.videoOverlays[0].durationMs, 2000);
    assert.equal(state.audioTracks[0].volume, 0.5);
  });

  await scenario('an image move is one step: Ctrl+Z puts it back, Ctrl+Shift+Z moves it again', async () => {
    assert.ok(state, 'needs the previous scenario');
    // Into the image's time (it starts at about 1 s), where it can be grabbed.
    const bar = await page.getByTestId('seek-bar').boundingBox();
    await page.mouse.click(bar.x + bar.width * 0.5, bar.y + bar.height / 2);
    const image = page.getByTestId('image-overlay');
    await image.waitFor({ state: 'visible' });
    const top = await image.evaluate((el) => el.style.top);
    const layer = await page.getByTestId('overlay-layer').boundingBox();
    await dragBy(image, 0, 0.2 * layer.height);
    const moved = (await storedWhen((s) => s.imageOverlays[0].y !== state.imageOverlays[0].y, 'the image moved')).imageOverlays[0].y;
    assert.ok(moved > state.imageOverlays[0].y + 0.1, `image y ${moved} after the drag`);

    await page.evaluate(() => document.activeElement?.blur());
    await page.getByTestId('history-buttons').locator(':scope > span').first().hover();
    assert.match(await page.getByRole('tooltip').textContent(), /^Undo: move image/);
    await page.keyboard.press('Control+z');
    const sameAsBefore = (s) => JSON.stringify(s.imageOverlays) === JSON.stringify(state.imageOverlays);
    await storedWhen(sameAsBefore, 'the image back where it was');
    await page.waitForFunction((t) => document.querySelector('[data-testid="image-overlay"]')?.style.top === t, top);
    await page.keyboard.press('Control+Shift+Z');
    await storedWhen((s) => s.imageOverlays[0].y === moved, 'the image moved again');
    // Back to where the scenarios below expect it, the position at the start again.
    await page.keyboard.press('Control+z');
    await page.mouse.click(bar.x + 1, bar.y + bar.height / 2);
    await storedWhen((s) => sameAsBefore(s) && s.playProgress < 0.05, 'the image back and the playhead at the start');
  });

  await scenario('render from the editor: the image, the clip and the tone are in the clip', async () => {
    assert.ok(state, 'needs the previous scenario');
    await page.getByRole('button', { name: 'Render cut' }).click();
    const clips = await newClips(server.dir, { timeout: 120_000 });
    assert.equal(clips.length, 1, 'one rendered clip with a thumbnail');
    const out = clips[0];
    copyFileSync(out, join(OUT, 'media-render.mp4'));

    const img = state.imageOverlays[0];
    const ix = Math.round((img.x + img.width / 2) * 1080) - 40;
    const iy = Math.round((img.y + img.height / 2) * 1920) - 20;
    const startSec = img.startMs / 1000;
    const red = (c) => c[0] > 200 && c[1] < 60 && c[2] < 60;
    const during = meanColour(out, startSec + 1.5, ix, iy, 80, 40);
    const before = meanColour(out, Math.max(0, startSec - 0.6), ix, iy, 80, 40);
    assert.ok(red(during), `image pixels at ${startSec + 1.5}s: ${during}`);
    assert.ok(!red(before), `image already shown at ${startSec - 0.6}s: ${before}`);

    const white = (c) => c.every((v) => v > 220);
    const clipDuring = meanColour(out, 1.0, 490, 910, 100, 100);
    const clipAfter = meanColour(out, 3.0, 490, 910, 100, 100);
    assert.ok(white(clipDuring), `clip pixels at 1.0s: ${clipDuring}`);
    assert.ok(!white(clipAfter), `clip still shown at 3.0s: ${clipAfter}`);

    const tone = rmsDb(out, 5000, 0.3, 3.5);
    const speech = rmsDb(out, 1000, 0.3, 3.5);
    assert.ok(tone > speech + 6, `5 kHz band ${tone} dB vs 1 kHz band ${speech} dB`);
    console.log(`       image ${during} / ${before}, clip ${clipDuring} / ${clipAfter}, 5 kHz ${tone} dB, 1 kHz ${speech} dB`);
  });

  await scenario('reopening after a reload restores the lists; bad stored entries are dropped or defaulted', async () => {
    const stored = await storedState();
    assert.ok(stored, 'no stored editor state');
    const v = stored.value;
    v.imageOverlays.push({ filePath: '/nowhere/no-id.png' }); // no id: dropped
    v.videoOverlays.push({ id: 'vov-bad', filePath: CLIP, opacity: 7, durationMs: 'long' }); // clamped, defaulted
    v.audioTracks.push({ id: 'tr-bad', path: 42 }); // path not text: dropped
    v.audioTracks[0].durationMs = 12_000; // longer than the 10 s file: loops
    await page.evaluate(([k, value]) => localStorage.setItem(k, JSON.stringify(value)), [stored.key, v]);
    await page.reload();
    await openEditor();
    await openTab('Media', '2');
    const media = page.getByTestId('media-tab');
    await media.getByText('tone.wav').waitFor();
    await media.getByText('logo.png').waitFor();
    assert.equal(await media.getByText('no-id.png').count(), 0);
    assert.equal(await page.getByTestId('image-block').count(), 1);
    assert.equal(await page.getByTestId('audio-block').count(), 1);
    await page.getByTestId('audio-loop-mark').waitFor();
    await media.getByText('logo.png').click();
    await media.getByLabel('Opacity').waitFor();
    await shot(page, 'media-tab');
    assert.equal(await page.getByTestId('track-area').getByTestId('clip-block').count(), 2);
    await openTab('Clips', '3');
    const rows = page.getByTestId('clips-tab').getByText('broll.mp4');
    assert.equal(await rows.count(), 2);
    await page.getByTestId('clips-tab').getByText('0:00.00 · 3.0s').click();
    assert.equal(await page.getByTestId('selected-clip').getByLabel('Opacity', { exact: true }).inputValue(), '1');
    await shot(page, 'media-reopened');
  }, { needs: ['add an image, an audio track and a clip; place the image in the window and on the timeline'] });

  await scenario('while playing, the image cannot be moved and "Pause to move" stops playback; tracks play along; a clip removed from its block', async () => {
    // Back to the cut's start on the timeline, so the image is on screen from the first frame.
    const lane = await page.getByTestId('image-track').boundingBox();
    await dragBy(page.getByTestId('image-block'), -lane.width / 2, 0);
    const image = page.getByTestId('image-overlay');
    await image.waitFor({ state: 'visible' });
    await page.getByTestId('resize-se').waitFor(); // pressing its block selected it
    await page.getByRole('button', { name: 'Play' }).click();
    const pauseToMove = page.getByRole('button', { name: 'Pause to move' });
    await pauseToMove.waitFor();
    assert.equal(await page.getByTestId('resize-se').count(), 0);
    const before = await image.evaluate((el) => el.style.top);
    await dragBy(image, 0, 60);
    assert.equal(await image.evaluate((el) => el.style.top), before);
    assert.equal(await page.locator('audio[data-track-id]').evaluate((a) => a.paused), false);
    await pauseToMove.click();
    await page.getByRole('button', { name: 'Play' }).waitFor();
    assert.equal(await page.locator('audio[data-track-id]').evaluate((a) => a.paused), true);
    await shot(page, 'media-paused-selected');

    // A right-click on a clip's block asks first, and the pointer can answer there.
    const clipBlocks = page.getByTestId('track-area').getByTestId('clip-block');
    await clipBlocks.last().click({ button: 'right' });
    const ask = page.getByRole('alertdialog', { name: 'Remove this clip?' });
    await ask.getByRole('button', { name: 'Remove', exact: true }).click();
    await ask.waitFor({ state: 'detached' });
    assert.equal(await clipBlocks.count(), 1);
  }, { needs: ['add an image, an audio track and a clip; place the image in the window and on the timeline'] });

  assert.deepEqual(pageErrors, []);
} finally {
  await context.close();
  server.stop();
}
finish('media');
