import { describe, expect, it } from 'vitest';
import { glossaryText, parseGlossary } from './glossary';

describe('parseGlossary', () => {
  it('takes one entry per line, cleaned, without blanks or repeats', () => {
    expect(parseGlossary('  Brisklet \n\nopen   CV\r\nbrisklet\n   \nSão Paulo')).toEqual(['Brisklet', 'open CV', 'São Paulo']);
    expect(parseGlossary(glossaryText(['A', 'B c']))).toEqual(['A', 'B c']);
    expect(glossaryText(null)).toBe('');
  });
});
