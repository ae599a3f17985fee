import type { BrowseKind, SaveSettingsInput, SettingsView } from '@/bridge/types';
import type { CaptionMode } from '@/lib/wordCaptions';
import { captionStyleFromSettings } from '@/lib/workspace/manualCut';
import { DEFAULT_CAPTION_STYLE, toSaveSubtitleStyleInput, type CaptionStyle } from '@/editor/lib/captionStyle';
import { parseCaptionColor } from '@/editor/lib/captions';

export type EvenLoudness = '-14' | '-16' | 'off';
export const EVEN_LOUDNESS_CHOICES: readonly EvenLoudness[] = ['-14', '-16', 'off'];

/** The stored choice when it is one of the choices, else the default, -14 LUFS. */
export function evenLoudnessOf(v: unknown): EvenLoudness {
  return EVEN_LOUDNESS_CHOICES.find((c) => c === v) ?? '-14';
}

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
  /** Loudness every clip's sound is evened to: '-14' or '-16' (LUFS), or 'off'. */
  evenLoudness: EvenLoudness;
  /** The user's default word-caption look, stored with the caption style rather than the settings. */
  captionMode: CaptionMode;
  highlightColor: string;
  highlightBoxColor: string;
  wordsOnScreen: number;
}

/** The form fields that belong to the default caption style. */
export const CAPTION_FIELDS = ['captionMode', 'highlightColor', 'highlightBoxColor', 'wordsOnScreen'] as const satisfies readonly (keyof SettingsForm & keyof CaptionStyle)[];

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
  evenLoudness: '-14',
  captionMode: DEFAULT_CAPTION_STYLE.captionMode,
  highlightColor: DEFAULT_CAPTION_STYLE.highlightColor,
  highlightBoxColor: DEFAULT_CAPTION_STYLE.highlightBoxColor,
  wordsOnScreen: DEFAULT_CAPTION_STYLE.wordsOnScreen,
};

const str = (v: unknown) => (typeof v === 'string' ? v : '');

export function formFromView(v: SettingsView): SettingsForm {
  const caption = captionStyleFromSettings(v);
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
    evenLoudness: evenLoudnessOf(v.evenLoudness),
    captionMode: caption.captionMode,
    highlightColor: caption.highlightColor,
    highlightBoxColor: caption.highlightBoxColor,
    wordsOnScreen: caption.wordsOnScreen,
  };
}

/** The stored default caption style with the form's word-caption fields laid over it. */
export function captionStyleOf(form: SettingsForm, stored: SettingsView | null): CaptionStyle {
  const style = captionStyleFromSettings(stored);
  for (const key of CAPTION_FIELDS) (style as Record<string, unknown>)[key] = form[key];
  return style;
}

/** What the caption-style save sends: every field of the stored style, so that only the
 *  word-caption fields change. */
export function buildCaptionStyleInput(form: SettingsForm, stored: SettingsView | null): Record<string, unknown> {
  return toSaveSubtitleStyleInput(captionStyleOf(form, stored));
}

/** The fields whose value differs from the loaded one. */
export function changedFields(form: SettingsForm, loaded: SettingsForm): (keyof SettingsForm)[] {
  return (Object.keys(form) as (keyof SettingsForm)[]).filter((key) => form[key] !== loaded[key]);
}

export const captionChanged = (form: SettingsForm, loaded: SettingsForm) => CAPTION_FIELDS.some((key) => form[key] !== loaded[key]);

export interface FieldProblem {
  field: keyof SettingsForm;
  /** Dictionary key of the message. */
  key: string;
}

const isWebAddress = (text: string) => {
  try {
    const url = new URL(text);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.host !== '';
  } catch {
    return false;
  }
};

const validColor = (text: string) => parseCaptionColor(text, '').hex !== null;

const CHECKS: { field: keyof SettingsForm; key: string; ok(form: SettingsForm): boolean }[] = [
  { field: 'openAIBaseURL', key: 'settings.invalid.url', ok: (f) => f.openAIBaseURL.trim() === '' || isWebAddress(f.openAIBaseURL.trim()) },
  { field: 'whisperModelsBaseURL', key: 'settings.invalid.url', ok: (f) => f.whisperModelsBaseURL.trim() === '' || isWebAddress(f.whisperModelsBaseURL.trim()) },
  { field: 'highlightColor', key: 'settings.invalid.color', ok: (f) => validColor(f.highlightColor) },
  { field: 'highlightBoxColor', key: 'settings.invalid.color', ok: (f) => f.highlightBoxColor === '' || validColor(f.highlightBoxColor) },
  { field: 'wordsOnScreen', key: 'settings.invalid.wordsOnScreen', ok: (f) => Number.isInteger(f.wordsOnScreen) && f.wordsOnScreen >= 1 && f.wordsOnScreen <= 3 },
];

/** What the back end would refuse or misread, among the fields changed since the load (a stored
 *  value the user did not touch never blocks saving another). */
export function validateForm(form: SettingsForm, loaded: SettingsForm): FieldProblem[] {
  const changed = new Set(changedFields(form, loaded));
  return CHECKS.filter((c) => changed.has(c.field) && !c.ok(form)).map(({ field, key }) => ({ field, key }));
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
    evenLoudness: form.evenLoudness,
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

/** What the settings screen's one Save writes: always the settings, the default caption style
 *  when its fields changed, the glossary when its text changed. */
export function pendingSaves(form: SettingsForm, loaded: SettingsForm, glossaryEdited: boolean): ('settings' | 'captionStyle' | 'glossary')[] {
  const out: ('settings' | 'captionStyle' | 'glossary')[] = ['settings'];
  if (captionChanged(form, loaded)) out.push('captionStyle');
  if (glossaryEdited) out.push('glossary');
  return out;
}
