// Browser suite for accessibility: the main job by keyboard alone (import, Generate cuts, open a
// draft, play and pause, a removal and a keyframe at the playhead, a caption block's edge and an
// image's block on the timeline, render, open the clip), with
// visible focus and dialogs that keep and return it; then axe-core on every screen, the editor's
// inspector tabs and the dialogs, in both themes; screenshots at 200 % zoom.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { FAKE, OUT, WORK, bridge, finish, findClips, newClips, openBrowser, scenario, setTheme, shot, startServer, until, writeFakeModel, paddedSpeechVideo } from '../harness.mjs';
import { startChatStandIn } from '../chat_stand_in.mjs';

const require = createRequire(join(process.env.E2E_ROOT, 'frontend/package.json'));
const AXE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// 23 s: the shared speech, then silence, so one 20 s suggestion fits; its last word ends with the
// video, so the suggestion takes no tail after it and its keyboard steps land on whole seconds.
const video = paddedSpeechVideo('a11y talk.mp4', 23);
const model = writeFakeModel('ggml-a11y.bin', {
  language: 'en',
  line_delay_ms: 200,
  segments: [
    { from: 0, to: 4000, text: ' Welcome to the studio.' },
    { from: 9000, to: 14000, text: ' Today we talk about bread.' },
    { from: 18000, to: 23000, text: ' Thanks for watching.' },
  ],
  progress: [50, 100],
});
// A small image to place on the timeline.
const logo = join(WORK, 'a11y-logo.png');
execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x2060c0:s=160x80', '-frames:v', '1', logo]);
const chat = await startChatStandIn({ cuts: [{ context_title: 'Studio welcome', start: 0, end: 23_000, score: 80, reason: 'A complete opening.' }] });
const main = await startServer('a11y', { whisper_cli_path: FAKE, whisper_model_path: model }, { OPENAI_BASE_URL: chat.url, OPENAI_API_KEY: 'sk-stand-in-0123456789' });
// Without a speech model: importing opens the speech-model dialog.
const bare = await startServer('a11y-bare', { whisper_cli_path: FAKE });
const { context, page } = await openBrowser({ width: 1280, height: 800 });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));

/** What has the focus (tag and name), whether a focus indicator is drawn, and whether it is in `target`. */
function focusInfo(target) {
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  const s = getComputedStyle(el);
  const ring = (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0) || (s.boxShadow !== 'none' && s.boxShadow !== '');
  return { what: `${el.tagName.toLowerCase()} "${(el.getAttribute('aria-label') ?? el.textContent ?? '').trim().slice(0, 40)}"`, ring, inTarget: !!target && target.contains(el) };
}

const unringed = new Set();
/** Presses Tab (Shift+Tab when `back`) until `locator` has the focus; every stop must show a focus ring. */
async function tabTo(locator, { back = false, max = 60 } = {}) {
  for (let i = 0; i < max; i++) {
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    // One round trip per press; the locator is found again each time (a tab list may move its stop).
    const f = await locator.evaluate(focusInfo, undefined, { timeout: 2000 }).catch(() => page.evaluate(focusInfo, null));
    if (f && !f.ring) unringed.add(f.what);
    if (f?.inTarget) return;
  }
  throw new Error(`no focus on ${locator} after ${max} presses of Tab`);
}

/** Tab cycles inside `dialog` only: `n` presses never leave it. */
async function assertFocusTrapped(dialog, n = 12) {
  for (let i = 0; i < n; i++) {
    await page.keyboard.press('Tab');
    assert.ok(await dialog.evaluate((el) => el.contains(document.activeElement)), `focus left the dialog after ${i + 1} presses of Tab`);
  }
}

const isFocused = (locator) => locator.evaluate((el) => el === document.activeElement);

/**
 * axe-core on the page as it is, or only on the last element matching `within` (a dialog, a tab's
 * panel: the rest of the page was checked in the same state before): the serious and critical
 * findings, each as "rule: targets".
 */
async function axe(p, within) {
  // The pass runs with reduced motion: opening animations end at once, so colours are measured
  // as they end after two frames.
  await p.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  if (!(await p.evaluate(() => 'axe' in window))) await p.addScriptTag({ content: AXE });
  const violations = await p.evaluate(async (sel) => {
    const part = sel ? [...document.querySelectorAll(sel)].pop() : document;
    if (!part) throw new Error(`nothing matches ${sel}`);
    const r = await window.axe.run(part, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => `${n.target.join(' ')} ${n.any[0]?.message ?? ''}`.slice(0, 220)) }));
  }, within ?? null);
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

const figures = [];
/** Runs axe on the current screen (or its part `within`), records its figure and prints its findings. */
async function check(screen, theme, { p = page, within } = {}) {
  const began = Date.now();
  const found = await axe(p, within);
  const count = found.reduce((n, v) => n + v.nodes.length, 0);
  figures.push({ screen, theme, count });
  console.log(`       axe ${theme.padEnd(5)} ${screen.padEnd(28)} ${count} serious/critical (${Date.now() - began} ms)`);
  for (const v of found) for (const n of v.nodes.slice(0, 6)) console.log(`         ${v.impact} ${v.id}: ${n}`);
}

/**
 * Each control lies inside the window and inside every box that clips it, and is the element
 * found at its own centre (nothing covers it), once scrolled into view; no scroll region of the
 * screen scrolls sideways.
 */
async function assertFits(screen, controls) {
  const overflow = await page.evaluate(() =>
    [document.documentElement, ...document.querySelectorAll('[data-main-scroll]')].map((el) => el.scrollWidth - el.clientWidth).filter((d) => d > 1),
  );
  assert.deepEqual(overflow, [], `${screen} scrolls sideways at 200 %`);
  for (const control of controls) {
    const fault = await control.evaluate((el) => {
      el.scrollIntoView({ block: 'center', inline: 'nearest' });
      const r = el.getBoundingClientRect();
      const clip = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
      for (let a = el.parentElement; a; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
        const b = a.getBoundingClientRect();
        Object.assign(clip, { left: Math.max(clip.left, b.left), top: Math.max(clip.top, b.top), right: Math.min(clip.right, b.right), bottom: Math.min(clip.bottom, b.bottom) });
      }
      const out = r.left < clip.left - 1 || r.top < clip.top - 1 || r.right > clip.right + 1 || r.bottom > clip.bottom + 1;
      // A disabled button takes no pointer: the point then finds its parent.
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      const found = hit && (el.contains(hit) || (getComputedStyle(el).pointerEvents === 'none' && hit.contains(el)));
      if (!out && found) return '';
      const box = (b) => [b.left, b.top, b.right, b.bottom].map(Math.round).join(',');
      return `${box(r)} ${out ? `outside ${box(clip)}` : `under ${hit?.outerHTML.slice(0, 80)}`}`;
    });
    assert.equal(fault, '', `${screen}: ${control} is cut off at 200 %`);
  }
}

let historyUrl = '';

/** Shows the tab that lists the draft: Editing once it was opened before, else Drafts. */
async function showDraftTab() {
  const editing = page.getByRole('tab', { name: /Editing/ });
  const opened = (await editing.count()) ? Number((await editing.innerText()).match(/\d+/)?.[0] ?? 0) : 0;
  await (opened > 0 ? editing : page.getByRole('tab', { name: /Drafts/ })).click();
}

async function openEditor() {
  await showDraftTab();
  await page.getByTestId('draft-card').first().click();
  await page.getByRole('button', { name: 'Render cut' }).waitFor();
}

/** A workspace with a draft and a rendered clip, made by pointer where the keyboard scenario stopped short. */
async function ensureWorkspace() {
  if (!historyUrl) {
    await page.getByTestId('nav-home').click();
    await page.getByTestId('import-video').click();
    await page.getByTestId('path-prompt-input').fill(video);
    await page.getByTestId('path-prompt-submit').click();
    await page.waitForURL(/\/history\/[0-9a-f-]{36}$/);
    historyUrl = page.url();
  }
  await page.goto(historyUrl);
  await page.getByTestId('transcript-panel').waitFor();
  const draft = await bridge(page, 'GetCutDraft', historyUrl.split('/').pop());
  if (!draft.result?.cutRows?.length) {
    await page.getByRole('button', { name: 'Generate cuts' }).click();
    await page.getByTestId('draft-card').first().waitFor();
  }
  if (findClips(main.dir).length === 0) {
    await showDraftTab();
    await page.getByTestId('draft-card').first().getByRole('button', { name: 'Render', exact: true }).click();
    await newClips(main.dir);
  }
}

try {
  await page.goto(main.url);
  await page.getByTestId('sidebar').waitFor();
  await setTheme(page, 'light');
  await page.getByTestId('locale-en-GB').click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();

  await scenario('keyboard only: import, Generate cuts, open a draft, play, removal and keyframe at the playhead, render, open the clip', async () => {
    await page.getByTestId('nav-home').click();
    await page.getByRole('heading', { level: 1 }).first().waitFor();
    await page.evaluate(() => document.activeElement?.blur());
    const importButton = page.getByTestId('import-video');
    await tabTo(importButton);
    await page.keyboard.press('Enter');
    // The browser dialog opens on its path field, keeps the focus while open and gives it back.
    const browser = page.getByRole('dialog', { name: 'Import video' });
    await browser.waitFor();
    assert.ok(await isFocused(browser.getByTestId('path-prompt-input')));
    await assertFocusTrapped(browser);
    await page.keyboard.press('Escape');
    await browser.waitFor({ state: 'detached' });
    await page.waitForFunction((el) => el === document.activeElement, await importButton.elementHandle(), { timeout: 2000 }).catch(() => {});
    assert.ok(await isFocused(importButton), 'the focus did not return to Import video');
    await page.keyboard.press('Enter');
    await browser.getByTestId('path-prompt-input').waitFor();
    assert.ok(await isFocused(browser.getByTestId('path-prompt-input')));
    await page.keyboard.press('Control+a');
    await page.keyboard.type(video);
    await page.keyboard.press('Enter');
    await page.waitForURL(/\/history\/[0-9a-f-]{36}$/);
    historyUrl = page.url();

    await tabTo(page.getByRole('button', { name: 'Generate cuts' }));
    await page.keyboard.press('Enter');
    const card = page.getByTestId('draft-card').first();
    await card.waitFor();
    await tabTo(card);
    await page.keyboard.press('Enter');
    const editor = page.getByRole('dialog', { name: 'Studio welcome' });
    await editor.waitFor();
    await page.waitForFunction(() => document.querySelector('video')?.readyState >= 3);

    const play = editor.getByRole('button', { name: 'Play' });
    await tabTo(play);
    await page.keyboard.press('Enter');
    await editor.getByRole('button', { name: 'Pause' }).waitFor();
    // Playing for real before the same key pauses it.
    await page.waitForFunction(() => document.querySelector('video')?.currentTime > 0.3);
    await page.keyboard.press('Enter');
    await play.waitFor();

    // The cut's end moves by keyboard too: three presses of "End -5s" leave 8 s (a shorter render).
    await tabTo(editor.getByRole('button', { name: 'End -5s' }));
    for (let i = 0; i < 3; i++) await page.keyboard.press('Enter');
    await editor.getByTestId('editor-duration').filter({ hasText: /^8\.0s$/ }).waitFor();

    // The seek bar is a slider (Shift+arrows step 1 s): from the start, 2 s on, then a removal
    // from there to 1 s later.
    const seek = editor.getByRole('slider', { name: 'Playhead' });
    await tabTo(seek);
    await page.keyboard.press('Home');
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Shift+ArrowRight');
    assert.equal(await seek.getAttribute('aria-valuenow'), '2000');
    await tabTo(editor.getByRole('button', { name: 'Start removal here' }), { back: true });
    await page.keyboard.press('Enter');
    await tabTo(seek);
    await page.keyboard.press('Shift+ArrowRight');
    await tabTo(editor.getByRole('button', { name: 'End removal here' }), { back: true });
    await page.keyboard.press('Enter');
    await editor.getByTestId('removal-list').locator('li').waitFor();
    await tabTo(editor.getByRole('button', { name: 'Keyframe here' }));
    await page.keyboard.press('Enter');
    await editor.getByTestId('keyframe-list').locator('li').waitFor();
    // Its diamond is a slider too: a step moves it 0.1 s later and Ctrl+Z puts it back.
    const diamond = editor.getByRole('slider', { name: /^Focus keyframe 1,/ });
    await tabTo(diamond);
    const at = Number(await diamond.getAttribute('aria-valuenow'));
    await page.keyboard.press('ArrowRight');
    await diamond.and(page.locator(`[aria-valuenow="${at + 100}"]`)).waitFor();
    await page.keyboard.press('Control+z');
    await diamond.and(page.locator(`[aria-valuenow="${at}"]`)).waitFor();

    // R at the playhead starts a removal and, pressed again, ends it: 6 s back to 5 s.
    await tabTo(seek);
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+ArrowLeft');
    await page.keyboard.press('Shift+ArrowLeft');
    assert.equal(await seek.getAttribute('aria-valuenow'), '6000');
    await page.keyboard.press('r');
    await editor.getByRole('button', { name: 'End removal here' }).waitFor();
    await page.keyboard.press('Shift+ArrowLeft');
    await page.keyboard.press('r');
    const spans = editor.getByTestId('removal-list').locator('li');
    await spans.nth(1).filter({ hasText: '0:05.00 – 0:06.00' }).waitFor();

    // A removal's start is a slider: a step and a Shift step back move it 1.1 s, and one Undo
    // takes the whole burst back. Delete asks first, as a right-click does.
    const start = editor.getByRole('slider', { name: 'Start of removal 2' });
    await tabTo(start);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Shift+ArrowLeft');
    assert.equal(await start.getAttribute('aria-valuetext'), '0:03.90');
    await spans.nth(1).filter({ hasText: '0:03.90 – 0:06.00' }).waitFor();
    await page.keyboard.press('Control+z');
    await spans.nth(1).filter({ hasText: '0:05.00 – 0:06.00' }).waitFor();
    await page.keyboard.press('Delete');
    const ask = page.getByRole('alertdialog', { name: 'Remove segment?' });
    await ask.waitFor();
    await tabTo(ask.getByRole('button', { name: 'Remove', exact: true }));
    await page.keyboard.press('Enter');
    await ask.waitFor({ state: 'detached' });
    await spans.nth(1).waitFor({ state: 'detached' });
    // The focus stays on the timeline, on the removal left.
    const left = editor.getByRole('slider', { name: 'Removal 1', exact: true });
    await page.waitForFunction((el) => el === document.activeElement, await left.elementHandle(), { timeout: 2000 }).catch(() => {});
    assert.ok(await isFocused(left), 'the focus left the timeline after the delete');
    await until(async () => (await bridge(page, 'GetCutDraft', historyUrl.split('/').pop())).result?.cutRows?.length === 1, 'the draft with its one cut');

    // A caption block's end is a slider as well: 1.1 s later by keys, back by one Undo. An image
    // added from the Media tab gets a block on the timeline, whose body moves by keys.
    const captionEnd = editor.getByRole('slider', { name: 'End of caption block 1' });
    await tabTo(captionEnd);
    const endMs = Number(await captionEnd.getAttribute('aria-valuenow'));
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Shift+ArrowRight');
    assert.equal(Number(await captionEnd.getAttribute('aria-valuenow')), endMs + 1100);
    assert.ok(await isFocused(captionEnd), 'the focus left the caption block');
    await page.keyboard.press('Control+z');
    assert.equal(Number(await captionEnd.getAttribute('aria-valuenow')), endMs);
    await tabTo(editor.getByRole('tab', { name: /^Media/ }));
    await page.keyboard.press('Enter');
    await tabTo(editor.getByRole('button', { name: 'Add image' }));
    await page.keyboard.press('Enter');
    const picker = page.getByRole('dialog', { name: 'Add image' });
    // Typed once the folder has loaded, which fills the path field.
    await picker.getByTestId('path-prompt-input').and(page.locator(':not([value=""])')).waitFor();
    assert.ok(await isFocused(picker.getByTestId('path-prompt-input')));
    await page.keyboard.press('Control+a');
    await page.keyboard.type(logo);
    await page.keyboard.press('Enter');
    await picker.waitFor({ state: 'detached' });
    const imageBlock = editor.getByRole('slider', { name: 'Image a11y-logo.png', exact: true });
    await tabTo(imageBlock, { back: true });
    // A new image lasts 3 s from the start.
    assert.equal(await imageBlock.getAttribute('aria-valuetext'), '0:00.00 – 0:03.00');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
    assert.equal(await imageBlock.getAttribute('aria-valuetext'), '0:00.30 – 0:03.30');
    assert.ok(await isFocused(imageBlock), 'the focus left the image block');
    await shot(page, 'a11y-keyboard-lane-block');

    const clipsBefore = findClips(main.dir);
    await tabTo(editor.getByRole('button', { name: 'Render cut' }), { back: true });
    await page.keyboard.press('Enter');
    await editor.waitFor({ state: 'detached' });
    await newClips(main.dir, { before: clipsBefore });

    // The tab list is one Tab stop (its chosen tab); arrows move between its tabs.
    const rendered = page.getByRole('tab', { name: /Rendered/ });
    await tabTo(page.getByRole('tab', { name: /Drafts|Editing/, selected: true }), { back: true });
    for (let i = 0; i < 4 && (await rendered.getAttribute('aria-selected')) !== 'true'; i++) {
      const focused = await page.evaluate(() => document.activeElement?.textContent);
      await page.keyboard.press('ArrowRight');
      // The arrow moved the focus to the next tab before the next look.
      await page.waitForFunction((before) => document.activeElement?.textContent !== before, focused);
    }
    await rendered.and(page.locator('[aria-selected="true"]')).waitFor();
    const clip = page.getByTestId('rendered-file').first().getByRole('button', { name: /^Play / });
    await clip.waitFor();
    await tabTo(clip);
    await page.keyboard.press('Enter');
    const player = page.getByRole('dialog').filter({ has: page.locator('video') });
    await player.waitFor();
    await assertFocusTrapped(player, 6);
    await shot(page, 'a11y-keyboard-clip');
    // Through the video and its own controls (each stop ringed), then off it: the controls keep Escape.
    await tabTo(player.locator('video'));
    await tabTo(player.getByRole('button', { name: 'Close' }));
    await page.keyboard.press('Escape');
    await player.waitFor({ state: 'detached' });
    await page.waitForFunction((el) => el === document.activeElement, await clip.elementHandle(), { timeout: 2000 }).catch(() => {});
    assert.ok(await isFocused(clip), 'the focus did not return to the clip');
    assert.deepEqual([...unringed], [], 'focus stops without a visible focus indicator');
  });

  await scenario('axe-core: no serious or critical finding on any screen, editor tab or dialog, in both themes', async () => {
    await ensureWorkspace();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme);
      await check('settings', theme);
      for (const tab of ['transcription', 'segmentation', 'subtitles', 'video', 'system']) {
        await page.getByTestId(`tab-${tab}`).click();
        await check(`settings: ${tab}`, theme, { within: '[role="tabpanel"]' });
      }
      await page.getByTestId('nav-home').click();
      await page.getByTestId('import-video').waitFor();
      await check('home', theme);
      await page.getByTestId('import-video').click();
      await page.getByRole('dialog', { name: 'Import video' }).getByRole('option').first().waitFor();
      await check('file-browser dialog', theme, { within: '[role="dialog"]' });
      await page.keyboard.press('Escape');
      await page.getByTestId('nav-history').click();
      await page.waitForURL(/\/history$/);
      await page.getByRole('heading', { level: 1 }).first().waitFor();
      await check('transcriptions', theme);
      await page.goto(historyUrl);
      await page.getByTestId('transcript-panel').waitFor();
      for (const [i, name] of ['Drafts', 'Editing'].entries()) {
        const tab = page.getByRole('tab', { name: new RegExp(name) });
        if ((await tab.count()) === 0) continue;
        await tab.click();
        await check(`workspace: ${name.toLowerCase()}`, theme, { within: i > 0 ? '[role="tabpanel"]' : undefined });
      }
      await page.getByRole('button', { name: 'Create cut manually' }).click();
      await page.getByTestId('manual-cut-dialog').waitFor();
      await check('manual-cut dialog', theme, { within: '[data-testid="manual-cut-dialog"]' });
      await page.keyboard.press('Escape');
      await page.getByTestId('manual-cut-dialog').waitFor({ state: 'detached' });
      await page.getByRole('tab', { name: /Rendered/ }).click();
      await page.getByTestId('rendered-file').first().waitFor();
      await check('workspace: rendered', theme, { within: '[role="tabpanel"]' });
      await openEditor();
      for (const tab of ['Timeline', 'Media', 'Clips', 'Captions', 'Export']) {
        await page.getByRole('tab', { name: new RegExp(`^${tab}( \\d+| 9\\+)?$`) }).click();
        await check(`editor: ${tab.toLowerCase()}`, theme, { within: tab === 'Timeline' ? '[role="dialog"]' : 'aside[aria-label="Inspector"]' });
      }
      await page.getByRole('button', { name: 'Back', exact: true }).click();
    }
    // The speech-model dialog, from a program without a model.
    const other = await context.newPage();
    await other.emulateMedia({ reducedMotion: 'reduce' });
    try {
      await other.goto(bare.url);
      for (const theme of ['light', 'dark']) {
        await other.goto(new URL('/settings', other.url()).toString());
        await other.getByTestId('locale-en-GB').click();
        await other.getByTestId(`theme-${theme}`).click();
        await other.getByTestId('nav-home').click();
        await other.getByTestId('import-video').click();
        await other.getByRole('dialog', { name: "Speech recognition isn't ready yet" }).waitFor();
        await check('speech-model dialog', theme, { p: other, within: '[role="dialog"]' });
        await other.keyboard.press('Escape');
      }
    } finally {
      await other.close();
    }
    const total = figures.reduce((n, f) => n + f.count, 0);
    assert.equal(total, 0, `${total} serious or critical findings: ${figures.filter((f) => f.count).map((f) => `${f.theme} ${f.screen} ${f.count}`).join(', ')}`);
  });

  // 200 % zoom of a 1280 × 800 window, emulated on the same page: a 640 × 400 CSS viewport at two
  // device pixels per CSS pixel (what the zoomed window lays out and paints), with reduced motion.
  await scenario('200 % zoom at 1280 wide: the sidebar folds, nothing scrolls sideways and the main controls lie inside the window on settings, home, transcriptions, workspace and editor; reduced motion stops transitions', async () => {
    await ensureWorkspace();
    await page.setViewportSize({ width: 640, height: 400 });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 640, height: 400, deviceScaleFactor: 2, mobile: false });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const zoomShot = async (name) => {
      const { data } = await cdp.send('Page.captureScreenshot', { format: 'png' });
      writeFileSync(join(OUT, `a11y-zoom200-${name}.png`), Buffer.from(data, 'base64'));
    };
    const screens = [
      ['settings', '/settings', () => [...['appearance', 'transcription', 'segmentation', 'subtitles', 'video', 'system'].map((n) => page.getByTestId(`tab-${n}`)), page.getByTestId('theme-dark')]],
      ['home', '/', () => [page.getByTestId('import-video'), page.getByTestId('nav-settings')]],
      ['transcriptions', '/history', () => [page.getByRole('heading', { level: 1 }).first()]],
      ['workspace', new URL(historyUrl).pathname, () => {
        const card = page.getByTestId('draft-card').first();
        return [
          page.getByRole('button', { name: 'Generate cuts' }), page.getByRole('button', { name: 'Create cut manually' }),
          ...['Drafts', 'Editing', 'Rendered'].map((n) => page.getByRole('tab', { name: new RegExp(n) })),
          card.getByRole('checkbox'), card.getByRole('switch'), card.getByRole('button').last(),
        ];
      }],
    ];
    const editorControls = () => [
      ...['Back', 'Render cut', 'Play', 'Start removal here', 'Keyframe here', 'End -5s', 'End +5s'].map((n) => page.getByRole('button', { name: n, exact: true })),
      ...['Timeline', 'Media', 'Captions'].map((n) => page.getByRole('tab', { name: new RegExp(`^${n}`) })),
      page.getByRole('slider', { name: 'Playhead' }), page.getByRole('slider', { name: 'Start of removal 1' }),
    ];
    const transition = await page.getByTestId('nav-home').evaluate((el) => parseFloat(getComputedStyle(el).transitionDuration));
    assert.ok(transition < 0.001, `a transition of ${transition} s with reduced motion`);
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme);
      for (const [name, path, controls] of screens) {
        if (name !== 'settings') await page.goto(new URL(path, page.url()).toString());
        // The workspace shows the tab that holds the draft once its rows have loaded.
        if (name === 'workspace') await page.getByTestId('draft-card').first().waitFor();
        await page.getByTestId('sidebar').waitFor();
        assert.ok((await page.getByTestId('sidebar').boundingBox()).width < 100, `${name}: the sidebar stays open at 200 %`);
        await assertFits(name, controls());
        await zoomShot(`${name}-${theme}`);
      }
      await openEditor();
      await assertFits('editor', editorControls());
      await zoomShot(`editor-${theme}`);
      await page.getByRole('button', { name: 'Back', exact: true }).click();
    }
  }, { needs: ['keyboard only: import, Generate cuts, open a draft, play, removal and keyframe at the playhead, render, open the clip'] });

  await scenario('no page errors', async () => {
    assert.deepEqual(pageErrors, []);
  });
} finally {
  await context.close();
  main.stop();
  bare.stop();
  await chat.close();
}
finish('a11y');
