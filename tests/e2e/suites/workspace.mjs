// Browser suite for the transcription workspace: suggestions, draft cards, rendering, the rendered
// gallery, the manual-cut dialog and the missing-key notice.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmdirSync } from 'node:fs';
import { basename, join } from 'node:path';
import assert from 'node:assert/strict';
import { FAKE, OUT, WORK, bridge, finish, openBrowser, scenario, setTheme, recordProgress, settled, shot, startServer, until, writeFakeModel, paddedSpeechVideo } from '../harness.mjs';
import { startChatStandIn, withoutScores } from '../chat_stand_in.mjs';

// A 64 s video (the speech of the shared clip, then silence) so that 20 s suggestions fit.
const video = paddedSpeechVideo('long talk.mp4', 64);

const TOPICS = ['Welcome to the studio.', 'Today we talk about bread.', 'Sourdough needs time.', 'Now the coffee.', 'Grinding the beans.', 'Thanks for watching.'];
const model = writeFakeModel('ggml-workspace.bin', {
  language: 'en',
  line_delay_ms: 400,
  segments: TOPICS.map((text, i) => ({ from: i * 10_500, to: i * 10_500 + 10_000, text: ' ' + text })),
  progress: [20, 50, 80, 100],
});

// Scored by the model. The fourth lies inside the third's sentences and is joined to it once
// extended to 20 s; the fifth holds only silence.
const CUTS = [
  { context_title: 'Welcome and bread', start: 0, end: 21_000, description: 'How the talk starts', score: 55, reason: 'A warm opening without a hook.' },
  { context_title: 'Sourdough patience', start: 21_000, end: 42_000, description: 'Why bread needs time', score: 92, reason: 'Opens on a clear claim and pays it off.' },
  { context_title: 'Coffee ritual', start: 42_000, end: 63_000, description: 'From beans to cup', score: 71, reason: 'A complete little story.' },
  { context_title: 'Grinding', start: 44_000, end: 50_000, score: 30, reason: 'Too short on its own.' },
  { context_title: 'Silence', start: 62_800, end: 64_000, score: 10, reason: 'Nothing is said.' },
];

const chat = await startChatStandIn({ cuts: CUTS });
const main = await startServer('workspace', { whisper_cli_path: FAKE, whisper_model_path: model }, { OPENAI_BASE_URL: chat.url, OPENAI_API_KEY: 'sk-stand-in-0123456789' });
const { context, page } = await openBrowser({ width: 1280, height: 800 });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));

function probe(file) {
  const r = spawnSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=width,height:format=duration', '-of', 'json', file], { encoding: 'utf8' });
  const j = JSON.parse(r.stdout);
  return { width: j.streams[0].width, height: j.streams[0].height, duration: Number(j.format.duration) };
}

const cards = () => page.getByTestId('draft-card');
let historyId = '';

/** Imports the long video through the in-page file browser, by what it shows and the keyboard. */
async function importLongVideo() {
  await page.getByTestId('nav-home').click();
  await page.getByTestId('import-video').click();
  const browser = page.getByRole('dialog', { name: 'Import video' });
  await browser.getByText('Folders and videos (MP4, MOV, M4V, WebM, AVI, MKV, OGV). You can also type a path.').waitFor();
  // No Videos folder in the server's home: it opens at home. Up twice to the suite's folder.
  const here = browser.getByRole('navigation', { name: 'Folder path' }).locator('[aria-current="location"]');
  await here.filter({ hasText: /^home$/ }).waitFor();
  const list = browser.getByRole('listbox', { name: 'Folder contents' });
  await list.focus();
  await page.keyboard.press('Backspace');
  await here.filter({ hasText: /^workspace$/ }).waitFor();
  await page.keyboard.press('Backspace');
  // "media" is a link to a folder: a letter selects it, Enter opens it.
  const media = list.getByRole('option').filter({ has: page.getByText('media', { exact: true }) });
  await media.getByLabel('Symbolic link').waitFor();
  await page.keyboard.press('m');
  await list.locator('[aria-selected="true"]').filter({ has: page.getByText('media', { exact: true }) }).waitFor();
  await page.keyboard.press('Enter');
  await here.filter({ hasText: /^media$/ }).waitFor();
  const file = list.getByRole('option').filter({ has: page.getByText('long talk.mp4', { exact: true }) });
  await file.getByText('MP4', { exact: true }).waitFor();
  assert.equal(await list.getByText('speech.wav').count(), 0, 'a file the field does not take is not listed');
  await file.click();
  await shot(page, 'workspace-browser-light-1280');
  await browser.getByRole('button', { name: 'Import video' }).click();
  await page.waitForURL(/\/transcription\/tx-[0-9a-f]{16}$/);
  await page.getByTestId('transcription-progress').waitFor();
  await page.waitForURL(/\/history\/[0-9a-f-]{36}$/);
  return page.url().split('/').pop();
}

try {
  await page.goto(main.url);
  await page.getByTestId('sidebar').waitFor();
  await setTheme(page, 'light');
  await page.getByTestId('locale-en-GB').click();
  await page.getByRole('heading', { name: 'Settings' }).waitFor();

  const cardTitles = () => cards().evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
  await scenario('import → workspace → Generate cuts gives three scored cards and says what became of five', async () => {
    historyId = await importLongVideo();
    await page.getByTestId('transcript-panel').waitFor();
    await page.getByTestId('workspace-title').filter({ hasText: /^long talk\.mp4$/ }).waitFor();
    await page.getByRole('button', { name: 'Generate cuts' }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="draft-card"]').length === 3);
    assert.equal(chat.requests.length, 1);
    assert.equal(chat.requests[0].authorization, 'Bearer sk-stand-in-0123456789');
    assert.match(JSON.stringify(chat.requests[0].body.messages), /Sourdough/);
    assert.match(JSON.stringify(chat.requests[0].body.messages), /\\"score\\"/);
    const outcome = page.getByTestId('suggestion-outcome');
    assert.equal(
      (await outcome.innerText()).trim(),
      'Suggestions received: 5. 3 kept; 1 merged into an overlapping suggestion; 1 discarded: no speech inside.',
    );
    // By score, with the reason on hover; the toggle restores time order.
    assert.deepEqual(await cardTitles(), ['Sourdough patience', 'Coffee ritual', 'Welcome and bread']);
    assert.deepEqual(await page.getByTestId('score-badge').allInnerTexts(), ['92', '71', '55']);
    await page.getByTestId('score-badge').first().hover();
    await page.getByRole('tooltip').filter({ hasText: 'Opens on a clear claim and pays it off.' }).waitFor();
    await shot(page, 'workspace-scores-light-1280');
    await page.getByRole('switch', { name: 'Sort by time' }).click();
    assert.deepEqual(await cardTitles(), ['Welcome and bread', 'Sourdough patience', 'Coffee ritual']);
    await page.getByRole('switch', { name: 'Sort by time' }).click();
    // Saved as the transcription's draft, bounds on word edges, with scores and reasons.
    const draft = await until(async () => {
      const d = await bridge(page, 'GetCutDraft', historyId);
      return d.result?.cutRows?.length === 3 ? d : null;
    }, 'the draft with three suggestions');
    const rows = draft.result.cutRows;
    assert.equal(rows.length, 3);
    assert.deepEqual(rows.map((r) => [r.contextTitle, r.score]), [['Welcome and bread', 55], ['Sourdough patience', 92], ['Coffee ritual', 71]]);
    assert.equal(rows[1].reason, 'Opens on a clear claim and pays it off.');
    CUTS.slice(0, 3).forEach((c, i) => {
      const [start, end] = [Number(rows[i].start), Number(rows[i].end)];
      assert.ok(start <= c.start && c.start - start <= 300, `start ${start} of ${c.context_title}`);
      assert.ok(end < c.end && c.end - end <= 600, `end ${end} of ${c.context_title}`);
    });
  });

  await scenario('an answer without scores: a second Generate cuts adds nothing; the reply scores offline', async () => {
    chat.setCuts(withoutScores(CUTS));
    const reply = await bridge(page, 'SuggestCutsFromHistory', historyId);
    assert.equal(reply.result.cuts.length, 3);
    for (const c of reply.result.cuts) {
      assert.ok(Number.isInteger(c.score) && c.score >= 0 && c.score <= 100, JSON.stringify(c));
      assert.ok(c.reason.length > 0);
    }
    const before = chat.requests.length;
    await page.getByRole('button', { name: 'Generate cuts' }).click();
    await until(() => chat.requests.length > before, 'the request of the second Generate cuts', { timeout: 10_000 });
    assert.equal(chat.requests.length, before + 1);
    // The answer's cards would come with the state that takes the overlay away.
    await page.getByTestId('generating-overlay').waitFor({ state: 'detached' });
    await settled(page);
    assert.equal(await cards().count(), 3);
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('transcript: click or keyboard to correct words, replace all; corrections and timings survive a reload', async () => {
    const panel = page.getByTestId('transcript-panel');
    const word = (text) => panel.locator('[data-word-index]').filter({ hasText: new RegExp(`^${text.replace('.', '\\.')}$`) });
    const input = panel.getByTestId('transcript-word-input');
    const original = (await bridge(page, 'GetTranscriptionHistory', historyId)).result;
    const origWords = original.transcription.words;

    // A click edits one word in place; Enter saves.
    await word('bread.').click();
    assert.equal(await input.inputValue(), 'bread.');
    await input.fill('loaves.');
    await input.press('Enter');
    await panel.locator('[data-edited="true"]').filter({ hasText: /^loaves\.$/ }).waitFor();
    // Escape cancels.
    await word('Sourdough').click();
    await input.fill('Sour');
    await input.press('Escape');
    await input.waitFor({ state: 'detached' });
    await word('Sourdough').waitFor();

    // Find and replace, whole words in any case.
    await panel.getByTestId('transcript-find-toggle').click();
    await panel.getByTestId('transcript-find').fill('THE');
    await panel.getByTestId('transcript-find-status').filter({ hasText: 'Found: 3' }).waitFor();
    await panel.getByTestId('transcript-replace').fill('our');
    await shot(page, 'workspace-transcript-find-light-1280');
    await panel.getByTestId('transcript-replace-all').click();
    await panel.getByTestId('transcript-find-status').filter({ hasText: 'Replaced: 3' }).waitFor();
    await panel.getByTestId('transcript-find-bar').getByRole('button', { name: 'Close' }).click();
    await panel.getByTestId('transcript-find-bar').waitFor({ state: 'detached' });

    // Keyboard only: End goes to the last word, Enter edits (the text is selected), Enter saves;
    // Home and Shift+ArrowRight select a run of two words, which become one.
    await panel.getByTestId('transcript-text').focus();
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    assert.equal(await input.inputValue(), 'watching.');
    await page.keyboard.type('listening.');
    await page.keyboard.press('Enter');
    await panel.locator('[data-edited="true"]').filter({ hasText: /^listening\.$/ }).waitFor();
    await page.keyboard.press('Home');
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Enter');
    assert.equal(await input.inputValue(), 'Welcome to');
    await page.keyboard.type('Hello');
    await page.keyboard.press('Enter');
    await panel.locator('[data-edited="true"]').filter({ hasText: /^Hello$/ }).waitFor();

    await page.reload();
    await word('Hello').waitFor();
    const marked = await panel.locator('[data-edited="true"]').allInnerTexts();
    assert.deepEqual(marked, ['Hello', 'our', 'loaves.', 'our', 'our', 'listening.']);
    const tr = (await bridge(page, 'GetTranscriptionHistory', historyId)).result.transcription;
    // The text is rebuilt from the words, in order, corrections included.
    assert.equal(tr.fullText, tr.words.map((w) => w.text).join(' '));
    assert.match(tr.fullText, /^Hello our studio\. .*loaves\. .*Thanks for listening\.$/);
    // One word for two joins their time; one for one keeps it.
    assert.deepEqual([tr.words[0].startMs, tr.words[0].endMs], [origWords[0].startMs, origWords[1].endMs]);
    const last = tr.words.length - 1;
    assert.deepEqual([tr.words[last].startMs, tr.words[last].endMs], [origWords[origWords.length - 1].startMs, origWords[origWords.length - 1].endMs]);
    assert.equal(tr.words.length, origWords.length - 1);
    await shot(page, 'workspace-transcript-edited-light-1280');
    await setTheme(page, 'dark');
    await page.goto(new URL(`/history/${historyId}`, page.url()).toString());
    await panel.getByTestId('transcript-find-toggle').click();
    await panel.getByTestId('transcript-find').fill('our');
    await word('coffee.').click();
    await shot(page, 'workspace-transcript-edit-dark-1280');
    await page.keyboard.press('Escape');
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('settings: the glossary is saved cleaned and read back', async () => {
    await page.goto(new URL('/settings', page.url()).toString());
    await page.getByTestId('tab-transcription').click();
    const field = page.getByTestId('glossary-field');
    await field.fill('  Brisklet \nOpenCV\n\nbrisklet');
    await page.getByTestId('glossary-save').click();
    await page.getByRole('status').filter({ hasText: 'Saved' }).waitFor();
    assert.equal(await field.inputValue(), 'Brisklet\nOpenCV');
    assert.deepEqual((await bridge(page, 'GetTranscriptGlossary')).result, ['Brisklet', 'OpenCV']);
    await field.scrollIntoViewIfNeeded();
    await shot(page, 'settings-glossary-dark-1280');
    await setTheme(page, 'light');
    await page.getByTestId('tab-transcription').click();
    await page.getByTestId('glossary-field').scrollIntoViewIfNeeded();
    await shot(page, 'settings-glossary-light-1280');
    await page.goto(new URL(`/history/${historyId}`, page.url()).toString());
    await page.getByTestId('transcript-panel').waitFor();
  });

  let markedRange = null;
  await scenario('manual-cut dialog: preview plays, keyboard marks, time field, new card', async () => {
    await page.getByRole('button', { name: 'Create cut manually' }).click();
    const dialog = page.getByTestId('manual-cut-dialog');
    await dialog.getByRole('heading', { name: 'Create video cuts' }).waitFor();
    const videoEl = dialog.getByTestId('manual-cut-video');
    await page.waitForFunction(() => {
      const v = document.querySelector('[data-testid="manual-cut-video"]');
      return v && v.readyState >= 3 && v.duration > 60;
    });
    assert.match(await videoEl.getAttribute('src'), /\/preview\?path=.*token=/);
    await shot(page, 'workspace-manual-light-1280');

    // Seek by clicking the bar, then mark with the keyboard (focus outside any text field).
    const bar = dialog.getByRole('slider', { name: 'Seek' });
    const box = await bar.boundingBox();
    const seekTo = async (seconds) => {
      await page.mouse.click(box.x + (box.width * seconds) / 64, box.y + box.height / 2);
      await page.waitForFunction((s) => Math.abs(document.querySelector('[data-testid="manual-cut-video"]').currentTime - s) < 0.5, seconds);
    };
    await dialog.getByRole('heading', { name: 'Create video cuts' }).click();
    await seekTo(2.2);
    await page.keyboard.press('i');
    await seekTo(5.3);
    await page.keyboard.press('o');
    const first = dialog.getByTestId('manual-cut-row').first();
    await first.getByText(/00:02/).waitFor();
    await first.getByText(/00:05/).waitFor();
    // The first row became valid: one empty row follows.
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="manual-cut-row"]').length === 2);

    // Time field on the new row: "130" → 01:30; "175" restores it.
    await page.keyboard.press('ArrowDown');
    const second = dialog.getByTestId('manual-cut-row').nth(1);
    const start = second.getByRole('textbox', { name: 'Start' });
    await start.click();
    await start.pressSequentially('130');
    assert.equal(await start.inputValue(), '1:30');
    await start.press('Tab');
    assert.equal(await start.inputValue(), '01:30');
    await start.click();
    await start.pressSequentially('175');
    assert.equal(await start.inputValue(), '1:75');
    await start.press('Enter');
    assert.equal(await start.inputValue(), '01:30');

    // A row shows its fields when selected: the first one, by its number.
    await first.getByText('#1', { exact: true }).click();
    await first.getByRole('textbox', { name: 'Title' }).fill('Marked by hand');
    await dialog.getByRole('button', { name: 'Create cuts' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="draft-card"]').length === 4);
    const draft = await until(async () => {
      const d = await bridge(page, 'GetCutDraft', historyId);
      return d.result?.cutRows?.length === 4 ? d : null;
    }, 'the draft with the marked cut');
    const row = draft.result.cutRows[3];
    assert.equal(row.contextTitle, 'Marked by hand');
    markedRange = { start: Number(row.start), end: Number(row.end) };
    // Snapped to words (on by default): marked at about 2.2 s and 5.3 s, inside "Welcome to the
    // studio." (0-10 s, four words of 2 s): back to the sentence start, and to the end of "to".
    assert.ok(markedRange.start >= 0 && markedRange.start <= 200, `start ${markedRange.start}`);
    assert.ok(Math.abs(markedRange.end - 4000) <= 200, `end ${markedRange.end}`);
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  let clips = [];
  await scenario('two platforms, Render on one card → rendering → done → two 1080×1920 clips', async () => {
    assert.ok(markedRange, 'needs the manual row');
    await page.getByRole('button', { name: 'YouTube Shorts', exact: true }).click();
    assert.equal(await page.getByRole('button', { name: 'YouTube Shorts', exact: true }).getAttribute('aria-pressed'), 'false');
    const card = cards().nth(3);
    await card.getByRole('button', { name: 'Render', exact: true }).click();
    await card.getByRole('button', { name: 'Rendering…' }).waitFor();
    await shot(page, 'workspace-rendering-light-1280');
    // Two 1080×1920 encodes on a busy machine can take minutes.
    await card.getByRole('button', { name: 'Render again' }).waitFor({ timeout: 480_000 });
    await card.getByText('Rendered', { exact: true }).waitFor();
    assert.equal(await card.getByText('Draft', { exact: true }).count(), 0, 'a rendered card no longer says Draft');
    await page.getByTestId('rendered-count').filter({ hasText: '2' }).waitFor();

    await page.getByRole('tab', { name: /Rendered/ }).click();
    const files = page.getByTestId('rendered-file');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="rendered-file"]').length === 2);
    clips = await files.evaluateAll((els) => els.map((e) => e.getAttribute('data-path')));
    assert.equal(clips.length, 2, 'one clip per platform');
    await page.getByTestId('gallery-group-instagram').waitFor();
    await page.getByTestId('gallery-group-tiktok').waitFor();
    const expected = (markedRange.end - markedRange.start) / 1000;
    for (const clip of clips) {
      assert.ok(existsSync(clip), `missing ${clip}`);
      const p = probe(clip);
      assert.equal(p.width, 1080);
      assert.equal(p.height, 1920);
      assert.ok(Math.abs(p.duration - expected) < 0.35, `duration ${p.duration} vs ${expected}`);
    }
    const draft = await bridge(page, 'GetCutDraft', historyId);
    assert.equal(draft.result.cutRows[3].renderCount, 1);
    // Each clip is named by its cut's title, the file name under it.
    const title = 'Marked by hand';
    for (const clip of clips) {
      const card = page.locator(`[data-testid="rendered-file"][data-path="${clip}"]`);
      assert.equal(await card.getByTestId('rendered-title').textContent(), title);
      await card.getByTitle(basename(clip), { exact: true }).waitFor();
    }
    assert.deepEqual(draft.result.selectedPlatforms, ['instagram', 'tiktok']);
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('a longer render: the percentage on the card rises within the encode and a reload keeps it rendering', async () => {
    await page.getByRole('tab', { name: /Drafts/ }).click();
    const card = cards().filter({ hasText: 'Welcome and bread' });
    await card.getByRole('button', { name: 'Render', exact: true }).click();
    const bar = card.getByTestId('card-progress').getByRole('progressbar');
    await bar.waitFor({ timeout: 60_000 });
    // Every value the bar shows, in order, until three within the encode or the bar goes.
    const values = await (await recordProgress(bar))();
    assert.ok(values.length >= 2, `the percentage rose within the encode: ${values}`);
    assert.deepEqual(values, [...values].sort((a, b) => a - b), 'never back');
    await card.getByTestId('card-progress').getByText(/about \d+:\d\d left/).waitFor();
    await shot(page, 'workspace-card-progress-light-1280');
    // The same cut cannot be started twice: the running job's own range (snapped to the words).
    const running = (await bridge(page, 'ListRunningJobs')).result.cutJobs.find((j) => j.historyRecordId === historyId);
    assert.ok(running, 'the render is on the running-job board');
    const again = await bridge(page, 'StartCutJob', {
      historyRecordId: historyId,
      sourceFilePath: video,
      platforms: ['instagram'],
      ranges: [{ ...running.ranges[0], burnSubtitles: false }],
    });
    assert.match(again.error ?? '', /^start cut job: this cut is already rendering \(job job-[0-9a-f]{16}\)$/);

    await page.reload();
    const reloaded = cards().filter({ hasText: 'Welcome and bread' });
    await reloaded.getByText('Rendering', { exact: true }).waitFor();
    assert.equal(await reloaded.getByRole('button', { name: 'Rendering…' }).isDisabled(), true);
    await reloaded.getByTestId('card-progress').waitFor();
    await page.getByTestId('cut-job-toast').getByRole('button', { name: 'Cancel' }).click();
    await reloaded.getByRole('button', { name: 'Render', exact: true }).waitFor();
    await page.getByRole('tab', { name: /Rendered/ }).click();
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('subtitle files beside each clip, downloaded from the gallery', async () => {
    assert.equal(clips.length, 2, 'needs the rendered clips');
    for (const clip of clips) {
      for (const ext of ['.srt', '.vtt']) assert.ok(existsSync(clip.replace(/\.mp4$/, ext)), `missing ${ext} beside ${clip}`);
    }
    const file = page.locator(`[data-testid="rendered-file"][data-path="${clips[0]}"]`);
    const [download] = await Promise.all([page.waitForEvent('download'), file.getByRole('link', { name: 'Download subtitles (.srt)' }).click()]);
    assert.equal(download.suggestedFilename(), clips[0].split('/').pop().replace(/\.mp4$/, '.srt'));
    const srt = readFileSync(await download.path(), 'utf8');
    // The transcript scenario corrected "Welcome to" to "Hello": the subtitle file carries the correction.
    assert.match(srt, /^1\n00:00:00,\d{3} --> 00:00:0\d,\d{3}\nhello/is);
    const vtt = readFileSync(clips[0].replace(/\.mp4$/, '.vtt'), 'utf8');
    assert.match(vtt, /^WEBVTT\n\n00:00:00\.\d{3} --> /);
    await shot(page, 'workspace-gallery-subtitles-light-1280');
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('gallery: star, search and delete a clip', async () => {
    assert.equal(clips.length, 2, 'needs the rendered clips');
    const target = clips[0];
    const name = target.split('/').pop();
    const file = page.locator(`[data-testid="rendered-file"][data-path="${target}"]`);
    await file.getByRole('button', { name: 'Add to favourites' }).click();
    await file.getByRole('button', { name: 'Remove from favourites' }).waitFor();
    await page.getByRole('switch', { name: 'Favorites only' }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="rendered-file"]').length === 1);
    await page.getByRole('switch', { name: 'Favorites only' }).click();
    await page.getByRole('textbox', { name: 'Search videos…' }).fill(name);
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="rendered-file"]').length === 1);
    assert.equal(await page.getByTestId('rendered-file').getAttribute('data-path'), target);
    await shot(page, 'workspace-gallery-search-light-1280');
    await file.hover();
    await file.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('alertdialog').getByText('Delete this cut?').waitFor();
    await page.getByTestId('confirm-action').click();
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    await page.getByRole('textbox', { name: 'Search videos…' }).fill('');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="rendered-file"]').length === 1);
    assert.ok(!existsSync(target), 'the deleted clip is gone from disk');
    assert.ok(!existsSync(target.replace(/\.mp4$/, '.srt')) && !existsSync(target.replace(/\.mp4$/, '.vtt')), 'its subtitle files too');
    assert.ok(existsSync(clips[1]));
    assert.ok(existsSync(clips[1].replace(/\.mp4$/, '.srt')));
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('opened card and reload: rows, opened set and platforms come back', async () => {
    await page.getByRole('tab', { name: /Drafts/ }).click();
    await cards().filter({ hasText: 'Coffee ritual' }).click();
    const editor = page.getByRole('dialog', { name: 'Coffee ritual' });
    await editor.waitFor();
    await editor.getByRole('button', { name: 'Back', exact: true }).click();
    await editor.waitFor({ state: 'detached' });
    await page.getByRole('tab', { name: /Editing/, selected: true }).waitFor();
    await page.reload();
    await page.getByRole('tab', { name: /Editing/, selected: true }).waitFor();
    await cards().filter({ hasText: 'Coffee ritual' }).getByTestId('score-badge').filter({ hasText: '71' }).waitFor();
    assert.equal(await cards().count(), 1);
    await page.getByRole('tab', { name: /Drafts/ }).click();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="draft-card"]').length === 3);
    assert.equal(await page.getByRole('button', { name: 'YouTube Shorts', exact: true }).getAttribute('aria-pressed'), 'false');
    assert.equal(await page.getByRole('button', { name: 'Instagram', exact: true }).getAttribute('aria-pressed'), 'true');
    const draft = await bridge(page, 'GetCutDraft', historyId);
    assert.equal(draft.result.openedDraftKeys.length, 1);
    assert.match(draft.result.openedDraftKeys[0], /^41\d{3}:6\d{4}:Coffee ritual$/);
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('a draft save the disk refuses shows "Not saved" until a retry succeeds', async () => {
    // A folder where the draft file goes: the atomic rename onto it fails, even for root.
    const file = readdirSync(main.dir, { recursive: true }).map((f) => join(main.dir, f)).find((f) => f.endsWith('-cut-draft.json'));
    assert.ok(file, 'the draft file exists');
    renameSync(file, file + '.aside');
    mkdirSync(file);
    const card = cards().filter({ hasText: 'Coffee ritual' });
    await page.getByRole('tab', { name: /Editing/ }).click();
    await card.getByRole('button', { name: 'Add to favourites' }).click();
    const notSaved = page.getByTestId('draft-not-saved');
    await notSaved.getByText('Not saved').waitFor();
    await shot(page, 'workspace-draft-not-saved');
    rmdirSync(file);
    renameSync(file + '.aside', file);
    await notSaved.getByRole('button', { name: 'Retry' }).click();
    await notSaved.waitFor({ state: 'detached' });
    const draft = await bridge(page, 'GetCutDraft', historyId);
    assert.ok(draft.result.cutRows.some((r) => r.contextTitle === 'Coffee ritual' && r.isFavorite), JSON.stringify(draft.result.cutRows));
    await card.getByRole('button', { name: 'Remove from favourites' }).click();
    await until(async () => {
      const back = await bridge(page, 'GetCutDraft', historyId);
      return !back.result.cutRows.find((r) => r.contextTitle === 'Coffee ritual').isFavorite;
    }, 'the favourite mark to be saved off');
    await page.getByRole('tab', { name: /Drafts/ }).click();
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('screenshots of drafts, gallery and manual-cut dialog in both themes and sizes', async () => {
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme);
      for (const size of [{ width: 1280, height: 800 }, { width: 1024, height: 768 }, { width: 1920, height: 1080 }]) {
        await page.setViewportSize(size);
        const tag = `${theme}-${size.width}`;
        await page.goto(new URL(`/history/${historyId}`, page.url()).toString());
        await page.getByRole('tab', { name: /Drafts/ }).click();
        await cards().first().waitFor();
        await shot(page, `workspace-top-${tag}`);
        await page.locator('[data-main-scroll]').evaluate((el) => (el.scrollTop = 380));
        await shot(page, `workspace-drafts-${tag}`);
        await page.getByRole('tab', { name: /Rendered/ }).click();
        await page.getByTestId('rendered-file').first().waitFor();
        await shot(page, `workspace-gallery-${tag}`);
        await page.getByRole('button', { name: 'Create cut manually' }).click();
        await page.getByTestId('manual-cut-dialog').waitFor();
        await page.getByTestId('manual-cut-row').first().click();
        await shot(page, `workspace-manual-${tag}`);
        await page.keyboard.press('Escape');
        await page.getByTestId('manual-cut-dialog').waitFor({ state: 'detached' });
        if (size.width !== 1280) {
          // The import browser opens where the last video came from.
          await page.getByTestId('nav-home').click();
          await page.getByTestId('import-video').click();
          const browser = page.getByRole('dialog', { name: 'Import video' });
          await browser.getByRole('navigation', { name: 'Folder path' }).locator('[aria-current="location"]').filter({ hasText: /^media$/ }).waitFor();
          await browser.getByRole('option').first().waitFor();
          await shot(page, `workspace-browser-${tag}`);
          await page.keyboard.press('Escape');
          await browser.waitFor({ state: 'detached' });
        }
      }
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await setTheme(page, 'light');
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('Settings: Browse… beside the output folder opens the browser, which fills the field', async () => {
    await page.getByTestId('nav-settings').click();
    await page.getByTestId('tab-video').click();
    const field = page.getByTestId('field-outputPath');
    // It opens at the field's folder (the default output folder once clips were made), else home.
    const expected = (await field.inputValue()).trim() || join(WORK, 'workspace', 'home');
    await field.locator('..').getByRole('button', { name: 'Browse…' }).click();
    const browser = page.getByRole('dialog', { name: 'Choose the output folder' });
    await browser.getByText('Folders only: open the folder you want and choose it.').waitFor();
    const here = browser.getByRole('navigation', { name: 'Folder path' }).locator('[aria-current="location"]');
    await here.filter({ hasText: expected.split('/').pop() }).waitFor();
    await browser.getByRole('button', { name: 'Up one folder' }).click();
    await here.filter({ hasText: expected.split('/').slice(-2)[0] }).waitFor();
    await browser.getByRole('button', { name: 'Choose this folder' }).click();
    await browser.waitFor({ state: 'detached' });
    assert.equal(await field.inputValue(), expected.split('/').slice(0, -1).join('/'));
  });

  await scenario('deleting every draft clears the stored draft', async () => {
    await page.goto(new URL(`/history/${historyId}`, page.url()).toString());
    for (const tab of ['Drafts', 'Editing']) {
      await page.getByRole('tab', { name: new RegExp(tab) }).click();
      await page.getByRole('button', { name: 'Delete drafts' }).click();
      await page.getByRole('alertdialog').getByText('Delete all drafts?').waitFor();
      await page.getByTestId('confirm-action').click();
      await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    }
    await page.getByRole('tab', { name: /Rendered/, selected: true }).waitFor();
    await until(async () => {
      const draft = await bridge(page, 'GetCutDraft', historyId);
      return !draft.result || (draft.result.cutRows ?? []).length === 0;
    }, 'the stored draft to be cleared');
  }, { needs: ['import → workspace → Generate cuts gives three scored cards and says what became of five'] });

  await scenario('missing key: notice, then Open settings goes to the settings screen', async () => {
    const bare = await startServer('workspace-nokey', { whisper_cli_path: FAKE, whisper_model_path: model }, { OPENAI_BASE_URL: chat.url });
    const second = await openBrowser({ width: 1280, height: 800 });
    try {
      await second.page.goto(bare.url);
      await second.page.getByTestId('sidebar').waitFor();
      const p = second.page;
      await setTheme(p, 'light');
      await p.getByTestId('locale-en-GB').click();
      await p.getByRole('heading', { name: 'Settings' }).waitFor();
      await p.getByTestId('nav-home').click();
      await p.getByTestId('import-video').click();
      await p.getByTestId('path-prompt-input').fill(video);
      await p.getByTestId('path-prompt-submit').click();
      await p.waitForURL(/\/history\/[0-9a-f-]{36}$/);
      const before = chat.requests.length;
      await p.getByRole('button', { name: 'Generate cuts' }).click();
      await p.getByText('OpenAI API key required').waitFor();
      await shot(p, 'workspace-missing-key-light-1280');
      assert.equal(chat.requests.length, before, 'no request without a key');
      await p.getByRole('button', { name: 'Open settings' }).click();
      await p.waitForURL(/\/settings$/);
      await p.getByRole('heading', { name: 'Settings' }).waitFor();
    } finally {
      await second.context.close();
      bare.stop();
    }
  });

  await scenario('an unknown transcription address shows not found with a way back', async () => {
    await page.goto(new URL('/history/00000000-0000-4000-8000-000000000000', page.url()).toString());
    await page.getByText('Transcription not found.').waitFor();
    assert.equal(await page.getByText(/history\/.*\.json/).count(), 0, 'no back-end file path shown');
    await page.getByRole('status').getByRole('button', { name: 'Transcriptions' }).click();
    await page.waitForURL(/\/history$/);
  });

  await scenario('no uncaught page errors', async () => {
    assert.deepEqual(pageErrors, []);
  });
} finally {
  await context.close();
  main.stop();
  await chat.close();
}
finish('workspace');
