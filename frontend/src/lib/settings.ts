import type { SaveSettingsInput, SettingsView } from '@/bridge/types';
import { GetSettings, SaveSettings } from '@/bridge';

/** A save input that rewrites every setting as it stands: the key field is blank and both
 *  clear flags are off, so the stored key and watermark stay. */
export function unchangedSettingsInput(view: SettingsView): SaveSettingsInput {
  const s = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    openAIAPIKey: '',
    clearOpenAIAPIKey: false,
    openAIModel: s(view.openAIModel),
    openAIBaseURL: s(view.openAIBaseURL),
    locale: s(view.locale),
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

/** Reads the current settings and saves them back with the given fields changed. */
export async function saveSettingsWith(changes: Partial<SaveSettingsInput>): Promise<void> {
  const view = await GetSettings();
  await SaveSettings({ ...unchangedSettingsInput(view), ...changes });
}
