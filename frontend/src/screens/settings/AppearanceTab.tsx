// Settings → Appearance: theme and language, applied at once (not part of the form's save).
import { Monitor, Moon, Sun } from 'lucide-react';
import type { Locale } from '@/i18n/translate';
import type { Theme } from '@/lib/theme';
import { cn } from '@/lib/utils';
import { useLocale } from '@/stores/LocaleProvider';
import { useTheme } from '@/stores/ThemeProvider';
import { Section } from './parts';

const choiceClass = (on: boolean) => (on ? 'border-primary bg-primary/10 text-primary' : 'border-border hover:border-primary/40');

export function AppearanceTab() {
  const { t, locale, setLocale } = useLocale();
  const { theme, setTheme } = useTheme();
  return (
    <>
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
              className={cn('flex flex-col items-center gap-2 rounded-xl border-2 p-4 text-sm font-medium transition-colors', choiceClass(theme === value))}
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
              className={cn('flex items-center gap-3 rounded-xl border-2 p-4 text-left text-sm font-medium transition-colors', choiceClass(locale === value))}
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
    </>
  );
}
