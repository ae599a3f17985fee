import { enGB } from './en-GB';
import { ptBR } from './pt-BR';

export type Locale = 'pt-BR' | 'en-GB';

export const dictionaries: Record<Locale, Record<string, string>> = { 'pt-BR': ptBR, 'en-GB': enGB };

export type TranslateValues = Record<string, string | number>;

/** Looks the key up in the locale, then in en-GB, then falls back to the key itself;
 *  every `{name}` is replaced by its value (all occurrences). */
export function translate(locale: Locale, key: string, values?: TranslateValues): string {
  let text = dictionaries[locale]?.[key] ?? dictionaries['en-GB'][key] ?? key;
  if (values) {
    for (const [name, value] of Object.entries(values)) {
      text = text.split('{' + name + '}').join(String(value));
    }
  }
  return text;
}

export function normalizeLocale(value: unknown): Locale {
  return value === 'en-GB' ? 'en-GB' : 'pt-BR';
}

/** The product's release tag, the same in every language. */
export const FIXED_TEXTS = {
  beta: '· beta',
} as const;
