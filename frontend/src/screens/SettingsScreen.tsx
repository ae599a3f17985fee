import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useLocation } from 'react-router';
import { Cpu, FolderOpen, Monitor, Moon, Palette, Scissors, Sun, Captions, Film, Mic } from 'lucide-react';
import {
  GetAvailableFonts,
  GetFontsDirStatus,
  GetHardwareAccelStatus,
  GetSettings,
  SaveSettings,
  SelectBinaryFile,
  SelectOutputDir,
  SelectWatermarkImage,
  SetHardwareAcceleration,
  isDialogUnavailable,
  type FontsDirStatusView,
  type HardwareAccelStatus,
  type SettingsView,
} from '@/bridge';
import { PageLayout } from '@/components/layout/PageLayout';
import { useBrowsePath } from '@/components/PathPrompt';
import { SpeechModelManager } from '@/components/SpeechModelManager';
import { Button } from '@/components/ui/button';
import { Input, Label } from '@/components/ui/input';
import { Spinner } from '@/components/ui/spinner';
import { Checkbox, RadioGroup, RadioGroupItem } from '@/components/ui/checkbox';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import { useLocale } from '@/stores/LocaleProvider';
import { useTheme } from '@/stores/ThemeProvider';
import { useSystemStatus } from '@/stores/SystemStatusProvider';
import { errorText } from '@/lib/errors';
import { speechReadiness } from '@/lib/speechModels';
import { BROWSE_KINDS, buildSaveInput, EMBED_MODELS, formFromView, initialForm, mergeSavedForm, type SettingsForm } from '@/lib/settingsForm';
import { cn } from '@/lib/utils';
import type { Theme } from '@/lib/theme';
import type { Locale } from '@/i18n/translate';
import { GlossaryEditor } from '@/transcript/GlossaryEditor';
import { logFailure } from '@/lib/failures';

/** Where whisper.cpp's ggml models are published; the back end's default when the field is blank. */
const DEFAULT_MODELS_BASE_URL = 'https://huggingface.co/ggerganov/whisper.cpp/resolve/main';

function Section({ title, help, children }: { title: string; help?: string; children: ReactNode }) {
  return (
    <section className="rounded-xl border bg-card p-6 shadow-sm">
      <h2 className="text-base font-semibold">{title}</h2>
      {help && <p className="mt-1 text-sm text-muted-foreground">{help}</p>}
      <div className="mt-5 space-y-5">{children}</div>
    </section>
  );
}

function Field({ label, hint, children, htmlFor }: { label: string; hint?: ReactNode; children: ReactNode; htmlFor?: string }) {
  return (
    <div className="space-y-2">
      <Label htmlFor={htmlFor}>{label}</Label>
      {children}
      {hint && <div className="text-xs text-muted-foreground">{hint}</div>}
    </div>
  );
}

const SETTINGS_TABS = ['appearance', 'transcription', 'segmentation', 'subtitles', 'video', 'system'];

export function SettingsScreen() {
  // `/settings?tab=transcription` opens that tab (links from dialogs that send the user here).
  const requestedTab = new URLSearchParams(useLocation().search).get('tab') ?? '';
  const { t, locale, setLocale } = useLocale();
  const { theme, setTheme } = useTheme();
  const { recheck } = useSystemStatus();
  const [view, setView] = useState<SettingsView | null>(null);
  const [form, setForm] = useState<SettingsForm>(initialForm);
  const [loadError, setLoadError] = useState('');
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<{ ok: boolean; text: string } | null>(null);
  const [fontsStatus, setFontsStatus] = useState<FontsDirStatusView | null>(null);
  const [, setFonts] = useState<string[]>([]);
  const [hw, setHw] = useState<HardwareAccelStatus | null>(null);
  const [hwBusy, setHwBusy] = useState(false);
  const inputs = useRef<Record<string, HTMLInputElement | null>>({});
  const browsePath = useBrowsePath();

  const loadSettings = useCallback(async () => {
    const v = await GetSettings();
    setView(v);
    setForm(formFromView(v));
  }, []);

  const loadFonts = useCallback(() => {
    GetFontsDirStatus().then(setFontsStatus, () => setFontsStatus(null));
    GetAvailableFonts().then(setFonts, () => setFonts([]));
  }, []);

  const loadHw = useCallback(() => GetHardwareAccelStatus().then(setHw, (err) => console.warn('hardware acceleration status', err)), []);

  useEffect(() => {
    loadSettings().catch((err) => setLoadError(errorText(err)));
    loadFonts();
    void loadHw();
  }, [loadSettings, loadFonts, loadHw]);

  const set = <K extends keyof SettingsForm>(key: K, value: SettingsForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  // The back end records a downloaded speech model itself; the form follows so a later save keeps it.
  const adoptSpeechModel = useCallback(
    (path: string) => {
      setForm((f) => ({ ...f, whisperModelPath: path }));
      setView((v) => (v ? { ...v, whisperModelPath: path } : v));
      void recheck();
    },
    [recheck],
  );

  /** Runs the native picker; without one (or for fields it has none for) the in-page browser asks. */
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

  const save = async () => {
    if (!view) return;
    setSaving(true);
    setNotice(null);
    const sent = form;
    try {
      await SaveSettings(buildSaveInput(form, view, locale));
      setNotice({ ok: true, text: t('settings.saved') });
      // Take the stored values back, but never over a field edited while the save was under way.
      await GetSettings()
        .then((v) => {
          setView(v);
          setForm((current) => mergeSavedForm(current, sent, formFromView(v)));
        })
        // The save succeeded; the form keeps what was sent until the next load.
        .catch((err: unknown) => logFailure('reload settings after save', err));
      loadFonts();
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

  const pathInput = (field: keyof SettingsForm, placeholder: string, picker?: () => Promise<string>, browseLabel = t('settings.browse')) => (
    <div className="flex gap-2">
      <Input
        id={`field-${field}`}
        ref={(el) => {
          inputs.current[field] = el;
        }}
        value={String(form[field] ?? '')}
        onChange={(e) => set(field, e.target.value as never)}
        placeholder={placeholder}
        className="font-mono text-[13px]"
        data-testid={`field-${field}`}
      />
      {(picker || BROWSE_KINDS[field]) && (
        <Button type="button" variant="outline" onClick={() => void browse(field, picker)}>
          <FolderOpen /> {browseLabel}
        </Button>
      )}
    </div>
  );

  const tab = (value: string, icon: ReactNode, key: string) => (
    <TabsTrigger value={value} data-testid={`tab-${value}`}>
      {icon}
      {t(key)}
    </TabsTrigger>
  );

  const defaultFontDirs = view?.defaultFontDirs ?? [];
  const hwCodec = hw?.codec || '—';

  const formFooter = (
    <div className="sticky bottom-0 -mx-1 mt-6 flex items-center justify-end gap-4 border-t bg-background/85 px-1 py-4 backdrop-blur">
      {notice && (
        <p className={cn('mr-auto text-sm', notice.ok ? 'text-success' : 'text-destructive')} role={notice.ok ? 'status' : 'alert'} data-testid="settings-notice">
          {notice.text}
        </p>
      )}
      <Button onClick={save} disabled={saving || !view} data-testid="save-settings">
        {saving && <Spinner />}
        {saving ? t('settings.saving') : t('settings.save')}
      </Button>
    </div>
  );

  const formTab = (value: string, body: ReactNode) => (
    <TabsContent value={value}>
      {loadError ? (
        <p className="text-sm text-destructive">{loadError}</p>
      ) : !view ? (
        <div className="flex justify-center py-16">
          <Spinner className="h-6 w-6 text-primary" />
        </div>
      ) : (
        <>
          <div className="space-y-5">{body}</div>
          {formFooter}
        </>
      )}
    </TabsContent>
  );

  return (
    <PageLayout active="settings" header={<h1 className="text-base font-semibold">{t('settings.title')}</h1>}>
      <div className="mx-auto max-w-4xl px-8 py-6">
        <Tabs defaultValue={SETTINGS_TABS.includes(requestedTab) ? requestedTab : 'appearance'}>
          <TabsList className="grid h-auto w-full grid-cols-3 lg:grid-cols-6">
            {tab('appearance', <Palette />, 'settings.tabs.appearance')}
            {tab('transcription', <Mic />, 'settings.tabs.transcription')}
            {tab('segmentation', <Scissors />, 'settings.tabs.segmentation')}
            {tab('subtitles', <Captions />, 'settings.tabs.subtitles')}
            {tab('video', <Film />, 'settings.tabs.video')}
            {tab('system', <Cpu />, 'settings.tabs.system')}
          </TabsList>

          <TabsContent value="appearance" className="space-y-5">
            <Section title={t('settings.appearance.themeLabel')} help={t('settings.appearance.themeHelp')}>
              <div className="grid grid-cols-3 gap-3">
                {(
                  [
                    ['light', Sun, 'settings.appearance.themeLight'],
                    ['dark', Moon, 'settings.appearance.themeDark'],
                    ['system', Monitor, 'settings.appearance.themeSystem'],
                  ] as const
                ).map(([value, Icon, key]) => (
                  <button
                    key={value}
                    onClick={() => setTheme(value as Theme)}
                    data-testid={`theme-${value}`}
                    aria-pressed={theme === value}
                    className={cn(
                      'flex flex-col items-center gap-2 rounded-xl border-2 p-4 text-sm font-medium transition-colors',
                      theme === value ? 'border-primary bg-primary/10 text-primary' : 'border-border hover:border-primary/40',
                    )}
                  >
                    <Icon className="h-5 w-5" />
                    {t(key)}
                  </button>
                ))}
              </div>
            </Section>
            <Section title={t('settings.language')}>
              <div className="grid grid-cols-2 gap-3">
                {(
                  [
                    ['pt-BR', 'lang.pt', 'BR'],
                    ['en-GB', 'lang.enRegion', 'GB'],
                  ] as const
                ).map(([value, key, flag]) => (
                  <button
                    key={value}
                    onClick={() => setLocale(value as Locale)}
                    data-testid={`locale-${value}`}
                    aria-pressed={locale === value}
                    className={cn(
                      'flex items-center gap-3 rounded-xl border-2 p-4 text-left text-sm font-medium transition-colors',
                      locale === value ? 'border-primary bg-primary/10 text-primary' : 'border-border hover:border-primary/40',
                    )}
                  >
                    <span className="flex h-9 w-9 items-center justify-center rounded-lg bg-muted font-mono text-xs font-semibold text-foreground">{flag}</span>
                    <span>
                      {t(key)}
                      <span className="block font-mono text-[11px] text-muted-foreground">{value}</span>
                    </span>
                  </button>
                ))}
              </div>
            </Section>
          </TabsContent>

          {formTab(
            'transcription',
            <>
              <Section title={t('settings.whisper.title')} help={t('settings.whisper.help')}>
                <Field label={t('settings.whisper.cliPath')} htmlFor="field-whisperCLIPath">
                  {pathInput('whisperCLIPath', '/usr/local/bin/whisper-cli', SelectBinaryFile)}
                </Field>
                <Field label={t('settings.whisper.modelPath')} htmlFor="field-whisperModelPath">
                  {pathInput('whisperModelPath', '/path/to/ggml-small.bin', SelectBinaryFile)}
                </Field>
                <label className="flex items-start gap-2 rounded-lg border p-3 text-sm">
                  <Checkbox
                    className="mt-0.5"
                    checked={form.keepFillerWords}
                    onCheckedChange={(v) => set('keepFillerWords', v === true)}
                    data-testid="settings-keep-filler-words"
                  />
                  <span>
                    <span className="font-medium">{t('settings.whisper.keepFillers')}</span>
                    <span className="mt-0.5 block text-xs text-muted-foreground">{t('settings.whisper.keepFillersHint')}</span>
                  </span>
                </label>
              </Section>
              <Section title={t('settings.speechModel.title')} help={t('settings.speechModel.help')}>
                <SpeechModelManager onModelReady={adoptSpeechModel} onUse={(path) => set('whisperModelPath', path)} />
                <Field
                  label={t('settings.speechModel.baseUrl')}
                  hint={t('settings.speechModel.baseUrlHint', { url: DEFAULT_MODELS_BASE_URL })}
                  htmlFor="field-whisperModelsBaseURL"
                >
                  {pathInput('whisperModelsBaseURL', DEFAULT_MODELS_BASE_URL)}
                </Field>
              </Section>
              <Section title={t('settings.glossary.title')} help={t('settings.glossary.help')}>
                <GlossaryEditor />
              </Section>
            </>,
          )}

          {formTab(
            'segmentation',
            <Section title={t('settings.ollama.title')} help={t('settings.ollama.help')}>
              <label className="flex items-start gap-2 rounded-lg border p-3 text-sm">
                <Checkbox
                  className="mt-0.5"
                  checked={form.offlineSegmentation}
                  onCheckedChange={(v) => set('offlineSegmentation', v === true)}
                  data-testid="settings-offline-segmentation"
                />
                <span>
                  <span className="font-medium">{t('transcription.offlineSegmentation')}</span>
                  <span className="mt-0.5 block text-xs text-muted-foreground">{t('transcription.offlineSegmentationTooltip')}</span>
                </span>
              </label>
              <Field label={t('settings.ollama.binaryPath')} hint={t('settings.ollama.hint')} htmlFor="field-ollamaPath">
                {pathInput('ollamaPath', t('settings.ollama.binaryPathPlaceholder'), SelectBinaryFile)}
              </Field>
              <Field label={t('settings.ollama.embedModel')} hint={<span className="font-mono">{t('settings.ollama.embedModelHint', { model: form.ollamaEmbedModel })}</span>}>
                <p className="text-xs text-muted-foreground">{t('settings.ollama.embedModelHelp')}</p>
                <RadioGroup value={form.ollamaEmbedModel} onValueChange={(v) => set('ollamaEmbedModel', v)}>
                  {EMBED_MODELS.map((m) => (
                    <label
                      key={m.value}
                      className={cn(
                        'flex cursor-pointer items-start gap-3 rounded-lg border p-3 transition-colors',
                        form.ollamaEmbedModel === m.value ? 'border-primary/60 bg-primary/5' : 'hover:bg-accent',
                      )}
                    >
                      <RadioGroupItem value={m.value} className="mt-0.5" />
                      <span className="min-w-0 flex-1">
                        <span className="flex items-center gap-2">
                          <span className="font-mono text-sm font-medium">{m.value}</span>
                          <span className="rounded bg-muted px-1.5 py-0.5 font-mono text-[10px] text-muted-foreground">{m.size}</span>
                        </span>
                        <span className="mt-0.5 block text-xs text-muted-foreground">{m.description[locale] ?? m.description['en-GB']}</span>
                      </span>
                    </label>
                  ))}
                </RadioGroup>
              </Field>
            </Section>,
          )}

          {formTab(
            'subtitles',
            <Section title={t('settings.subtitle.title')} help={t('settings.subtitle.help')}>
              <Field label={t('settings.subtitle.fontsDir')} hint={t('settings.subtitle.fontsDirHelp')} htmlFor="field-fontsDir">
                {pathInput('fontsDir', defaultFontDirs.length > 0 ? defaultFontDirs.join(', ') : t('settings.subtitle.fontsDirPlaceholder'))}
                {form.fontsDir.trim() === '' && defaultFontDirs.length > 0 && (
                  <div className="flex flex-wrap gap-2">
                    {defaultFontDirs.map((d) => (
                      <Button key={d} variant="secondary" size="sm" className="font-mono" onClick={() => set('fontsDir', d)}>
                        {d}
                      </Button>
                    ))}
                  </div>
                )}
              </Field>
              {fontsStatus && fontsStatus.dir && !fontsStatus.valid && (
                <p className="text-sm text-destructive" data-testid="fonts-status">
                  {fontsStatus.error || t('settings.subtitle.fontsDirInvalid')}
                </p>
              )}
              {fontsStatus && fontsStatus.valid && fontsStatus.count > 0 && (
                <p className="text-sm text-success" data-testid="fonts-status">
                  {t('settings.subtitle.fontsDirValid').split('{{count}}').join(String(fontsStatus.count))}
                </p>
              )}
            </Section>,
          )}

          {formTab(
            'video',
            <>
              <Section title={t('settings.outputPath.title')} help={t('settings.outputPath.help')}>
                <Field label={t('settings.outputPath.path')} htmlFor="field-outputPath">
                  {pathInput('outputPath', form.defaultOutputPath, SelectOutputDir, t('settings.outputPath.browse'))}
                  <Button variant="ghost" size="sm" onClick={() => set('outputPath', '')}>
                    {t('settings.outputPath.reset')}
                  </Button>
                </Field>
              </Section>
              <Section title={t('settings.watermark.title')} help={t('settings.watermark.help')}>
                <Field label={t('settings.watermark.path')} htmlFor="field-watermarkPath">
                  {pathInput('watermarkPath', '~/Pictures/logo.png', SelectWatermarkImage, t('settings.watermark.browse'))}
                  <Button variant="ghost" size="sm" onClick={() => set('watermarkPath', '')}>
                    {t('settings.watermark.clear')}
                  </Button>
                </Field>
                <Field label={t('settings.watermark.position')}>
                  <RadioGroup value={form.watermarkPosition} onValueChange={(v) => set('watermarkPosition', v)} className="grid-cols-2">
                    {(
                      [
                        ['top_right', 'settings.watermark.pos.tr'],
                        ['top_left', 'settings.watermark.pos.tl'],
                        ['bottom_right', 'settings.watermark.pos.br'],
                        ['bottom_left', 'settings.watermark.pos.bl'],
                      ] as const
                    ).map(([value, key]) => (
                      <label key={value} className="flex cursor-pointer items-center gap-2 rounded-lg border p-3 text-sm hover:bg-accent">
                        <RadioGroupItem value={value} />
                        {t(key)}
                      </label>
                    ))}
                  </RadioGroup>
                </Field>
              </Section>
            </>,
          )}

          {formTab(
            'system',
            <>
              <Section title={t('settings.openai.title')} help={t('settings.openai.help')}>
                {view && (view.envOverridesOpenAIKey || view.envOverridesOpenAIModel) && (
                  <p className="rounded-md border border-warning/40 bg-warning/10 px-3 py-2 text-sm">{t('settings.openai.envNote')}</p>
                )}
                <p className="text-sm">
                  <span className="text-muted-foreground">{t('settings.currentKey')}</span>{' '}
                  <span className="font-mono">{view?.hasOpenAIAPIKey ? view.openAIAPIKeyMasked || '••••' : t('settings.notSet')}</span>
                </p>
                <Field label={t('settings.newKey')} htmlFor="field-openAIKey">
                  <Input id="field-openAIKey" type="password" autoComplete="off" value={form.openAIKey} onChange={(e) => set('openAIKey', e.target.value)} className="font-mono" />
                </Field>
                <label className="flex items-center gap-2 text-sm">
                  <Checkbox checked={form.clearOpenAIKey} onCheckedChange={(v) => set('clearOpenAIKey', v === true)} />
                  {t('settings.clearKey')}
                </label>
                <div className="grid gap-4 sm:grid-cols-2">
                  <Field label={t('settings.openai.model')} htmlFor="field-openAIModel">
                    {pathInput('openAIModel', 'gpt-4o-mini')}
                  </Field>
                  <Field label={t('settings.openai.baseUrl')} htmlFor="field-openAIBaseURL">
                    {pathInput('openAIBaseURL', 'https://api.openai.com/v1')}
                  </Field>
                </div>
              </Section>
              <Section title={t('settings.deps.title')} help={t('settings.deps.help')}>
                {(
                  [
                    ['ffmpegPath', 'settings.deps.ffmpeg', 'ffmpeg'],
                    ['ffprobePath', 'settings.deps.ffprobe', 'ffprobe'],
                    ['fcMatchPath', 'settings.deps.fcmatch', 'fc-match'],
                  ] as const
                ).map(([field, key, tool]) => (
                  <Field key={field} label={t(key)} htmlFor={`field-${field}`}>
                    {pathInput(field, t('settings.deps.placeholder').replace('ffmpeg', tool), SelectBinaryFile)}
                  </Field>
                ))}
              </Section>
              <Section title={t('settings.hwaccel.title')} help={t('settings.hwaccel.help')}>
                {hw?.available ? (
                  <label className="flex items-center gap-2 text-sm">
                    <Checkbox
                      checked={hw.enabled}
                      disabled={hwBusy}
                      onCheckedChange={async (v) => {
                        setHwBusy(true);
                        try {
                          await SetHardwareAcceleration(v === true);
                        } catch (err) {
                          setNotice({ ok: false, text: errorText(err) });
                        }
                        await loadHw();
                        setHwBusy(false);
                      }}
                    />
                    {t('settings.hwaccel.toggle')}
                  </label>
                ) : (
                  <p className="text-sm text-muted-foreground">{t('settings.hwaccel.unavailable', { codec: hwCodec })}</p>
                )}
                <p className="text-sm">
                  <span className="text-muted-foreground">{t('settings.hwaccel.activeCodec')}</span>{' '}
                  <span className="font-mono">{hw?.active ? hw.codec : 'libx264'}</span>
                  {!(hw?.active || (hw?.enabled && hw?.available)) && <span className="ml-2 text-muted-foreground">{t('settings.hwaccel.fallback')}</span>}
                </p>
              </Section>
            </>,
          )}
        </Tabs>
      </div>
    </PageLayout>
  );
}
