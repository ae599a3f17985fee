// Browser suite for the shell: dependency footer, import and progress, settings, list.
import { join } from 'node:path';
import assert from 'node:assert/strict';
import {
  WORK, STUDIO_SCRIPT, bridge, finish, importVideo, openBrowser, scenario, setTheme, shot, startServer, writeFakeModel, FAKE,
} from '../harness.mjs';

const model = writeFakeModel('ggml-fake.bin', STUDIO_SCRIPT);

const main = await startServer('main', { whisper_cli_path: FAKE, whisper_model_path: model });
const { context, page } = await openBrowser();
const consoleErrors = [];
page.on('pageerror', (e) => consoleErrors.push(String(e)));


try {
  await page.goto(main.url);
  await page.getByTestId('sidebar').waitFor();

  await scenario('status footer shows the real ffmpeg check', async () => {
    await page.getByTestId('deps-ok').or(page.getByTestId('deps-error')).waitFor();
    const report = await bridge(page, 'CheckSystemDependencies');
    const deps = report.result.dependencies;
    assert.equal(deps[0].name, 'ffmpeg');
    if (deps.every((d) => d.ok)) {
      await page.getByTestId('deps-ok').click();
      const card = page.getByTestId('dep-ffmpeg');
      await card.waitFor();
      assert.match(await card.textContent(), /ffmpeg version/);
      await page.keyboard.press('Escape');
    } else {
      assert.fail('ffmpeg and ffprobe are installed on this machine, yet the check failed: ' + JSON.stringify(deps));
    }
  });

  await scenario('import a video by typed path, follow progress and land on the transcript', async () => {
    await setTheme(page, 'dark');
    const { percent } = await importVideo(page, 'progress-dark');
    await page.getByTestId('transcript-text').first().waitFor();
    assert.match(page.url(), /\/history\/[0-9a-f-]{36}$/);
    const text = await page.getByTestId('transcript-text').first().textContent();
    assert.match(text, /bread/);
    assert.match(percent ?? '', /^\d+%$/);
    assert.equal(await page.getByTestId('workspace-title').textContent(), 'studio talk.mp4');
  });

  await scenario('theme and language are kept after a reload', async () => {
    await setTheme(page, 'light');
    await page.getByTestId('locale-en-GB').click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    await page.reload();
    await page.getByTestId('tab-appearance').waitFor();
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
    await page.getByRole('tab', { name: 'Appearance' }).waitFor();
    assert.equal(await page.getByTestId('theme-light').getAttribute('aria-pressed'), 'true');
    const settings = await bridge(page, 'GetSettings');
    assert.equal(settings.result.locale, 'en-GB');
    assert.equal(settings.result.theme, 'light');
  });

  await scenario('screenshots of home, list and settings in both themes', async () => {
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme);
      if (theme === 'light') await importVideo(page, 'progress-light');
      await page.getByTestId('nav-settings').click();
      await page.getByTestId('tab-system').click();
      await page.getByTestId('save-settings').waitFor();
      await shot(page, `settings-${theme}`);
      await page.getByTestId('nav-home').click();
      await page.getByTestId('stat-card').first().waitFor();
      await shot(page, `home-${theme}`);
      await page.getByTestId('nav-history').click();
      await page.getByTestId('transcription-card').first().waitFor();
      await shot(page, `list-${theme}`);
    }
  });

  await scenario('saving settings reports success, and a bad value shows the validation error', async () => {
    await page.getByTestId('nav-settings').click();
    await page.getByTestId('tab-transcription').click();
    const field = page.getByTestId('field-whisperModelPath');
    await field.waitFor();
    assert.equal(await field.inputValue(), model);
    await page.getByTestId('save-settings').click();
    await page.getByTestId('settings-notice').getByText('Settings saved.').waitFor();
    // The form offers only valid positions; a stale value sent by hand stands in for a bad one.
    await page.route('**/__bridge/call/SaveSettings', async (route) => {
      const body = JSON.parse(route.request().postData() ?? '[]');
      body[0].watermarkPosition = 'topright';
      await route.continue({ postData: JSON.stringify(body) });
    });
    await field.fill('/models/edited.bin');
    await page.getByTestId('save-settings').click();
    const notice = page.getByTestId('settings-notice');
    await notice.getByText('watermark position: use top_right, top_left, bottom_right, or bottom_left').waitFor();
    assert.equal(await field.inputValue(), '/models/edited.bin', 'the form keeps what was typed');
    await page.unroute('**/__bridge/call/SaveSettings');
    const settings = await bridge(page, 'GetSettings');
    assert.equal(settings.result.whisperModelPath, model, 'a failed save writes nothing');
  });

  await scenario('delete a transcription from the list', async () => {
    await page.getByTestId('nav-history').click();
    const card = page.getByTestId('transcription-card');
    await card.first().waitFor();
    const before = await card.count();
    const deletedId = (await card.first().locator('a').first().getAttribute('href')).split('/').pop();
    await card.first().hover();
    await card.first().getByTestId('delete-transcription').click();
    await page.getByTestId('confirm-action').click();
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="transcription-card"]').length === n - 1, before);
    const list = await bridge(page, 'ListTranscriptionHistory');
    assert.equal((list.result ?? []).length, before - 1);
    assert.ok(!(list.result ?? []).some((i) => i.id === deletedId));
    if (before === 1) await page.getByTestId('history-empty').waitFor();
  });

  await scenario('the default word-caption mode chosen in Settings is kept after a reload and a fresh cut opens with it', async () => {
    const before = (await bridge(page, 'GetSettings')).result;
    await page.getByTestId('nav-settings').click();
    await page.getByTestId('tab-subtitles').click();
    const modes = page.getByTestId('settings-caption-mode');
    await modes.getByRole('button', { name: 'Highlight', exact: true }).click();
    await page.getByTestId('settings-unsaved').waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="caption-sample"] [data-look="lit"]'));
    await page.getByTestId('save-settings').click();
    await page.getByTestId('settings-notice').getByText('Settings saved.').waitFor();
    const stored = (await bridge(page, 'GetSettings')).result;
    assert.equal(stored.subtitleCaptionMode, 'highlight');
    assert.equal(stored.subtitleFontFamily, before.subtitleFontFamily, 'the rest of the style is kept');
    assert.equal(stored.subtitleFontSize, before.subtitleFontSize);

    await page.reload();
    await page.getByTestId('tab-subtitles').click();
    const highlight = page.getByTestId('settings-caption-mode').getByRole('button', { name: 'Highlight', exact: true });
    await page.waitForFunction(() => document.querySelector('[data-testid="settings-caption-mode"] button[aria-pressed="true"]')?.textContent === 'Highlight');
    assert.equal(await highlight.getAttribute('aria-pressed'), 'true');
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme);
      await page.getByTestId('tab-subtitles').click();
      for (const [width, height] of [[1024, 768], [1920, 1080]]) {
        await page.setViewportSize({ width, height });
        await page.getByTestId('caption-sample').waitFor();
        await shot(page, `settings-subtitles-${theme}-${width}`);
      }
    }
    await page.setViewportSize({ width: 1366, height: 860 });

    // A cut never opened in the editor starts with the default.
    const list = (await bridge(page, 'ListTranscriptionHistory')).result ?? [];
    assert.ok(list.length > 0, 'a transcription to cut');
    const saved = await bridge(page, 'SaveCutDraft', {
      schemaVersion: 1,
      updatedAt: new Date().toISOString(),
      historyRecordId: list[0].id,
      selectedPlatforms: ['instagram'],
      openedDraftKeys: [],
      cutRows: [{ start: '0', end: '2500', contextTitle: 'Fresh cut', burnSubtitles: true, cutEffectStart: 'none', cutEffectEnd: 'none', removals: [], mirrorHorizontal: false }],
      subtitleStyle: {},
    });
    assert.equal(saved.error, undefined, JSON.stringify(saved));
    await page.goto(new URL(`/history/${list[0].id}`, page.url()).toString());
    await page.getByTestId('draft-card').first().click();
    await page.getByRole('button', { name: 'Render cut' }).waitFor();
    await page.getByRole('tab', { name: 'Captions' }).click();
    assert.equal(await page.getByRole('button', { name: 'Highlight', exact: true }).getAttribute('aria-pressed'), 'true');
    await page.getByRole('button', { name: 'Back', exact: true }).click();
    await bridge(page, 'ClearCutDraft', list[0].id);
  });

  assert.deepEqual(consoleErrors, [], 'no uncaught page errors');
} finally {
  await context.close();
  main.stop();
}

// A configured ffmpeg that points nowhere: the footer reports the failure and the dialog explains it.
const broken = await startServer('broken', { ffmpeg_path: join(WORK, 'nowhere', 'ffmpeg') });
const { context: ctx2, page: page2 } = await openBrowser();
try {
  await page2.goto(broken.url);
  await scenario('a missing ffmpeg opens the dependency dialog with its error kind', async () => {
    await page2.getByTestId('deps-error').click();
    const card = page2.getByTestId('dep-ffmpeg');
    await card.waitFor();
    const report = await bridge(page2, 'CheckSystemDependencies');
    const ffmpeg = report.result.dependencies.find((d) => d.name === 'ffmpeg');
    assert.equal(ffmpeg.ok, false);
    // a configured path that points nowhere counts as a tool that is not installed
    assert.equal(ffmpeg.errorKind, 'not_installed');
    assert.equal(await card.getAttribute('data-error-kind'), 'not_installed');
    await card
      .getByTestId('dep-kind-text')
      .getByText(/^(Binary not found on PATH or at the configured path\.|Binário não encontrado no PATH nem no caminho configurado\.)$/)
      .waitFor();
    assert.match(await card.textContent(), /nowhere\/ffmpeg/);
    assert.equal(await page2.getByTestId('dep-ffprobe').getAttribute('data-error-kind'), '', 'ffprobe still checks fine');
    await shot(page2, 'dependency-dialog');
  });
} finally {
  await ctx2.close();
  broken.stop();
}

finish('shell');
