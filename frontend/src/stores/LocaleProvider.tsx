import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { translate, type Locale, type TranslateValues } from '@/i18n/translate';
import { rememberShownLocale, saveSettingsWith } from '@/lib/settings';
import { startupInfo } from '@/lib/clipActions';
import { chooseStartLocale } from '@/lib/locale';
import { reportFailure } from '@/lib/failures';

interface LocaleContextValue {
  locale: Locale;
  setLocale: (locale: Locale) => void;
  /** Adopts a locale without writing it back (the start-up choice). */
  adoptLocale: (locale: Locale) => void;
  t: (key: string, values?: TranslateValues) => string;
}

const LocaleContext = createContext<LocaleContextValue | null>(null);

export function LocaleProvider({ children }: { children: ReactNode }) {
  const [locale, setLocaleState] = useState<Locale>('pt-BR');

  const setLocale = useCallback((next: Locale) => {
    rememberShownLocale(next);
    setLocaleState(next);
    document.documentElement.lang = next;
    saveSettingsWith({ locale: next }).catch((err: unknown) => reportFailure('failure.saveSettings', err));
  }, []);

  const adoptLocale = useCallback((next: Locale) => {
    rememberShownLocale(next);
    setLocaleState(next);
    document.documentElement.lang = next;
    // Marks that the start-up choice is made (the default above is only a placeholder).
    document.documentElement.dataset.localeChosen = 'true';
  }, []);

  // The first language: the stored choice, else the system's (window) or the browser's (serve).
  useEffect(() => {
    let alive = true;
    void startupInfo().then((info) => {
      if (alive) adoptLocale(chooseStartLocale(info, typeof navigator === 'undefined' ? undefined : navigator.language));
    });
    return () => {
      alive = false;
    };
  }, [adoptLocale]);

  const t = useCallback((key: string, values?: TranslateValues) => translate(locale, key, values), [locale]);
  const value = useMemo(() => ({ locale, setLocale, adoptLocale, t }), [locale, setLocale, adoptLocale, t]);
  return <LocaleContext.Provider value={value}>{children}</LocaleContext.Provider>;
}

export function useLocale(): LocaleContextValue {
  const ctx = useContext(LocaleContext);
  if (!ctx) throw new Error('useLocale outside LocaleProvider');
  return ctx;
}

export function useT() {
  return useLocale().t;
}
