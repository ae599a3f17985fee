import type { BrowseKind, SaveSettingsInput, SettingsView } from '@/bridge/types';

export interface SettingsForm {
  openAIKey: string;
  clearOpenAIKey: boolean;
  openAIModel: string;
  openAIBaseURL: string;
  whisperCLIPath: string;
  whisperModelPath: string;
  ollamaPath: string;
  ollamaEmbedModel: string;
  offlineSegmentation: boolean;
  ffmpegPath: string;
  ffprobePath: string;
  fcMatchPath: string;
  fontsDir: string;
  watermarkPath: string;
  watermarkPosition: string;
  outputPath: string;
  defaultOutputPath: string;
  whisperModelsBaseURL: string;
  keepFillerWords: boolean;
}

/** The path fields that have a "Browse…" button, with what their file browser shows. */
export const BROWSE_KINDS: Partial<Record<keyof SettingsForm, BrowseKind>> = {
  whisperCLIPath: 'executable',
  whisperModelPath: 'model',
  ollamaPath: 'executable',
  ffmpegPath: 'executable',
  ffprobePath: 'executable',
  fcMatchPath: 'executable',
  fontsDir: 'font',
  watermarkPath: 'watermark',
  outputPath: 'folder',
};

export const initialForm: SettingsForm = {
  openAIKey: '',
  clearOpenAIKey: false,
  openAIModel: 'gpt-4o-mini',
  openAIBaseURL: '',
  whisperCLIPath: '',
  whisperModelPath: '',
  ollamaPath: '',
  ollamaEmbedModel: 'nomic-embed-text',
  offlineSegmentation: false,
  ffmpegPath: '',
  ffprobePath: '',
  fcMatchPath: '',
  fontsDir: '',
  watermarkPath: '',
  watermarkPosition: 'top_right',
  outputPath: '',
  defaultOutputPath: '',
  whisperModelsBaseURL: '',
  keepFillerWords: true,
};

const str = (v: unknown) => (typeof v === 'string' ? v : '');

export function formFromView(v: SettingsView): SettingsForm {
  return {
    openAIKey: '',
    clearOpenAIKey: false,
    openAIModel: str(v.openAIModel) || 'gpt-4o-mini',
    openAIBaseURL: str(v.openAIBaseURL),
    whisperCLIPath: str(v.whisperCLIPath),
    whisperModelPath: str(v.whisperModelPath),
    ollamaPath: str(v.ollamaPath),
    ollamaEmbedModel: str(v.ollamaEmbedModel) || 'nomic-embed-text',
    offlineSegmentation: v.offlineSegmentation === true,
    ffmpegPath: str(v.ffmpegPath),
    ffprobePath: str(v.ffprobePath),
    fcMatchPath: str(v.fcMatchPath),
    fontsDir: str(v.fontsDir),
    watermarkPath: str(v.watermarkImagePath).trim(),
    watermarkPosition: str(v.watermarkPosition).trim() || 'top_right',
    outputPath: str(v.outputPath).trim(),
    defaultOutputPath: str(v.defaultOutputPath).trim(),
    whisperModelsBaseURL: str(v.whisperModelsBaseURL).trim(),
    keepFillerWords: v.keepFillerWords !== false,
  };
}

/** What "Save settings" sends: every text trimmed, the current locale, the stored theme kept,
 *  and a watermark clear request only when a loaded watermark was emptied. */
export function buildSaveInput(form: SettingsForm, loaded: SettingsView, locale: string): SaveSettingsInput {
  const watermark = form.watermarkPath.trim();
  return {
    fontsDir: form.fontsDir.trim(),
    openAIAPIKey: form.openAIKey.trim(),
    clearOpenAIAPIKey: form.clearOpenAIKey,
    openAIModel: form.openAIModel.trim(),
    openAIBaseURL: form.openAIBaseURL.trim(),
    whisperCLIPath: form.whisperCLIPath.trim(),
    whisperModelPath: form.whisperModelPath.trim(),
    ffmpegPath: form.ffmpegPath.trim(),
    ffprobePath: form.ffprobePath.trim(),
    fcMatchPath: form.fcMatchPath.trim(),
    watermarkImagePath: watermark,
    clearWatermarkImage: watermark === '' && str(loaded.watermarkImagePath).trim() !== '',
    watermarkPosition: form.watermarkPosition.trim(),
    ollamaPath: form.ollamaPath.trim(),
    ollamaEmbedModel: form.ollamaEmbedModel.trim(),
    offlineSegmentation: form.offlineSegmentation,
    outputPath: form.outputPath.trim(),
    whisperModelsBaseURL: form.whisperModelsBaseURL.trim(),
    keepFillerWords: form.keepFillerWords,
    locale,
    theme: '',
  };
}

export const EMBED_MODELS: { value: string; size: string; description: Record<string, string> }[] = [
  {
    value: 'nomic-embed-text',
    size: '274 MB',
    description: {
      'en-GB': 'Default — multilingual (PT+EN), fast, good quality/speed balance',
      'pt-BR': 'Padrão — multilíngue (PT+EN), rápido, bom equilíbrio entre qualidade e velocidade',
    },
  },
  {
    value: 'bge-m3',
    size: '1.2 GB',
    description: {
      'en-GB': 'Best quality — multilingual premium, highest accuracy for PT-BR',
      'pt-BR': 'Melhor qualidade — multilíngue premium, maior precisão para PT-BR',
    },
  },
  {
    value: 'mxbai-embed-large',
    size: '669 MB',
    description: {
      'en-GB': 'High quality — best for predominantly English content',
      'pt-BR': 'Alta qualidade — ideal para conteúdo predominantemente em inglês',
    },
  },
  {
    value: 'snowflake-arctic-embed',
    size: '669 MB',
    description: {
      'en-GB': 'High precision — good for mixed EN/PT content',
      'pt-BR': 'Alta precisão — bom para conteúdo misto EN/PT',
    },
  },
  {
    value: 'all-minilm',
    size: '46 MB',
    description: {
      'en-GB': 'Ultra-fast and lightweight — ideal for low-RAM machines; lower quality',
      'pt-BR': 'Ultrarrápido e leve — ideal para máquinas com pouca RAM; qualidade menor',
    },
  },
];

/** The form after a save: the stored values, except fields the user changed since the save
 *  was sent, which keep what was typed. */
export function mergeSavedForm(current: SettingsForm, sent: SettingsForm, stored: SettingsForm): SettingsForm {
  const out = { ...stored };
  for (const key of Object.keys(current) as (keyof SettingsForm)[]) {
    if (current[key] !== sent[key]) (out as Record<string, unknown>)[key] = current[key];
  }
  return out;
}
