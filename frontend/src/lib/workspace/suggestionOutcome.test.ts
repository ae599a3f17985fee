import { describe, expect, it } from 'vitest';
import { outcomeParts } from './suggestionOutcome';

const outcome = (counts: Record<string, number>) => ({
  suggested: 0, kept: 0, extended: 0, shortened: 0, merged: 0, discarded: 0, tooShort: 0, noSpeech: 0, invalid: 0, overlapping: 0, ...counts,
});

describe('suggestion outcome message', () => {
  it.each([
    ['every suggestion kept: nothing to say', outcome({ suggested: 3, kept: 3 }), []],
    ['a discard is told with the kept ones', outcome({ suggested: 4, kept: 1, tooShort: 2, merged: 1 }), [
      ['suggest.outcome.kept', 1], ['suggest.outcome.merged', 1], ['suggest.outcome.tooShort', 2],
    ]],
    ['nothing kept at all', outcome({ suggested: 2, noSpeech: 1, invalid: 1 }), [['suggest.outcome.noSpeech', 1], ['suggest.outcome.invalid', 1]]],
    ['changed bounds are told', outcome({ suggested: 2, extended: 1, shortened: 1 }), [['suggest.outcome.extended', 1], ['suggest.outcome.shortened', 1]]],
  ])('%s', (_name, given, parts) => {
    expect(outcomeParts(given).map((p) => [p.key, p.count])).toEqual(parts);
  });

  it('an older reply without counts, or odd values, says nothing wrong', () => {
    expect(outcomeParts(undefined)).toEqual([]);
    expect(outcomeParts({ tooShort: -1, merged: Number.NaN } as never)).toEqual([]);
  });
});
