// The settings form: the stored view, the form as edited and as loaded, the save (settings, and
// the default caption style when its fields changed), and the path pickers.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  GetFontsDirStatus,
  GetSettings,
  SaveSettings,
  SaveSubtitleStyle,
  isDialogUnavailable,
  type FontsDirStatusView,
  type SettingsView,
} from '@/bridge';
import { useBrowsePath } from '@/components/PathPrompt';
import { errorText } from '@/lib/errors';
import { logFailure } from '@/lib/failures';
import { speechReadiness } from '@/lib/speechModels';
import {
  BROWSE_KINDS,
  buildCaptionStyleInput,
  buildSaveInput,
  changedFields,
  formFromView,
  initialForm,
  mergeSavedForm,
  pendingSaves,
  validateForm,
  type SettingsForm,
} from '@/lib/settingsForm';
import { useLocale } from '@/stores/LocaleProvider';
import { useSystemStatus } from '@/stores/SystemStatusProvider';
import { useGlossaryDraft, type GlossaryDraft } from '@/transcript/useGlossaryDraft';

export interface Notice {
  ok: boolean;
  text: string;
}

export interface SettingsFormState {
  view: SettingsView | null;
  form: SettingsForm;
  loadError: string;
  saving: boolean;
  /** Some field differs from what was loaded or last saved. */
  dirty: boolean;
  notice: Notice | null;
  setNotice(notice: Notice | null): void;
  fontsStatus: FontsDirStatusView | null;
  /** The glossary field, saved with the rest by save(). */
  glossary: GlossaryDraft;
  set<K extends keyof SettingsForm>(key: K, value: SettingsForm[K]): void;
  /** A speech model the back end recorded itself (downloaded): the form follows it. */
  adoptSpeechModel(path: string): void;
  /** Runs the native picker; without one (or for fields it has none for) the in-page browser asks. */
  browse(field: keyof SettingsForm, picker?: () => Promise<string>): Promise<void>;
  /** Ref callback of a field's text input, so that a refused pick can focus it. */
  inputRef(field: keyof SettingsForm): (el: HTMLInputElement | null) => void;
  save(): Promise<void>;
}

export function useSettingsForm(): SettingsFormState {
  const { t, locale } = useLocale();
  const { recheck } = useSystemStatus();
  const [view, setView] = useState<SettingsView | null>(null);
  const [form, setForm] = useState<SettingsForm>(initialForm);
  const [loaded, setLoaded] = useState<SettingsForm>(initialForm);
  const [loadError, setLoadError] = useState('');
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [fontsStatus, setFontsStatus] = useState<FontsDirStatusView | null>(null);
  const inputs = useRef<Partial<Record<keyof SettingsForm, HTMLInputElement | null>>>({});
  const browsePath = useBrowsePath();
  const glossary = useGlossaryDraft();

  const take = useCallback((v: SettingsView) => {
    setView(v);
    setLoaded(formFromView(v));
  }, []);

  // A fonts folder that cannot be read is said under the field, not as a failure of the screen.
  const loadFonts = useCallback(() => GetFontsDirStatus().then(setFontsStatus, () => setFontsStatus(null)), []);

  useEffect(() => {
    GetSettings().then(
      (v) => {
        take(v);
        setForm(formFromView(v));
      },
      (err) => setLoadError(errorText(err)),
    );
    void loadFonts();
  }, [take, loadFonts]);

  const set = useCallback(<K extends keyof SettingsForm>(key: K, value: SettingsForm[K]) => setForm((f) => ({ ...f, [key]: value })), []);

  const adoptSpeechModel = useCallback(
    (path: string) => {
      setForm((f) => ({ ...f, whisperModelPath: path }));
      setLoaded((f) => ({ ...f, whisperModelPath: path }));
      setView((v) => (v ? { ...v, whisperModelPath: path } : v));
      void recheck();
    },
    [recheck],
  );

  const browse = async (field: keyof SettingsForm, picker?: () => Promise<string>) => {
    const kind = BROWSE_KINDS[field];
    const inPage = async () => (kind ? browsePath({ kind, title: t(`fileBrowser.title.${kind}`), initialPath: String(form[field] ?? '').trim() || undefined }) : '');
    try {
      const path = picker ? await picker() : await inPage();
      if (path) set(field, path as never);
    } catch (err) {
      if (isDialogUnavailable(err)) {
        const path = await inPage();
        if (path) set(field, path as never);
        else inputs.current[field]?.focus();
        return;
      }
      setNotice({ ok: false, text: errorText(err) });
    }
  };

  const inputRef = (field: keyof SettingsForm) => (el: HTMLInputElement | null) => {
    inputs.current[field] = el;
  };

  /** Stores the caption fields over the freshest stored style, so that a style an editor saved
   *  since the load keeps its other fields. */
  const saveCaptionDefaults = async (sent: SettingsForm) => {
    const stored = await GetSettings().catch((err: unknown) => {
      logFailure('read caption style before saving it', err);
      return view;
    });
    await SaveSubtitleStyle(buildCaptionStyleInput(sent, stored));
  };

  const save = async () => {
    if (!view) return;
    const problems = validateForm(form, loaded);
    if (problems.length > 0) {
      setNotice({ ok: false, text: t(problems[0].key) });
      inputs.current[problems[0].field]?.focus();
      return;
    }
    setSaving(true);
    setNotice(null);
    const sent = form;
    const saves = pendingSaves(sent, loaded, glossary.dirty);
    try {
      await SaveSettings(buildSaveInput(form, view, locale));
      if (saves.includes('captionStyle')) await saveCaptionDefaults(sent);
      if (saves.includes('glossary')) await glossary.save().catch((err: unknown) => Promise.reject(new Error(t('settings.glossary.notSaved', { error: errorText(err) }))));
      // Take the stored values back, but never over a field edited while the save was under way.
      await GetSettings()
        .then((v) => {
          take(v);
          setForm((current) => mergeSavedForm(current, sent, formFromView(v)));
        })
        // The save succeeded; the form keeps what was sent until the next load.
        .catch((err: unknown) => {
          setLoaded(sent);
          logFailure('reload settings after save', err);
        });
      setNotice({ ok: true, text: t('settings.saved') });
      void loadFonts();
      const status = await recheck();
      // A model path that is not a speech model is said at once, not at the next transcription.
      const speech = status.phase === 'checking' ? null : speechReadiness(status.speech);
      if (sent.whisperModelPath.trim() && speech?.modelInvalid) {
        setNotice({ ok: false, text: t('settings.whisper.modelNotSpeech', { detail: speech.modelError }) });
      }
    } catch (err) {
      setNotice({ ok: false, text: errorText(err) });
    } finally {
      setSaving(false);
    }
  };

  return {
    view, form, loadError, saving, dirty: changedFields(form, loaded).length > 0 || glossary.dirty, notice, setNotice, fontsStatus, glossary,
    set, adoptSpeechModel, browse, inputRef, save,
  };
}
