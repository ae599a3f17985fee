// Settings → System: the chat-completions service, the media tools, hardware encoding.
import { useCallback, useEffect, useState } from 'react';
import { GetHardwareAccelStatus, SelectBinaryFile, SetHardwareAcceleration, type HardwareAccelStatus } from '@/bridge';
import { Checkbox } from '@/components/ui/checkbox';
import { Input } from '@/components/ui/input';
import { errorText } from '@/lib/errors';
import { useT } from '@/stores/LocaleProvider';
import { Field, PathInput, Section, type TabProps } from './parts';

const TOOLS = [
  ['ffmpegPath', 'settings.deps.ffmpeg', 'ffmpeg'],
  ['ffprobePath', 'settings.deps.ffprobe', 'ffprobe'],
  ['fcMatchPath', 'settings.deps.fcmatch', 'fc-match'],
] as const;

function HardwareAcceleration({ f }: TabProps) {
  const t = useT();
  const [hw, setHw] = useState<HardwareAccelStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const load = useCallback(() => GetHardwareAccelStatus().then(setHw, (err) => console.warn('hardware acceleration status', err)), []);
  useEffect(() => void load(), [load]);

  const toggle = async (on: boolean) => {
    setBusy(true);
    try {
      await SetHardwareAcceleration(on);
    } catch (err) {
      f.setNotice({ ok: false, text: errorText(err) });
    }
    await load();
    setBusy(false);
  };

  return (
    <Section title={t('settings.hwaccel.title')} help={t('settings.hwaccel.help')}>
      {hw?.available ? (
        <label className="flex items-center gap-2 text-sm">
          <Checkbox checked={hw.enabled} disabled={busy} onCheckedChange={(v) => void toggle(v === true)} />
          {t('settings.hwaccel.toggle')}
        </label>
      ) : (
        <p className="text-sm text-muted-foreground">{t('settings.hwaccel.unavailable', { codec: hw?.codec || '—' })}</p>
      )}
      <p className="text-sm">
        <span className="text-muted-foreground">{t('settings.hwaccel.activeCodec')}</span> <span className="font-mono">{hw?.active ? hw.codec : 'libx264'}</span>
        {!(hw?.active || (hw?.enabled && hw?.available)) && <span className="ml-2 text-muted-foreground">{t('settings.hwaccel.fallback')}</span>}
      </p>
    </Section>
  );
}

export function SystemTab({ f }: TabProps) {
  const t = useT();
  const { view, form, set } = f;
  return (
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
            <PathInput f={f} field="openAIModel" placeholder="gpt-4o-mini" />
          </Field>
          <Field label={t('settings.openai.baseUrl')} htmlFor="field-openAIBaseURL">
            <PathInput f={f} field="openAIBaseURL" placeholder="https://api.openai.com/v1" />
          </Field>
        </div>
      </Section>
      <Section title={t('settings.deps.title')} help={t('settings.deps.help')}>
        {TOOLS.map(([field, key, tool]) => (
          <Field key={field} label={t(key)} htmlFor={`field-${field}`}>
            <PathInput f={f} field={field} placeholder={t('settings.deps.placeholder').replace('ffmpeg', tool)} picker={SelectBinaryFile} />
          </Field>
        ))}
      </Section>
      <HardwareAcceleration f={f} />
    </>
  );
}
