import { describe, expect, it } from 'vitest';
import { editFromSelection, findMatches, replaceAll, replaceOne, sameWords, selectionRange, type TranscriptWord } from './transcriptEdit';

const words = (text: string): TranscriptWord[] => text.split(' ').map((t, i) => ({ text: t, startMs: i * 100, endMs: i * 100 + 90 }));
const transcript = words('Brisk let is great. brisk LET, Brisklet and brisket: olá Olá.');

describe('findMatches', () => {
  const cases: { name: string; query: string; wholeWord: boolean; caseSensitive: boolean; want: [number, number][] }[] = [
    { name: 'a run of two words, any case', query: 'brisk let', wholeWord: true, caseSensitive: false, want: [[0, 2], [4, 6]] },
    { name: 'case-sensitive', query: 'brisk let', wholeWord: true, caseSensitive: true, want: [] },
    { name: 'whole word skips longer words', query: 'brisk', wholeWord: true, caseSensitive: false, want: [[0, 1], [4, 5]] },
    { name: 'part of a word when not whole', query: 'brisk', wholeWord: false, caseSensitive: false, want: [[0, 1], [4, 5], [6, 7], [8, 9]] },
    { name: 'punctuation is a word boundary', query: 'great', wholeWord: true, caseSensitive: true, want: [[3, 4]] },
    { name: 'accented letters compare without case', query: 'OLÁ', wholeWord: true, caseSensitive: false, want: [[9, 10], [10, 11]] },
    { name: 'extra spaces in the query', query: '  Brisk   let ', wholeWord: true, caseSensitive: true, want: [[0, 2]] },
    { name: 'a blank query finds nothing', query: '   ', wholeWord: false, caseSensitive: false, want: [] },
    { name: 'pattern characters are taken literally', query: 'great.', wholeWord: false, caseSensitive: false, want: [[3, 4]] },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const got = findMatches(transcript, c.query, { wholeWord: c.wholeWord, caseSensitive: c.caseSensitive });
      expect(got.map((m) => [m.fromIndex, m.toIndex])).toEqual(c.want);
    });
  }
});

describe('replaceAll', () => {
  it('keeps the punctuation around each occurrence and reports how many it replaced', () => {
    const { edits, count } = replaceAll(transcript, 'brisk let', 'Brisklet', { wholeWord: true, caseSensitive: false });
    expect(count).toBe(2);
    expect(edits).toEqual([
      { fromIndex: 0, toIndex: 2, text: 'Brisklet' },
      { fromIndex: 4, toIndex: 6, text: 'Brisklet,' },
    ]);
  });

  it('joins occurrences inside one word into one edit', () => {
    const { edits, count } = replaceAll(words('banana split'), 'an', 'AN', { wholeWord: false, caseSensitive: true });
    expect(count).toBe(2);
    expect(edits).toEqual([{ fromIndex: 0, toIndex: 1, text: 'bANANa' }]);
  });

  it('an empty replacement deletes the words; a replacement by itself makes no edit', () => {
    expect(replaceAll(words('so um yes um'), 'um', '', { wholeWord: true, caseSensitive: true }).edits).toEqual([
      { fromIndex: 1, toIndex: 2, text: '' },
      { fromIndex: 3, toIndex: 4, text: '' },
    ]);
    expect(replaceAll(transcript, 'great', 'great', { wholeWord: true, caseSensitive: true })).toEqual({ edits: [], count: 1 });
  });

  it('a replacement of several words stays one edit of the matched words', () => {
    const m = findMatches(transcript, 'brisket', { wholeWord: true, caseSensitive: true })[0];
    expect(replaceOne(transcript, m, 'beef brisket')).toEqual({ fromIndex: 8, toIndex: 9, text: 'beef brisket:' });
  });
});

describe('editFromSelection', () => {
  it('builds the edit of a selected run, in either direction', () => {
    const { fromIndex, toIndex } = selectionRange(1, 0);
    expect(editFromSelection(transcript, fromIndex, toIndex, ' Brisklet \n')).toEqual({ kind: 'edit', edit: { fromIndex: 0, toIndex: 2, text: 'Brisklet' } });
    expect(editFromSelection(transcript, 2, 4, 'is   great.')).toEqual({ kind: 'unchanged' });
    expect(editFromSelection(transcript, 2, 3, '   ')).toEqual({ kind: 'edit', edit: { fromIndex: 2, toIndex: 3, text: '' } });
  });
});

describe('sameWords', () => {
  it('compares texts and timings, not the edited marks', () => {
    const a = words('a b');
    expect(sameWords(a, a.map((w) => ({ ...w, edited: true })))).toBe(true);
    expect(sameWords(a, words('a c'))).toBe(false);
    expect(sameWords(a, [a[0], { ...a[1], endMs: a[1].endMs + 1 }])).toBe(false);
    expect(sameWords(a, words('a'))).toBe(false);
  });
});
