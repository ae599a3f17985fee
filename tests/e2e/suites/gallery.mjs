// Browser suite for the rendered-clip gallery: the tile's download link is the topmost element
// where it is drawn while the tile is hovered, and it hands over the whole clip by pointer and by
// keyboard.
import { statSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { OUT, STUDIO_SCRIPT, FAKE, WORK, finish, importVideo, openBrowser, saveDraft, scenario, startServer, writeFakeModel } from '../harness.mjs';

const model = writeFakeModel('ggml-gallery.bin', STUDIO_SCRIPT);
const server = await startServer('gallery', { whisper_cli_path: FAKE, whisper_model_path: model, locale: 'en-GB' });
const { context, page } = await openBrowser({ width: 1280, height: 800 }, { acceptDownloads: true });
const pageErrors = [];
page.on('pageerror', (e) => pageErrors.push(String(e)));

/** The element drawn at the centre of a locator's box, described by its label or test id. */
async function topmostAt(locator) {
  const box = await locator.boundingBox();
  assert.ok(box, 'the element has a box');
  return page.evaluate(
    ([x, y]) => {
      const el = document.elementFromPoint(x, y);
      const owner = el?.closest('a,button');
      return owner?.getAttribute('aria-label') ?? owner?.getAttribute('data-testid') ?? el?.tagName ?? '';
    },
    [box.x + box.width / 2, box.y + box.height / 2],
  );
}

try {
  await page.goto(server.url);
  await page.getByTestId('sidebar').waitFor();
  await importVideo(page);
  const historyUrl = page.url();
  await saveDraft(page, historyUrl.split('/').pop(), [{ start: 0, end: 3000, title: 'Gallery cut' }], ['tiktok']);
  await page.goto(historyUrl);
  const card = page.getByTestId('draft-card').first();
  await card.getByRole('button', { name: 'Render', exact: true }).click();
  await card.getByRole('button', { name: 'Render again' }).waitFor({ timeout: 300_000 });
  await page.getByRole('tab', { name: /Rendered/ }).click();
  const tile = page.getByTestId('rendered-file').first();
  await tile.waitFor();
  const clip = await tile.getAttribute('data-path');
  const name = clip.split('/').pop();
  const link = tile.getByRole('link', { name: `Download ${name}` });

  await scenario('on a hovered tile the download icon lies above every other action and downloads the whole clip', async () => {
    await tile.hover();
    await tile.getByRole('button', { name: 'Copy path' }).waitFor();
    await page.waitForFunction(() => {
      const column = document.querySelector('[data-testid="rendered-file"] button[aria-label="Copy path"]')?.parentElement;
      return column && getComputedStyle(column).opacity === '1';
    });
    assert.equal(await topmostAt(link), `Download ${name}`);
    // The other actions are still reachable, each at its own place.
    assert.equal(await topmostAt(tile.getByRole('button', { name: 'Copy path' })), 'Copy path');
    await page.screenshot({ path: join(OUT, 'gallery-tile-hover.png') });
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    assert.equal(download.suggestedFilename(), name);
    const saved = join(WORK, 'by-pointer.mp4');
    await download.saveAs(saved);
    assert.equal(statSync(saved).size, statSync(clip).size);
  });

  await scenario('the download icon also works from the keyboard', async () => {
    await page.mouse.move(0, 0);
    await link.focus();
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    const saved = join(WORK, 'by-key.mp4');
    await download.saveAs(saved);
    assert.equal(statSync(saved).size, statSync(clip).size);
  });

  await scenario('no page errors', async () => {
    assert.deepEqual(pageErrors, []);
  });
} finally {
  await context.close();
  server.stop();
}
finish('gallery');
