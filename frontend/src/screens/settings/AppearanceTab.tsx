// Settings → Appearance: theme and language, applied at once (not part of the form's save).
import type { ReactNode } from 'react';
import { Monitor, Moon, Sun } from 'lucide-react';
import type { Locale } from '@/i18n/translate';
import type { Theme } from '@/lib/theme';
import { cn } from '@/lib/utils';
import { useLocale } from '@/stores/LocaleProvider';
import { useTheme } from '@/stores/ThemeProvider';
import { Section } from './parts';

const THEMES = [
  ['light', Sun, 'settings.appearance.themeLight'],
  ['dark', Moon, 'settings.appearance.themeDark'],
  ['system', Monitor, 'settings.appearance.themeSystem'],
] as const;

const LANGUAGES = [
  ['pt-BR', 'lang.pt', 'BR'],
  ['en-GB', 'lang.enRegion', 'GB'],
] as const;

function Choice({ on, onPick, testId, className, children }: { on: boolean; onPick(): void; testId: string; className: string; children: ReactNode }) {
  return (
    <button
      onClick={onPick}
      data-testid={testId}
      aria-pressed={on}
      className={cn('rounded-xl border-2 p-4 text-sm font-medium transition-colors', on ? 'border-primary bg-primary/10 text-primary' : 'border-border hover:border-primary/40', className)}
    >
      {children}
    </button>
  );
}

export function AppearanceTab() {
  const { t, locale, setLocale } = useLocale();
  const { theme, setTheme } = useTheme();
  return (
    <>
      <Section title={t('settings.appearance.themeLabel')} help={t('settings.appearance.themeHelp')}>
        <div className="grid grid-cols-3 gap-3">
          {THEMES.map(([value, Icon, key]) => (
            <Choice key={value} on={theme === value} onPick={() => setTheme(value as Theme)} testId={`theme-${value}`} className="flex flex-col items-center gap-2">
              <Icon className="h-5 w-5" />
              {t(key)}
            </Choice>
          ))}
        </div>
      </Section>
      <Section title={t('settings.language')}>
        <div className="grid grid-cols-2 gap-3">
          {LANGUAGES.map(([value, key, flag]) => (
            <Choice key={value} on={locale === value} onPick={() => setLocale(value as Locale)} testId={`locale-${value}`} className="flex items-center gap-3 text-left">
              <span className="flex h-9 w-9 items-center justify-center rounded-lg bg-muted font-mono text-xs font-semibold text-foreground">{flag}</span>
              <span>
                {t(key)}
                <span className="block font-mono text-[11px] text-muted-foreground">{value}</span>
              </span>
            </Choice>
          ))}
        </div>
      </Section>
    </>
  );
}
