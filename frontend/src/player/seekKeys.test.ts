import { describe, expect, it } from 'vitest';
import { EDITOR_SEEK_STEPS, seekKeyTarget } from './useSeekBar';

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

  it("steps as the editor's hint says there: 0.1 s, and 1 s with Shift", () => {
    expect(seekKeyTarget('ArrowRight', false, 4000, 10000, true, EDITOR_SEEK_STEPS)).toBe(4100);
    expect(seekKeyTarget('ArrowLeft', true, 4000, 10000, true, EDITOR_SEEK_STEPS)).toBe(3000);
    expect(seekKeyTarget('ArrowRight', true, 9500, 10000, true, EDITOR_SEEK_STEPS)).toBe(10000);
    expect(seekKeyTarget('PageUp', false, 4000, 10000, true, EDITOR_SEEK_STEPS)).toBe(9000);
  });
});
