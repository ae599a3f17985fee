// Settings → Video: where clips are written, the watermark laid over them and how loud they sound.
import { SelectOutputDir, SelectWatermarkImage } from '@/bridge';
import { Button } from '@/components/ui/button';
import { RadioGroup, RadioGroupItem } from '@/components/ui/checkbox';
import { EVEN_LOUDNESS_CHOICES, type EvenLoudness } from '@/lib/settingsForm';
import { useT } from '@/stores/LocaleProvider';
import { Field, PathInput, Section, type TabProps } from './parts';

const POSITIONS = [
  ['top_right', 'settings.watermark.pos.tr'],
  ['top_left', 'settings.watermark.pos.tl'],
  ['bottom_right', 'settings.watermark.pos.br'],
  ['bottom_left', 'settings.watermark.pos.bl'],
] as const;

const LOUDNESS_LABELS: Record<EvenLoudness, 'settings.loudness.minus14' | 'settings.loudness.minus16' | 'settings.loudness.off'> = {
  '-14': 'settings.loudness.minus14',
  '-16': 'settings.loudness.minus16',
  off: 'settings.loudness.off',
};

export function VideoTab({ f }: TabProps) {
  const t = useT();
  const { form, set } = f;
  return (
    <>
      <Section title={t('settings.outputPath.title')} help={t('settings.outputPath.help')}>
        <Field label={t('settings.outputPath.path')} htmlFor="field-outputPath">
          <PathInput f={f} field="outputPath" placeholder={form.defaultOutputPath} picker={SelectOutputDir} browseLabel={t('settings.outputPath.browse')} />
          <Button variant="ghost" size="sm" onClick={() => set('outputPath', '')}>
            {t('settings.outputPath.reset')}
          </Button>
        </Field>
      </Section>
      <Section title={t('settings.watermark.title')} help={t('settings.watermark.help')}>
        <Field label={t('settings.watermark.path')} htmlFor="field-watermarkPath">
          <PathInput f={f} field="watermarkPath" placeholder="~/Pictures/logo.png" picker={SelectWatermarkImage} browseLabel={t('settings.watermark.browse')} />
          <Button variant="ghost" size="sm" onClick={() => set('watermarkPath', '')}>
            {t('settings.watermark.clear')}
          </Button>
        </Field>
        <Field label={t('settings.watermark.position')}>
          <RadioGroup value={form.watermarkPosition} onValueChange={(v) => set('watermarkPosition', v)} className="grid-cols-2">
            {POSITIONS.map(([value, key]) => (
              <label key={value} className="flex cursor-pointer items-center gap-2 rounded-lg border p-3 text-sm hover:bg-accent">
                <RadioGroupItem value={value} />
                {t(key)}
              </label>
            ))}
          </RadioGroup>
        </Field>
      </Section>
      <Section title={t('settings.loudness.title')} help={t('settings.loudness.help')}>
        <Field label={t('settings.loudness.target')}>
          <RadioGroup value={form.evenLoudness} onValueChange={(v) => set('evenLoudness', v as EvenLoudness)} className="grid-cols-3" data-testid="settings-even-loudness">
            {EVEN_LOUDNESS_CHOICES.map((value) => (
              <label key={value} className="flex cursor-pointer items-center gap-2 rounded-lg border p-3 text-sm hover:bg-accent">
                <RadioGroupItem value={value} data-testid={`settings-even-loudness-${value}`} />
                {t(LOUDNESS_LABELS[value])}
              </label>
            ))}
          </RadioGroup>
        </Field>
      </Section>
    </>
  );
}
