// The message that tells the user what happened to every suggestion (nothing is dropped silently).
import type { SuggestionOutcome } from '@/bridge/types';

export interface OutcomePart {
  /** Dictionary key; every key takes {count}. */
  key: string;
  count: number;
}

const PARTS: [keyof SuggestionOutcome, string][] = [
  ['kept', 'suggest.outcome.kept'],
  ['extended', 'suggest.outcome.extended'],
  ['shortened', 'suggest.outcome.shortened'],
  ['merged', 'suggest.outcome.merged'],
  ['tooShort', 'suggest.outcome.tooShort'],
  ['noSpeech', 'suggest.outcome.noSpeech'],
  ['overlapping', 'suggest.outcome.overlapping'],
  ['invalid', 'suggest.outcome.invalid'],
];

/**
 * The non-zero counts as message parts, in a fixed order; none when every suggestion was kept as
 * it came (nothing worth telling). Missing counts are 0.
 */
export function outcomeParts(outcome: Partial<SuggestionOutcome> | null | undefined): OutcomePart[] {
  if (!outcome) return [];
  const count = (k: keyof SuggestionOutcome) => {
    const v = outcome[k];
    return typeof v === 'number' && Number.isFinite(v) && v > 0 ? Math.round(v) : 0;
  };
  const parts = PARTS.map(([field, key]) => ({ key, count: count(field) })).filter((p) => p.count > 0);
  if (parts.every((p) => p.key === 'suggest.outcome.kept')) return [];
  return parts;
}
