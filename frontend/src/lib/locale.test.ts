import { describe, expect, it } from 'vitest';
import { chooseStartLocale, localeForLanguage } from './locale';
import type { StartupInfo } from '@/bridge';

const info = (mode: 'serve' | 'window', systemLanguage: string, storedLocale = ''): StartupInfo => ({ mode, systemLanguage, storedLocale });

describe('chooseStartLocale', () => {
  it.each([
    ['a stored choice wins over an English browser', info('serve', 'en-GB', 'pt-BR'), 'en-US', 'pt-BR'],
    ['a stored choice wins over a Portuguese system', info('window', 'pt-BR', 'en-GB'), 'pt-BR', 'en-GB'],
    ['serve mode follows the browser, not the server', info('serve', 'pt-BR'), 'en-US', 'en-GB'],
    ['serve mode, Portuguese browser', info('serve', 'en-GB'), 'pt-PT', 'pt-BR'],
    ['the window follows the system', info('window', 'en-AU'), 'pt-BR', 'en-GB'],
    ['the window without a system language asks the view', info('window', ''), 'en', 'en-GB'],
    ['another language stays Portuguese', info('serve', ''), 'de-DE', 'pt-BR'],
    ['no answer from the back end keeps Portuguese', null, 'en-GB', 'pt-BR'],
  ] as const)('%s', (_name, startup, browser, want) => {
    expect(chooseStartLocale(startup, browser)).toBe(want);
  });

  it.each([
    ['en', 'en-GB'],
    ['EN_us', 'en-GB'],
    ['eng', 'pt-BR'],
    ['', 'pt-BR'],
    [undefined, 'pt-BR'],
  ] as const)('language %j → %s', (tag, want) => {
    expect(localeForLanguage(tag)).toBe(want);
  });
});
