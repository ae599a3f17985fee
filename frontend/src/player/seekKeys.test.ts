import { describe, expect, it } from 'vitest';
import { seekKeyTarget } from './useSeekBar';

describe('seek bar keys', () => {
  it.each([
    ['ArrowRight', false, 4000, 5000],
    ['ArrowUp', true, 4000, 9000],
    ['ArrowLeft', false, 500, 0],
    ['ArrowRight', true, 8000, 10000],
    ['PageDown', false, 4000, 0],
    ['Home', false, 4000, 0],
    ['End', false, 4000, 10000],
    ['a', false, 4000, null],
    [' ', false, 4000, null],
  ])('%s (shift %s) from %i ms goes to %s', (key, shift, from, to) => {
    expect(seekKeyTarget(key, shift, from, 10000)).toBe(to);
  });

  it('leaves Up and Down alone where they have another job', () => {
    expect(seekKeyTarget('ArrowDown', false, 4000, 10000, false)).toBeNull();
    expect(seekKeyTarget('ArrowRight', false, 4000, 10000, false)).toBe(5000);
  });
});
