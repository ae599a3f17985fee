import { describe, expect, it } from 'vitest';
import { SCORE_REASON_CODES, parseReasonCodes, scoreReasonText } from './scoreReason';
import { dictionaries } from '@/i18n/translate';

describe('score reason', () => {
  it.each([
    ['en-GB', 'opensWithQuestion,endsOnFullSentence,goodPace=2.5',
      'Opens with a question, ends on a complete sentence and a good speaking pace (2.5 words a second).'],
    ['pt-BR', 'opensWithQuestion,endsOnFullSentence,goodPace=2.5',
      'Abre com uma pergunta, termina numa frase completa e um bom ritmo de fala (2,5 palavras por segundo).'],
    ['en-GB', 'noHook,endsMidThought,rushedPace=5.1,flatVoice,fillerWords=20',
      'No clear hook at the start, ends mid-thought, a rushed pace (5.1 words a second), a flat voice and a lot of filler words (20%).'],
    ['pt-BR', 'opensWithClaim,endsMidThought,slowPace=1.3,expressiveVoice',
      'Abre com uma afirmação forte, termina no meio de uma ideia, um ritmo lento (1,3 palavras por segundo) e uma voz expressiva.'],
    ['pt-BR', 'opensWithNumber', 'Abre com um número.'],
  ] as const)('%s words %s', (locale, reason, expected) => {
    expect(scoreReasonText(reason, locale)).toBe(expected);
  });

  it.each([
    ['a sentence stored by an older version', 'Abre com uma pergunta, termina numa frase completa e um bom ritmo de fala.'],
    ["a language model's own words", 'Strong hook and a clear payoff'],
    ['a single word that is not a code', 'funny'],
    ['a known code missing its number', 'opensWithQuestion,goodPace'],
    ['a code with a number it does not take', 'opensWithQuestion=3'],
    ['a known code next to an unknown one', 'opensWithQuestion,toString'],
  ])('shows %s as it is', (_name, reason) => {
    expect(parseReasonCodes(reason)).toBeNull();
    expect(scoreReasonText(reason, 'en-GB')).toBe(reason);
    expect(scoreReasonText(`  ${reason} `, 'pt-BR')).toBe(reason);
  });

  it('has nothing to say for an empty reason', () => {
    expect(scoreReasonText(undefined, 'en-GB')).toBeUndefined();
    expect(scoreReasonText('  ', 'pt-BR')).toBeUndefined();
  });

  it('words every code in both languages, with its number where it takes one', () => {
    for (const [code, takesValue] of Object.entries(SCORE_REASON_CODES)) {
      for (const locale of ['en-GB', 'pt-BR'] as const) {
        const text = dictionaries[locale][`draft.reason.${code}`];
        expect(text, `${locale} ${code}`).toBeTruthy();
        expect(text.includes('{value}'), `${locale} ${code}`).toBe(takesValue);
      }
    }
  });
});
