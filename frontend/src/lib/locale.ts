// The interface language at start: a stored choice always wins; with none, the language of the
// system (in the program's window) or of the browser (serve mode) decides.
import type { Locale } from '@/i18n/translate';
import type { StartupInfo } from '@/bridge';

/** English in any region → "en-GB"; Portuguese and everything else → "pt-BR". */
export function localeForLanguage(tag: string | null | undefined): Locale {
  return /^en(?:[-_]|$)/i.test((tag ?? '').trim()) ? 'en-GB' : 'pt-BR';
}

export function chooseStartLocale(info: StartupInfo | null, browserLanguage: string | undefined): Locale {
  if (info?.storedLocale === 'en-GB' || info?.storedLocale === 'pt-BR') return info.storedLocale;
  if (!info) return 'pt-BR';
  const language = info.mode === 'serve' ? browserLanguage : info.systemLanguage || browserLanguage;
  return localeForLanguage(language);
}
