import { describe, expect, it } from 'vitest';
import { parseTimeText, timeFieldText, typedTimeText } from './timeField';

describe('time fields', () => {
  it.each([
    ['130', '1:30'],
    ['1a3b0', '1:30'],
    ['5', '5'],
    ['45', '45'],
    ['1234567', '123:45'],
    ['12:345', '123:45'],
  ])('typing %j shows %j', (typed, shown) => expect(typedTimeText(typed)).toBe(shown));

  it.each<[string, number | null | undefined]>([
    ['1:30', 90_000],
    ['01:05', 65_000],
    ['2:5', 125_000],
    ['45', 45_000],
    ['', null],
    ['1:75', undefined],
    ['1:', undefined],
    ['a', undefined],
  ])('leaving with %j gives %j', (text, ms) => expect(parseTimeText(text)).toBe(ms));

  it('shows the committed value as mm:ss', () => {
    expect(timeFieldText(parseTimeText(typedTimeText('130')) ?? null)).toBe('01:30');
    expect(timeFieldText(null)).toBe('');
  });
});
