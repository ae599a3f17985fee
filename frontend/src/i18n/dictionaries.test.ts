import { describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { dictionaries, translate } from './translate';
import { ERROR_KINDS } from '@/lib/errors';
import { STEP_KINDS } from '@/lib/editorDocument';
import { BROWSE_KIND_NAMES } from '@/lib/fileBrowser';
import { BROWSE_KINDS } from '@/lib/settingsForm';
import { SCORE_REASON_CODES } from '@/lib/workspace/scoreReason';

const SRC = join(__dirname, '..');

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) return sourceFiles(full);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [full] : [];
  });
}

/** Every literal key passed to t(...) or named as a dictionary key in the code. */
function keysUsedInCode(): Set<string> {
  const used = new Set<string>();
  const patterns = [/\bt\(\s*'([a-zA-Z0-9_.]+)'/g, /\bt\(\s*"([a-zA-Z0-9_.]+)"/g, /'((?:[a-z]+\.)+[a-zA-Z0-9_]+)'/g];
  for (const file of sourceFiles(SRC)) {
    if (file.includes(`${join('i18n', 'en-GB')}`) || file.includes(`${join('i18n', 'pt-BR')}`)) continue;
    const text = readFileSync(file, 'utf8');
    for (const re of patterns) for (const m of text.matchAll(re)) used.add(m[1]);
  }
  return used;
}

describe('dictionaries', () => {
  const en = Object.keys(dictionaries['en-GB']).sort();
  const pt = Object.keys(dictionaries['pt-BR']).sort();

  it('hold exactly the same keys with non-empty texts', () => {
    expect(pt).toEqual(en);
    for (const locale of ['en-GB', 'pt-BR'] as const) {
      for (const key of en) expect(dictionaries[locale][key].trim(), `${locale} ${key}`).not.toBe('');
    }
  });

  it('contain every key the code looks up', () => {
    const known = new Set(en);
    const dotted = [...keysUsedInCode()].filter((k) => /^(common|nav|lang|home|transcriptions?|historyDetail|manualCut|cut|subtitle|imageOverlay|settings|result|ollama|status|draft|rendered|effect|error|fileBrowser)\./.test(k));
    const missing = dotted.filter((k) => !known.has(k));
    expect(missing).toEqual([]);
    expect(dotted.length).toBeGreaterThan(150);
  });

  it('contain the keys built at run time', () => {
    const dynamic = [
      ...ERROR_KINDS.flatMap((k) => [`error.title.${k}`, `error.hint.${k}`]),
      ...[0, 1, 2, 3].flatMap((i) => [`transcription.loading.phrase${i}`, `transcription.generatingCuts.phrase${i}`]),
      ...STEP_KINDS.map((k) => `cut.history.step.${k}`),
      ...BROWSE_KIND_NAMES.map((k) => `fileBrowser.accepts.${k}`),
      ...Object.values(BROWSE_KINDS).map((k) => `fileBrowser.title.${k}`),
      ...Object.keys(SCORE_REASON_CODES).map((k) => `draft.reason.${k}`),
    ];
    expect(dynamic.filter((k) => !(k in dictionaries['en-GB']))).toEqual([]);
  });

  it('keep the same placeholders in both languages', () => {
    const names = (s: string) => [...s.matchAll(/\{+(\w+)\}+/g)].map((m) => m[0]).sort();
    for (const key of en) expect(names(dictionaries['pt-BR'][key]), key).toEqual(names(dictionaries['en-GB'][key]));
  });
});

describe('translate', () => {
  it.each([
    ['pt-BR', 'nav.home', undefined, 'Início'],
    ['en-GB', 'nav.home', undefined, 'Home'],
    ['en-GB', 'cut.job.progress.step', { current: 2, total: 5 }, 'Step 2 / 5'],
    ['en-GB', 'no.such.key', undefined, 'no.such.key'],
    ['en-GB', 'no.such.key.{n}', { n: 3 }, 'no.such.key.3'],
  ] as const)('%s %s', (locale, key, values, expected) => {
    expect(translate(locale, key, values as Record<string, number> | undefined)).toBe(expected);
  });

  it('falls back to en-GB when the current locale lacks a key', () => {
    const saved = dictionaries['pt-BR']['nav.home'];
    delete dictionaries['pt-BR']['nav.home'];
    try {
      expect(translate('pt-BR', 'nav.home')).toBe('Home');
    } finally {
      dictionaries['pt-BR']['nav.home'] = saved;
    }
  });

  it('replaces every occurrence of a placeholder', () => {
    dictionaries['en-GB']['test.twice'] = '{n} and {n}';
    try {
      expect(translate('en-GB', 'test.twice', { n: 7 })).toBe('7 and 7');
    } finally {
      delete dictionaries['en-GB']['test.twice'];
    }
  });
});
