// Settings → Subtitles: the fonts folder, and the word-caption look new cuts start with.
import { Button } from '@/components/ui/button';
import { CaptionModeControls } from '@/editor/CaptionModeSection';
import type { CaptionStyle } from '@/editor/lib/captionStyle';
import { CAPTION_FIELDS, captionStyleOf } from '@/lib/settingsForm';
import { useT } from '@/stores/LocaleProvider';
import { Field, PathInput, Section, type TabProps } from './parts';

function FontsDir({ f }: TabProps) {
  const t = useT();
  const { form, set, fontsStatus } = f;
  const defaultFontDirs = f.view?.defaultFontDirs ?? [];
  return (
    <>
      <Field label={t('settings.subtitle.fontsDir')} hint={t('settings.subtitle.fontsDirHelp')} htmlFor="field-fontsDir">
        <PathInput f={f} field="fontsDir" placeholder={defaultFontDirs.length > 0 ? defaultFontDirs.join(', ') : t('settings.subtitle.fontsDirPlaceholder')} />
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
    </>
  );
}

export function SubtitlesTab({ f }: TabProps) {
  const t = useT();
  const changeCaption = (patch: Partial<CaptionStyle>) => {
    for (const key of CAPTION_FIELDS) if (key in patch) f.set(key, patch[key] as never);
  };
  return (
    <>
      <Section title={t('settings.subtitle.title')} help={t('settings.subtitle.help')}>
        <FontsDir f={f} />
      </Section>
      <Section title={t('settings.captionDefault.title')} help={t('settings.captionDefault.help')}>
        <div className="max-w-sm space-y-3" data-testid="settings-caption-mode">
          <CaptionModeControls style={captionStyleOf(f.form, f.view)} disabled={f.saving} animate onChange={changeCaption} />
        </div>
      </Section>
    </>
  );
}
