// Browser suite for the speech-model manager: a first run without a model is guided to the
// download, and Settings → Transcription downloads a model from a loopback stand-in of the
// models address with a moving progress bar, then shows it as present and in use.
import { createServer } from 'node:http';
import assert from 'node:assert/strict';
import { FAKE, bridge, finish, ggmlModelHeader, openBrowser, recordProgress, scenario, shot, startServer } from '../harness.mjs';

// The stand-in publishes ggml-base.bin (a ggml header and 3 MB of filler), sent in small timed
// chunks so the download lasts a couple of seconds, and honours "Range: bytes=N-".
const MODEL = Buffer.concat([ggmlModelHeader(), Buffer.alloc(3_000_000, 7)]);
const requests = [];
const models = createServer((req, res) => {
  requests.push(req.url);
  if (req.url !== '/ggml-base.bin') {
    res.writeHead(404).end('Entry not found');
    return;
  }
  const from = Number(/^bytes=(\d+)-$/.exec(req.headers.range ?? '')?.[1] ?? 0);
  const body = MODEL.subarray(from);
  const headers = { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length };
  if (from > 0) headers['Content-Range'] = `bytes ${from}-${MODEL.length - 1}/${MODEL.length}`;
  res.writeHead(from > 0 ? 206 : 200, headers);
  let offset = 0;
  const timer = setInterval(() => {
    if (offset >= body.length || res.destroyed) {
      clearInterval(timer);
      res.end();
      return;
    }
    res.write(body.subarray(offset, offset + 96_000));
    offset += 96_000;
  }, 60);
});
await new Promise((resolve) => models.listen(0, '127.0.0.1', resolve));
const modelsURL = `http://127.0.0.1:${models.address().port}`;

const main = await startServer('models', { whisper_cli_path: FAKE, whisper_models_base_url: modelsURL });
const { context, page } = await openBrowser();
const consoleErrors = [];
page.on('pageerror', (e) => consoleErrors.push(String(e)));

try {
  await page.goto(main.url);
  await page.getByTestId('sidebar').waitFor();
  await page.getByTestId('nav-settings').click();
  await page.getByTestId('locale-en-GB').click();

  await scenario('importing without a speech model explains what is missing and offers the download', async () => {
    await page.getByTestId('nav-home').click();
    await page.getByTestId('import-video').click();
    const dialog = page.getByRole('dialog', { name: "Speech recognition isn't ready yet" });
    await dialog.waitFor();
    await dialog.getByText(/Transcription needs a speech model/).waitFor();
    await dialog.getByRole('button', { name: 'Download base' }).waitFor();
    assert.equal(await dialog.getByRole('button', { name: 'Choose video' }).isDisabled(), true);
    assert.equal(await page.getByTestId('path-prompt-input').count(), 0, 'no file is asked for before the model is there');
    await shot(page, 'models-first-run');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });
  });

  await scenario('Settings → Transcription downloads a model with a moving progress bar', async () => {
    await page.getByTestId('nav-settings').click();
    await page.getByRole('tab', { name: 'Transcription' }).click();
    const row = page.getByTestId('speech-model-base');
    await row.waitFor();
    assert.equal(await row.getAttribute('data-present'), 'false');
    await row.getByRole('button', { name: 'Download base' }).click();

    // The bar's value is read while the download runs: it must show partial values that grow.
    const bar = row.getByRole('progressbar');
    await bar.waitFor();
    const values = await recordProgress(bar);
    await row.getByTestId('speech-model-progress-text').getByText(/ of 3 MB · .*\/s · .* left/).waitFor();
    await shot(page, 'models-downloading');
    const seen = await values();
    assert.ok(seen.length >= 2, `the bar moved through partial values: ${JSON.stringify(seen)}`);
    assert.ok(seen[1] > seen[0], `the bar grows: ${JSON.stringify(seen)}`);
    await row.getByText('In use').waitFor();
    assert.equal(await row.getAttribute('data-present'), 'true');

    const settings = await bridge(page, 'GetSettings');
    assert.match(settings.result.whisperModelPath, /^\/.*\/models\/ggml-base\.bin$/, 'an absolute path');
    assert.equal(await page.getByTestId('field-whisperModelPath').inputValue(), settings.result.whisperModelPath);
    await page.getByTestId('speech-ok').waitFor();
    await shot(page, 'models-present');
    assert.deepEqual(requests, ['/ggml-base.bin']);
  });

  await scenario('with the model present an import goes straight to the file', async () => {
    await page.getByTestId('nav-home').click();
    await page.getByTestId('import-video').click();
    await page.getByTestId('path-prompt-input').waitFor();
    assert.equal(await page.getByRole('dialog', { name: "Speech recognition isn't ready yet" }).count(), 0);
    await page.keyboard.press('Escape');
  });

  assert.deepEqual(consoleErrors, [], 'no uncaught page errors');
} finally {
  await context.close();
  main.stop();
  models.close();
}

finish('models');
