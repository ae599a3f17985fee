// Browser suite for the rough edges a new user's first week found: render notices close on their
// own (held while the pointer is on them) and keep clear of the editor's side panel; the
// transcript's word blocks run as one text. Screenshots of the notices over the editor in both
// themes at 1024×768 and 1920×1080.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { FAKE, OUT, STUDIO_SCRIPT, finish, saveDraft, importVideo, openBrowser, scenario, startServer, writeFakeModel } from '../harness.mjs';

// Over 200 words, so that the transcript is laid out in more than one block.
const filler = Array.from({ length: 460 }, (_, i) => `word${i}`).join(' ');
const segments = [...STUDIO_SCRIPT.segments, { from: 4200, to: 4300, text: ` ${filler}.` }];
const model = writeFakeModel('ggml-firstweek.bin', { ...STUDIO_SCRIPT, segments });
const server = await startServer('firstweek', { whisper_cli_path: FAKE, whisper_model_path: model, locale: 'en-GB' });
const { context, page } = await openBrowser({ width: 1920, height: 1080 });
// The page's clock runs on its own, and a step can jump it ahead instead of waiting.
await page.clock.install();
await page.goto(server.url);
await page.emulateMedia({ reducedMotion: 'reduce' });

const boxesMeet = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

async function renderFromEditor() {
  await page.getByTestId('draft-card').first().click();
  await page.getByRole('button', { name: 'Render cut' }).click();
  await page.getByRole('button', { name: 'Render cut' }).waitFor({ state: 'detached' });
  await page.getByTestId('cut-job-outcome').first().waitFor({ timeout: 150_000 });
}

try {
  await importVideo(page);
  const history = page.url();
  // One short cut to render, as the cut editor saves it.
  await saveDraft(page, history.split('/').pop(), [{ start: 0, end: 2000, title: 'Notice cut' }]);

  await scenario('the transcript runs as one text across its word blocks', async () => {
    const text = page.getByTestId('transcript-text');
    await text.locator('[data-word-index="150"]').waitFor();
    const layout = await text.evaluate((box) => {
      const word = (i) => box.querySelector(`[data-word-index="${i}"]`)?.getBoundingClientRect();
      const blocks = [...box.querySelectorAll('[data-block]')];
      return {
        runs: box.querySelectorAll('[data-testid="transcript-run"]').length,
        inline: blocks.every((b) => getComputedStyle(b).display === 'inline'),
        mounted: blocks.length,
        last: word(199),
        next: word(200),
        right: box.getBoundingClientRect().right,
      };
    });
    assert.equal(layout.runs, 1);
    assert.ok(layout.mounted >= 2 && layout.inline, JSON.stringify(layout));
    // Word 200 opens block 1: it sits beside word 199 unless that line was full.
    if (layout.next.top > layout.last.top) assert.ok(layout.right - layout.last.right < layout.next.width + 24, `line broken early: ${JSON.stringify(layout)}`);
  });

  await scenario('a render outcome stays while the pointer is on it, closes on its own, and keeps clear of the editor panel', async () => {
    await page.goto(history);
    await renderFromEditor();
    const outcome = page.getByTestId('cut-job-outcome').first();
    await outcome.hover();
    await page.clock.fastForward(30_000);
    assert.ok(await outcome.isVisible(), 'closed under the pointer');
    await page.mouse.move(5, 5);
    await page.clock.fastForward(13_000);
    await outcome.waitFor({ state: 'detached' });

    // Another outcome, then the editor opens over the page: the notices move beside its panel and
    // above the preview, clear of the timeline's tracks.
    await renderFromEditor();
    await page.getByTestId('cut-job-outcome').first().hover();
    await page.getByTestId('draft-card').first().click();
    const inspector = page.getByRole('complementary', { name: 'Inspector' });
    await inspector.waitFor();
    for (const colorScheme of ['dark', 'light']) {
      await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
      for (const [width, height] of [[1024, 768], [1920, 1080]]) {
        await page.setViewportSize({ width, height });
        // The pointer on the notice holds it for the picture.
        await page.getByTestId('cut-job-outcome').first().hover();
        const [stack, panel, tracks] = [await page.getByTestId('toast-stack').boundingBox(), await inspector.boundingBox(), await page.getByTestId('track-area').boundingBox()];
        assert.ok(stack && panel && !boxesMeet(stack, panel), `${colorScheme} ${width}×${height}: notices ${JSON.stringify(stack)} over the side panel ${JSON.stringify(panel)}`);
        assert.ok(tracks && !boxesMeet(stack, tracks), `${colorScheme} ${width}×${height}: notices ${JSON.stringify(stack)} over the tracks ${JSON.stringify(tracks)}`);
        await page.screenshot({ path: join(OUT, `firstweek-notices-editor-${colorScheme}-${width}.png`) });
      }
    }
  });
} finally {
  await context.close();
  server.stop();
}
finish('firstweek');
