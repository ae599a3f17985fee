import { describe, expect, it } from 'vitest';
import { formatAspect, formatsForJob, knownFormats, toggleFormat } from './formats';

describe('output formats', () => {
  it.each([
    [null, ['9:16']],
    [[], ['9:16']],
    [['16:9', 'bogus', '1:1', '16:9', 3], ['1:1', '16:9']],
  ])('keeps the known shapes of %j in table order', (stored, want) => {
    expect(knownFormats(stored as unknown[] | null)).toEqual(want);
  });

  it('switches shapes but never leaves none', () => {
    expect(toggleFormat(['9:16'], '16:9')).toEqual(['9:16', '16:9']);
    expect(toggleFormat(['9:16', '16:9'], '9:16')).toEqual(['16:9']);
    expect(toggleFormat(['1:1'], '1:1')).toEqual(['1:1']);
  });

  it('sends formats only when they differ from the vertical default', () => {
    expect(formatsForJob(['9:16'])).toBeUndefined();
    expect(formatsForJob(['9:16', '1:1'])).toEqual(['9:16', '1:1']);
    expect(formatsForJob(['4:5'])).toEqual(['4:5']);
  });

  it('reads the aspect of a shape', () => {
    expect(formatAspect('16:9')).toBeCloseTo(16 / 9);
    expect(formatAspect('4:5')).toBeCloseTo(0.8);
    expect(formatAspect('x')).toBeCloseTo(9 / 16);
  });
});
