// Settings → Segmentation: offline segmentation, the Ollama binary and its embedding model.
import { SelectBinaryFile } from '@/bridge';
import { RadioGroup, RadioGroupItem } from '@/components/ui/checkbox';
import { EMBED_MODELS } from '@/lib/settingsForm';
import { cn } from '@/lib/utils';
import { useLocale } from '@/stores/LocaleProvider';
import { CheckField, Field, PathInput, Section, type TabProps } from './parts';

export function SegmentationTab({ f }: TabProps) {
  const { t, locale } = useLocale();
  const { form, set } = f;
  return (
    <Section title={t('settings.ollama.title')} help={t('settings.ollama.help')}>
      <CheckField f={f} field="offlineSegmentation" label={t('transcription.offlineSegmentation')} hint={t('transcription.offlineSegmentationTooltip')} testId="settings-offline-segmentation" />
      <Field label={t('settings.ollama.binaryPath')} hint={t('settings.ollama.hint')} htmlFor="field-ollamaPath">
        <PathInput f={f} field="ollamaPath" placeholder={t('settings.ollama.binaryPathPlaceholder')} picker={SelectBinaryFile} />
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
    </Section>
  );
}
