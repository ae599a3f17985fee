import type { SaveSettingsInput, SettingsView } from '@/bridge/types';
import { GetSettings, SaveSettings } from '@/bridge';

// The language the interface shows. With nothing stored it came from the system or browser,
// while the settings view reports the default; a save of another setting keeps what is shown.
let shownLocale: string | null = null;
export function rememberShownLocale(locale: string | null): void {
  shownLocale = locale;
}

/** A save input that rewrites every setting as it stands: the key field is blank and both
 *  clear flags are off, so the stored key and watermark stay. */
export function unchangedSettingsInput(view: SettingsView): SaveSettingsInput {
  const s = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    openAIAPIKey: '',
    clearOpenAIAPIKey: false,
    openAIModel: s(view.openAIModel),
    openAIBaseURL: s(view.openAIBaseURL),
    locale: shownLocale ?? s(view.locale),
    theme: s(view.theme),
    whisperCLIPath: s(view.whisperCLIPath),
    whisperModelPath: s(view.whisperModelPath),
    ffmpegPath: s(view.ffmpegPath),
    ffprobePath: s(view.ffprobePath),
    fcMatchPath: s(view.fcMatchPath),
    fontsDir: s(view.fontsDir),
    watermarkImagePath: s(view.watermarkImagePath),
    clearWatermarkImage: false,
    watermarkPosition: s(view.watermarkPosition),
    offlineSegmentation: view.offlineSegmentation === true,
    ollamaPath: s(view.ollamaPath),
    ollamaEmbedModel: s(view.ollamaEmbedModel),
    outputPath: s(view.outputPath),
  };
}

let queue: Promise<unknown> = Promise.resolve();

/** Reads the current settings and saves them back with the given fields changed. Saves run one
 *  after another so that a quick theme change followed by a language change keeps both. */
export function saveSettingsWith(changes: Partial<SaveSettingsInput>): Promise<void> {
  const run = queue.then(async () => {
    const view = await GetSettings();
    await SaveSettings({ ...unchangedSettingsInput(view), ...changes });
  });
  // The caller receives run's failure; the queue only needs to go on to the next save.
  queue = run.catch(() => {});
  return run;
}
