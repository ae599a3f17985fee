import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { normalizeTheme, resolveTheme, THEME_STORAGE_KEY, type ResolvedTheme, type Theme } from '@/lib/theme';
import { storageGet, storageSet } from '@/lib/utils';
import { saveSettingsWith } from '@/lib/settings';
import { reportFailure } from '@/lib/failures';

interface ThemeContextValue {
  theme: Theme;
  resolvedTheme: ResolvedTheme;
  setTheme: (theme: Theme) => void;
  /** Adopts the configured theme at start-up: stored locally, not written back to the configuration. */
  adoptTheme: (theme: Theme) => void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);
const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  try {
    return window.matchMedia(DARK_QUERY).matches;
  } catch {
    return true;
  }
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setThemeState] = useState<Theme>(() => normalizeTheme(storageGet(THEME_STORAGE_KEY)));
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);

  useEffect(() => {
    let mq: MediaQueryList;
    try {
      mq = window.matchMedia(DARK_QUERY);
    } catch {
      return;
    }
    const onChange = () => setPrefersDark(mq.matches);
    mq.addEventListener('change', onChange);
    return () => mq.removeEventListener('change', onChange);
  }, []);

  const resolvedTheme = resolveTheme(theme, prefersDark);
  useEffect(() => {
    document.documentElement.classList.toggle('dark', resolvedTheme === 'dark');
    document.documentElement.style.colorScheme = resolvedTheme;
  }, [resolvedTheme]);

  const adoptTheme = useCallback((next: Theme) => {
    setThemeState(next);
    storageSet(THEME_STORAGE_KEY, next);
  }, []);

  const setTheme = useCallback((next: Theme) => {
    setThemeState(next);
    storageSet(THEME_STORAGE_KEY, next);
    saveSettingsWith({ theme: next }).catch((err: unknown) => reportFailure('failure.saveSettings', err));
  }, []);

  const value = useMemo(() => ({ theme, resolvedTheme, setTheme, adoptTheme }), [theme, resolvedTheme, setTheme, adoptTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const ctx = useContext(ThemeContext);
  if (!ctx) throw new Error('useTheme outside ThemeProvider');
  return ctx;
}
