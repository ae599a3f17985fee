import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { translate, type Locale, type TranslateValues } from '@/i18n/translate';
import { saveSettingsWith } from '@/lib/settings';

interface LocaleContextValue {
  locale: Locale;
  setLocale: (locale: Locale) => void;
  /** Adopts the stored locale at start-up without writing it back. */
  adoptLocale: (locale: Locale) => void;
  t: (key: string, values?: TranslateValues) => string;
}

const LocaleContext = createContext<LocaleContextValue | null>(null);

export function LocaleProvider({ children }: { children: ReactNode }) {
  const [locale, setLocaleState] = useState<Locale>('pt-BR');

  const setLocale = useCallback((next: Locale) => {
    setLocaleState(next);
    document.documentElement.lang = next;
    saveSettingsWith({ locale: next }).catch(() => {});
  }, []);

  const adoptLocale = useCallback((next: Locale) => {
    setLocaleState(next);
    document.documentElement.lang = next;
  }, []);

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
