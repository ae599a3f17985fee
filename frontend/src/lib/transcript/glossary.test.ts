import { describe, expect, it } from 'vitest';
import { glossaryChanged, glossaryText, parseGlossary } from './glossary';

describe('parseGlossary', () => {
  it('takes one entry per line, cleaned, without blanks or repeats', () => {
    expect(parseGlossary('  Brisklet \n\nopen   CV\r\nbrisklet\n   \nSão Paulo')).toEqual(['Brisklet', 'open CV', 'São Paulo']);
    expect(parseGlossary(glossaryText(['A', 'B c']))).toEqual(['A', 'B c']);
    expect(glossaryText(null)).toBe('');
  });
});

describe('glossaryChanged', () => {
  it('compares the cleaned field with the stored list, and waits for the stored list', () => {
    const cases: [string, string | null, boolean][] = [
      ['OpenCV', null, false],
      ['OpenCV', 'OpenCV', false],
      ['  OpenCV \n\nopencv', 'OpenCV', false],
      ['OpenCV\nBrisklet', 'OpenCV', true],
      ['', 'OpenCV', true],
    ];
    for (const [text, stored, changed] of cases) expect(glossaryChanged(text, stored), JSON.stringify([text, stored])).toBe(changed);
  });
});
