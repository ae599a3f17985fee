// Browser suite for the cut editor: play through the preview route without re-rendering per
// frame, draw a removal, tighten (the filler "um"), add a focus keyframe, undo and redo them,
// style the captions, render from the editor and compare the clip with the preview; reopen after a
// reload; hand-edited captions after a transcript edit; "Tighten all drafts" and its undo;
// screenshots in both themes.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { WORK, OUT, STUDIO_SCRIPT, FAKE, bridge, finish, importVideo, openBrowser, scenario, shot, startServer, writeFakeModel, setTheme, findClips, newClips, seeked, settled, until } from '../harness.mjs';

const CUT_MS = 4000;
// The studio talk with a filler word for Tighten to find.
const segments = STUDIO_SCRIPT.segments.map((x, i) => (i === 0 ? { ...x, text: ' Welcome to the studio, um.' } : x));
const model = writeFakeModel('ggml-fake.bin', { ...STUDIO_SCRIPT, segments });
const server = await startServer('editor', { whisper_cli_path: FAKE, whisper_model_path: model, locale: 'en-GB' });
const { context, page } = await openBrowser({ width: 1440, height: 900 });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));

async function dragBetween(from, to, steps = 8) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

async function openEditor() {
  await page.getByTestId('draft-card').first().click();
  await page.getByRole('button', { name: 'Render cut' }).waitFor();
}

async function storedState() {
  return page.evaluate(() => {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key?.startsWith('brisklet:preview-state:')) return JSON.parse(localStorage.getItem(key));
    }
    return null;
  });
}

const renders = () => page.evaluate(() => ({ ...(window.__briskletEditorRenders ?? {}) }));

/** The tooltip of the Undo (0) or Redo (1) button, read by hovering it. */
async function historyTooltip(index) {
  // From outside the buttons: a tooltip opens when the pointer comes onto its button.
  await page.mouse.move(4, 4, { steps: 3 });
  await page.getByTestId('history-buttons').locator(':scope > span').nth(index).hover();
  const tip = page.getByRole('tooltip');
  await tip.waitFor();
  const text = await tip.textContent();
  // Off the button in steps: the tooltip closes once the pointer is seen outside it.
  await page.mouse.move(2, 2, { steps: 5 });
  await page.mouse.move(4, 4);
  await tip.waitFor({ state: 'detached' });
  return text;
}

/** The stored state once the editor's delayed write has brought it to where `ready` holds. */
async function storedWhen(ready, what = String(ready)) {
  let last = null;
  try {
    return await until(async () => {
      last = await storedState();
      return last && ready(last) ? last : null;
    }, `the stored editor state where ${what}`, { timeout: 15_000 });
  } catch (err) {
    throw new Error(`${err.message}\nlast stored: ${JSON.stringify(last)?.slice(0, 600)}`);
  }
}

/** Seeks by clicking the seek bar at a fraction of the range, and waits for the frame there. */
async function seekTo(fraction) {
  const bar = await page.getByTestId('seek-bar').boundingBox();
  await page.mouse.click(bar.x + bar.width * fraction, bar.y + bar.height / 2);
  await seeked(page);
  await settled(page);
}

/** RGB pixels of an image file (PNG or a video frame) through ffmpeg. */
function pixels(args, width, height) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', ...args, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 64 << 20 });
  assert.equal(raw.length, width * height * 3, 'unexpected frame size');
  return { raw, width, height };
}

// A box colour that the test pattern never shows (its colours are saturated and bright).
const BOX = [0x60, 0x30, 0x90];
const isBox = (r, g, b) => Math.abs(r - BOX[0]) < 30 && Math.abs(g - BOX[1]) < 30 && Math.abs(b - BOX[2]) < 30;

/** Centre of the tallest band of rows where the box colour covers over a tenth of the width, as a fraction of the height. */
function boxBandCentre({ raw, width, height }) {
  let best = null;
  let run = null;
  for (let y = 0; y < height; y++) {
    let n = 0;
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      if (isBox(raw[i], raw[i + 1], raw[i + 2])) n++;
    }
    if (n > width * 0.1) {
      run = run ? { ...run, end: y } : { start: y, end: y };
      if (!best || run.end - run.start > best.end - best.start) best = { ...run };
    } else run = null;
  }
  assert.ok(best, 'no caption box found');
  return (best.start + best.end + 1) / 2 / height;
}


/**
 * Centre of the pure green pixels (the lit word's colour) over the caption box (its rows and
 * columns, so the video's own colours never count), as fractions of the frame.
 */
function litCentre({ raw, width, height }) {
  let top = height, bottom = -1, left = width, right = -1;
  for (let y = 0; y < height; y++) {
    let n = 0, lo = width, hi = -1;
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      if (isBox(raw[i], raw[i + 1], raw[i + 2])) {
        n++;
        lo = Math.min(lo, x);
        hi = Math.max(hi, x);
      }
    }
    if (n > width * 0.05) {
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
      left = Math.min(left, lo);
      right = Math.max(right, hi);
    }
  }
  assert.ok(bottom >= 0, 'no caption box found');
  let n = 0, sx = 0, sy = 0;
  for (let y = top; y <= bottom; y++) {
    for (let x = left; x <= right; x++) {
      const i = (y * width + x) * 3;
      if (raw[i + 1] > 200 && raw[i] < 90 && raw[i + 2] < 90) {
        n++;
        sx += x;
        sy += y;
      }
    }
  }
  assert.ok(n > 20, `no lit word found (${n} pixels)`);
  return { x: sx / n / width, y: sy / n / height };
}

const probe = (file, entries) =>
  execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', entries, '-of', 'csv=p=0', file], { encoding: 'utf8' }).trim();

let historyUrl = '';
let previewCaptionY = null;
let captionAtMs = 0;
let removal = null;
let removedMs = 0;

try {
  await page.goto(server.url);
  await page.getByTestId('sidebar').waitFor();
  await importVideo(page);
  historyUrl = page.url();
  await page.goto(new URL('/settings', historyUrl).toString());
  await page.getByTestId('locale-en-GB').click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();
  const historyId = historyUrl.split('/').pop();
  const saved = await bridge(page, 'SaveCutDraft', {
    schemaVersion: 1,
    updatedAt: new Date().toISOString(),
    historyRecordId: historyId,
    selectedPlatforms: ['instagram'],
    openedDraftKeys: [],
    cutRows: [{ start: '0', end: String(CUT_MS), contextTitle: 'Editor cut', burnSubtitles: true, cutEffectStart: 'none', cutEffectEnd: 'none', removals: [], mirrorHorizontal: false }],
    subtitleStyle: {},
  });
  assert.equal(saved.error, undefined, JSON.stringify(saved));
  await page.goto(historyUrl);

  await scenario('"Tighten all drafts" adds the filler removal to the draft and Undo takes it back', async () => {
    await page.getByTestId('tighten-all').click();
    await page.getByTestId('tighten-all-run').click();
    await page.getByTestId('tighten-all-summary').getByText('Drafts tightened: 1 · saves 0.5 s').waitFor();
    let state = await storedState();
    assert.deepEqual(state.removals.map((r) => r.reason), ['filler'], JSON.stringify(state.removals));
    await shot(page, 'workspace-tighten-all');
    await page.getByTestId('tighten-all-undo').click();
    await page.getByTestId('tighten-all-undo').waitFor({ state: 'detached' });
    state = await storedState();
    assert.deepEqual(state.removals, []);
    await page.keyboard.press('Escape');
    await setTheme(page, 'dark');
    await page.goto(historyUrl);
    await page.getByTestId('tighten-all').click();
    await shot(page, 'workspace-tighten-dark');
    await page.keyboard.press('Escape');
    await setTheme(page, 'system');
    await page.goto(historyUrl);
  });

  await scenario('the video plays through the preview route and playback does not re-render the editor', async () => {
    await openEditor();
    const video = page.locator('video').first();
    assert.match(await video.getAttribute('src'), /\/preview\?path=.*token=/);
    await page.getByRole('button', { name: 'Play' }).waitFor();
    await page.waitForFunction(() => !document.querySelector('[data-testid="video-zone"] button[disabled]') && document.querySelector('video').readyState >= 3);
    // The caption blocks fetched on opening arrive first (a document change, which renders).
    await page.getByTestId('caption-block').first().waitFor();
    await page.getByRole('button', { name: 'Play' }).click();
    await page.getByRole('button', { name: 'Pause' }).waitFor();
    // Playing for real: the clock has moved since the press.
    await page.waitForFunction(() => document.querySelector('video').currentTime > 0.2);
    const before = await renders();
    const t0 = await video.evaluate((v) => v.currentTime);
    // A second of the video's own time, however long the machine takes to play it.
    await page.waitForFunction((from) => document.querySelector('video').currentTime >= from + 1, t0);
    const after = await renders();
    // Per-frame rendering would mean about 30 renders in a second of playback; a buffering stall
    // on a loaded machine may change the player's state once or twice, which is not what this guards.
    for (const name of ['CutEditor', 'VideoZone', 'TrackArea', 'SeekBar']) {
      assert.ok(after[name] - before[name] <= 2, `${name} rendered ${after[name] - before[name]} times during a second of playback`);
    }
    // The range ends at 4 s: playback stops by itself there.
    await page.getByRole('button', { name: 'Play' }).waitFor({ timeout: 6000 });
    const end = await video.evaluate((v) => v.currentTime);
    assert.ok(end <= CUT_MS / 1000 + 0.1, `playback ran past the range end: ${end}`);
  });

  await scenario('a drag across the track area makes a removal listed in the Timeline tab', async () => {
    // The empty states speak the chosen language (en-GB here).
    await page.getByText('No removals', { exact: true }).waitFor();
    await page.getByText('No focus keyframes', { exact: true }).waitFor();
    await page.getByTestId('removal-hint').filter({ hasText: 'Drag across the tracks to cut a part out, or press R' }).waitFor();
    const area = await page.getByTestId('track-area').boundingBox();
    const y = area.y + 12;
    await dragBetween({ x: area.x + area.width * 0.6, y }, { x: area.x + area.width * 0.8, y });
    await page.getByTestId('removal-block').waitFor();
    const list = page.getByTestId('removal-list').locator('li');
    assert.equal(await list.count(), 1);
    const state = await storedWhen((s) => s.removals.length === 1, 'one removal');
    removal = state.removals[0];
    assert.ok(Math.abs(removal.startMs - 2400) < 80 && Math.abs(removal.endMs - 3200) < 80, JSON.stringify(removal));
  });

  await scenario('a drag on the video moves the crop window and makes a snap keyframe', async () => {
    await seekTo(0.25);
    const box = await page.getByTestId('video-box').boundingBox();
    const y = box.y + box.height / 2;
    await dragBetween({ x: box.x + box.width / 2, y }, { x: box.x + box.width * 0.2, y });
    await page.getByTestId('keyframe-diamond').waitFor();
    await page.getByTestId('keyframe-list').locator('li').first().waitFor();
    const state = await storedWhen((s) => s.focusKeyframes.length === 1, 'one focus keyframe');
    assert.equal(state.focusKeyframes[0].transition, 'snap');
    assert.ok(state.focusKeyframes[0].x < 0.2, `x ${state.focusKeyframes[0].x}`);
  });

  await scenario('Ctrl+Z and the Undo button take the keyframe and the removal back; Ctrl+Shift+Z and Redo restore them', async () => {
    await page.evaluate(() => document.activeElement?.blur());
    assert.match(await historyTooltip(0), /^Undo: add focus keyframe/);
    await page.keyboard.press('Control+z');
    await page.getByTestId('keyframe-diamond').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('keyframe-list').count(), 0);
    await storedWhen((s) => s.focusKeyframes.length === 0, 'no focus keyframe');
    assert.match(await historyTooltip(0), /^Undo: add removal/);
    assert.match(await historyTooltip(1), /^Redo: add focus keyframe/);

    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    await page.getByTestId('removal-block').waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('removal-list').count(), 0);
    await storedWhen((s) => s.removals.length === 0, 'no removal');
    assert.equal(await page.getByRole('button', { name: 'Undo', exact: true }).isDisabled(), true);
    assert.match(await historyTooltip(0), /^Nothing to undo/);

    await page.keyboard.press('Control+Shift+Z');
    await page.getByTestId('removal-list').locator('li').waitFor();
    const back = await storedWhen((s) => s.removals.length === 1, 'the removal back');
    assert.deepEqual(back.removals, [removal]);
    await page.getByRole('button', { name: 'Redo', exact: true }).click();
    await page.getByTestId('keyframe-list').locator('li').waitFor();
    const state = await storedWhen((s) => s.focusKeyframes.length === 1, 'the keyframe back');
    assert.deepEqual(state.removals, [removal]);
    assert.equal(await page.getByRole('button', { name: 'Redo', exact: true }).isDisabled(), true);
  }, { needs: ['a drag across the track area makes a removal listed in the Timeline tab', 'a drag on the video moves the crop window and makes a snap keyframe'] });

  await scenario('Tighten previews the time saved and Apply lists the filler removal with its reason', async () => {
    await page.getByRole('button', { name: 'Tighten', exact: true }).click();
    await page.getByTestId('tighten-preview').getByText('Saves 0.5 s (removals: 1)').waitFor();
    await page.getByTestId('tighten-apply').click();
    const filler = page.getByTestId('removal-list').locator('li[data-reason="filler"]');
    await filler.waitFor();
    assert.equal(await filler.getAttribute('title'), 'Filler word');
    assert.equal(await page.getByTestId('removal-list').locator('li').count(), 2);
    await page.getByTestId('tighten-preview').getByText('Nothing to tighten').waitFor();
    const state = await storedWhen((s) => s.removals.length === 2, 'two removals');
    removedMs = state.removals.reduce((sum, r) => sum + r.endMs - r.startMs, 0);
    await shot(page, 'editor-tighten');
  }, { needs: ['Ctrl+Z and the Undo button take the keyframe and the removal back; Ctrl+Shift+Z and Redo restore them'] });

  await scenario('captions: blocks on their track, drawn over the crop window with the chosen box', async () => {
    await page.getByTestId('caption-block').first().waitFor();
    await page.getByRole('tab', { name: 'Captions' }).click();
    await page.getByRole('button', { name: 'Animation' }).click();
    await page.getByRole('button', { name: 'None', exact: true }).click();
    await page.getByRole('switch', { name: 'Background box' }).click();
    await page.getByRole('button', { name: 'Background box' }).click();
    await page.getByLabel('Colour', { exact: true }).fill('#603090');
    await page.getByRole('spinbutton', { name: 'Opacity %' }).fill('100');
    await storedWhen((s) => s.subtitleStyle.boxEnabled && s.subtitleStyle.boxColor.toLowerCase() === '#603090@1.00', 'the opaque purple box');
    await seekTo(0.25);
    captionAtMs = Math.round(CUT_MS * 0.25);
    const file = join(OUT, 'editor-preview-crop.png');
    await page.getByTestId('crop-window').screenshot({ path: file });
    const size = await page.getByTestId('crop-window').boundingBox();
    const w = Math.round(size.width);
    const h = Math.round(size.height);
    previewCaptionY = boxBandCentre(pixels(['-i', file, '-vf', `scale=${w}:${h}`], w, h));
    assert.ok(previewCaptionY > 0.6, `caption box centre at ${previewCaptionY} of the height`);
    await shot(page, 'editor-captions');
  });

  await scenario('"Render cut" renders the range less the removal with captions where the preview drew them', async () => {
    assert.ok(removal && removedMs > 0 && previewCaptionY !== null, 'needs the previous scenarios');
    await page.getByRole('button', { name: 'Render cut' }).click();
    await page.getByRole('button', { name: 'Render cut' }).waitFor({ state: 'detached' });
    const clips = await newClips(server.dir);
    assert.equal(clips.length, 1, 'one rendered clip');
    const out = clips[0];
    const duration = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', out], { encoding: 'utf8' }).trim());
    const [num, den] = probe(out, 'stream=r_frame_rate').split('/').map(Number);
    const frame = den ? den / num : 1 / 25;
    const expected = (CUT_MS - removedMs) / 1000;
    assert.ok(Math.abs(duration - expected) <= frame + 1e-3, `clip lasts ${duration} s, expected ${expected} s within ${frame}`);
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-ss', String(captionAtMs / 1000), '-i', out, '-frames:v', '1', join(OUT, 'editor-rendered-frame.png')]);
    const renderedY = boxBandCentre(pixels(['-ss', String(captionAtMs / 1000), '-i', out], 1080, 1920));
    assert.ok(Math.abs(renderedY - previewCaptionY) <= 0.03, `caption box at ${renderedY} in the clip, ${previewCaptionY} in the preview`);
  }, { needs: ['Tighten previews the time saved and Apply lists the filler removal with its reason', 'captions: blocks on their track, drawn over the crop window with the chosen box'] });

  await scenario('a refused render start closes the editor and shows the cause on the card', async () => {
    const refusal = 'start cut job: this cut is already rendering (job job-00000000000000ff)';
    const route = '**/__bridge/call/StartCutJob';
    await page.route(route, (r) => r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ error: refusal }) }));
    try {
      await openEditor();
      await page.getByRole('button', { name: 'Render cut' }).click();
      await page.getByRole('button', { name: 'Render cut' }).waitFor({ state: 'detached' });
      await page.getByTestId('draft-card').getByRole('alert').filter({ hasText: refusal }).waitFor();
    } finally {
      await page.unroute(route);
    }
  });

  await scenario('reopening after a reload restores removals, keyframes, style, mirror and position', async () => {
    await openEditor();
    await page.getByRole('button', { name: 'Mirror video' }).click();
    await seekTo(0.4);
    await storedWhen((s) => s.mirrorHorizontal && Math.abs(s.playProgress - 0.4) < 0.05, 'mirrored at 40 %');
    const shownTime = await page.getByTestId('seek-time').textContent();
    await page.reload();
    await openEditor();
    await page.getByTestId('removal-block').first().waitFor();
    assert.equal(await page.getByTestId('removal-list').locator('li').count(), 2);
    assert.equal(await page.getByTestId('keyframe-diamond').count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Mirror video' }).getAttribute('aria-pressed'), 'true');
    await page.waitForFunction(() => document.querySelector('video').readyState >= 2);
    await page
      .waitForFunction((t) => document.querySelector('[data-testid="seek-time"]')?.textContent === t, shownTime, { timeout: 10_000 })
      .catch(() => {});
    assert.equal(await page.getByTestId('seek-time').textContent(), shownTime);
    const state = await storedState();
    assert.equal(state.subtitleStyle.boxEnabled, true);
    assert.equal(state.subtitleStyle.animationEffect, 'none');
    await page.getByRole('tab', { name: 'Captions' }).click();
    assert.equal(await page.getByRole('switch', { name: 'Background box' }).getAttribute('aria-checked'), 'true');
  }, { needs: ['Tighten previews the time saved and Apply lists the filler removal with its reason', 'captions: blocks on their track, drawn over the crop window with the chosen box'] });

  await scenario('word captions: each mode changes the sample; the lit word renders where the preview lights it', async () => {
    await page.getByRole('tab', { name: 'Captions' }).click();
    const sample = page.getByTestId('caption-sample');
    const looks = () => sample.locator('span').evaluateAll((spans) => spans.map((s) => s.dataset.look).join(','));
    const seen = new Set();
    for (const mode of ['Highlight', 'Karaoke', 'Pop', 'Classic', 'Highlight']) {
      await page.getByRole('button', { name: mode, exact: true }).click();
      await page.waitForFunction((m) => document.querySelector('[data-testid="caption-sample"]')?.dataset.mode === m, mode.toLowerCase());
      seen.add(`${mode}:${await looks()}`);
    }
    await page.waitForFunction(() => document.querySelector('[data-testid="caption-sample"] [data-look="lit"]'));
    assert.ok(seen.size >= 4, `the sample did not change with the mode: ${[...seen].join(' | ')}`);
    await page.getByLabel('Word colour', { exact: true }).fill('#00ff00');
    // The lit word on its rounded box, drawn in the preview and the clip alike.
    await page.getByLabel('Word box', { exact: true }).check();
    await shot(page, 'editor-word-captions-panel');

    // The middle of a word of the layout the preview draws from (range-relative, before any removal).
    const state = await storedWhen((s) => s.subtitleStyle.highlightColor === '#00ff00' && s.subtitleStyle.highlightBoxColor !== '', 'the green word on its box');
    assert.equal(state.subtitleStyle.captionMode, 'highlight');
    assert.equal(state.subtitleStyle.highlightBoxColor, '#000000');
    const historyId = historyUrl.split('/').pop();
    const cues = await bridge(page, 'GetSubtitleCues', { historyId, startMs: 0, endMs: CUT_MS, styleJson: '', removals: state.removals, manualOffsetMs: 0 });
    const layout = await bridge(page, 'GetCaptionLayout', { historyId, startMs: 0, endMs: CUT_MS, removals: state.removals, cues: cues.result, style: state.subtitleStyle });
    assert.equal(layout.error, undefined, JSON.stringify(layout));
    const firstRemoval = Math.min(...state.removals.map((r) => r.startMs));
    const word = layout.result.screens.flatMap((s) => s.words).find((w) => (w.activeFromMs + w.activeToMs) / 2 < firstRemoval - 200 && w.activeToMs - w.activeFromMs >= 200);
    assert.ok(word, 'no word before the first removal');
    await seekTo((word.activeFromMs + word.activeToMs) / 2 / CUT_MS);
    const atS = await page.locator('video').first().evaluate((v) => v.currentTime);
    assert.ok(atS * 1000 >= word.activeFromMs && atS * 1000 < word.activeToMs, `seeked to ${atS} s, outside ${word.text}`);
    const file = join(OUT, 'editor-word-preview-crop.png');
    await page.getByTestId('crop-window').screenshot({ path: file });
    const size = await page.getByTestId('crop-window').boundingBox();
    const w = Math.round(size.width);
    const h = Math.round(size.height);
    const preview = litCentre(pixels(['-i', file, '-vf', `scale=${w}:${h}`], w, h));

    const before = new Set(findClips(server.dir));
    await page.getByRole('button', { name: 'Render cut' }).click();
    await page.getByRole('button', { name: 'Render cut' }).waitFor({ state: 'detached' });
    const fresh = await newClips(server.dir, { before });
    assert.equal(fresh.length, 1, 'one new clip');
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-ss', String(atS), '-i', fresh[0], '-frames:v', '1', join(OUT, 'editor-word-rendered-frame.png')]);
    const rendered = litCentre(pixels(['-ss', String(atS), '-i', fresh[0]], 1080, 1920));
    assert.ok(Math.abs(rendered.x - preview.x) <= 0.03 && Math.abs(rendered.y - preview.y) <= 0.03,
      `lit word at ${JSON.stringify(rendered)} in the clip, ${JSON.stringify(preview)} in the preview`);
    await openEditor();
  });

  await scenario('caption blocks edited by hand outlive a transcript edit with a notice; "Use the new transcript" brings the correction', async () => {
    // The editor is still open from the previous scenario.
    const firstBlock = page.getByTestId('caption-block').first();
    await firstBlock.click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Edit block' }).click();
    const blockDialog = page.getByRole('dialog').filter({ has: page.locator('textarea') });
    await blockDialog.locator('textarea').fill('Edited by hand');
    await blockDialog.getByRole('button', { name: 'Save', exact: true }).click();
    await blockDialog.waitFor({ state: 'detached' });
    await page.getByTestId('caption-block').filter({ hasText: 'Edited by hand' }).first().waitFor();
    const texts = await page.getByTestId('caption-block').allTextContents();
    await shot(page, 'editor-caption-edited');
    assert.ok(texts.some((x) => x.includes('Edited by hand')), `caption blocks: ${JSON.stringify(texts)}`);
    await page.getByRole('button', { name: 'Back', exact: true }).click();

    const panel = page.getByTestId('transcript-panel');
    await panel.locator('[data-word-index]').filter({ hasText: /^Welcome$/ }).first().click();
    const input = panel.getByTestId('transcript-word-input');
    await input.fill('Hello');
    await input.press('Enter');
    await panel.locator('[data-edited="true"]').filter({ hasText: /^Hello$/ }).waitFor();

    await openEditor();
    const notice = page.getByRole('status').filter({ hasText: 'The transcript changed' });
    await notice.waitFor();
    await page.getByTestId('caption-block').filter({ hasText: 'Edited by hand' }).waitFor();
    await shot(page, 'editor-transcript-changed');
    await notice.getByRole('button', { name: 'Use the new transcript' }).click();
    await notice.waitFor({ state: 'detached' });
    await page.getByTestId('caption-block').filter({ hasText: /Hello/ }).first().waitFor();
    assert.equal(await page.getByTestId('caption-block').filter({ hasText: 'Edited by hand' }).count(), 0);
    await page.getByRole('button', { name: 'Back', exact: true }).click();
  });

  await scenario('screenshots of the editor in both themes at 1024×768, 1280×800 and 1920×1080', async () => {
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme);
      await page.goto(historyUrl);
      await openEditor();
      await page.waitForFunction(() => document.querySelector('video').readyState >= 2);
      for (const [w, h] of [[1024, 768], [1280, 800], [1920, 1080]]) {
        await page.setViewportSize({ width: w, height: h });
        await seekTo(0.25);
        // The ruler's playhead and the lanes' playhead stand on one time scale.
        const centre = async (id) => {
          const b = await page.getByTestId(id).boundingBox();
          return b.x + b.width / 2;
        };
        const apart = Math.abs((await centre('seek-playhead')) - (await centre('track-playhead')));
        assert.ok(apart <= 2, `playheads ${apart.toFixed(1)} px apart at ${w}×${h}`);
        await shot(page, `editor-${theme}-${w}x${h}`);
        // Nothing of the editor's column or inspector is cut off at the right.
        const inspector = await page.getByRole('complementary', { name: 'Inspector' }).boundingBox();
        assert.ok(inspector.x + inspector.width <= w + 1, `inspector overflows at ${w}×${h}`);
      }
      // A step to undo, its tooltip shown, then taken back.
      await page.getByRole('button', { name: 'Mirror video' }).click();
      await page.getByTestId('history-buttons').locator(':scope > span').first().hover();
      await page.getByRole('tooltip').waitFor();
      assert.match(await page.getByRole('tooltip').textContent(), /^Undo: mirror video/);
      await shot(page, `editor-undo-${theme}`);
      await page.getByRole('button', { name: 'Undo', exact: true }).click();
      await page.getByRole('button', { name: 'Back', exact: true }).click();
    }
  });

  await scenario('no page errors', async () => {
    assert.deepEqual(pageErrors, []);
  });
} finally {
  await context.close();
  server.stop();
}
writeFileSync(join(OUT, 'editor-done.txt'), new Date().toISOString());
finish('editor');
