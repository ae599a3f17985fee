import { describe, expect, it } from 'vitest';
import { fontFallbackNote } from './fontResolution';

describe('fontFallbackNote', () => {
  const res = (family: string, resolvedFamily: string, installed: boolean, file = '/f.ttf') => ({ family, resolvedFamily, installed, file });
  it.each([
    ['a missing family names its stand-in', res('Impact', 'DejaVu Sans', false), { key: 'cut.preview.fontFallback', values: { family: 'Impact', fallback: 'DejaVu Sans' } }],
    ['an installed family says nothing', res('Anton', 'Anton', true), null],
    ['no answer yet', null, null],
    ['nothing resolved (no matcher): nothing to claim', res('Impact', '', false, ''), null],
  ])('%s', (_n, input, expected) => {
    expect(fontFallbackNote(input)).toEqual(expected);
  });
});
