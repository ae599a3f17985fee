import { describe, expect, it } from 'vitest';
import { cropLeftFraction, focusAt, focusFromPointer, placeSnapKeyframe } from './focus';

describe('focusAt', () => {
  const ease = [{ atMs: 1000, x: 0.2, transition: 'ease' as const }, { atMs: 3000, x: 0.8 }];
  const snap = [{ atMs: 1000, x: 0.2, transition: 'snap' as const }, { atMs: 3000, x: 0.8 }];
  it.each([
    ['no keyframes is the centre', [], 500, 0.5],
    ['before the first keyframe holds its x', ease, 0, 0.2],
    ['after the last holds its x', ease, 9000, 0.8],
    ['ease is half way at the midpoint', ease, 2000, 0.5],
    ['ease follows smoothstep at a quarter', ease, 1500, 0.2 + 0.6 * 0.15625],
    ['snap holds until the next keyframe', snap, 2999, 0.2],
    ['snap switches at the next keyframe', snap, 3000, 0.8],
  ])('%s', (_n, kfs, t, expected) => {
    expect(focusAt(kfs, t)).toBeCloseTo(expected, 9);
  });
});

describe('crop window placement', () => {
  it.each([
    ['far left, not mirrored', 100, false, 0],
    ['far left while mirrored stores 1', 100, true, 1],
    ['far right, not mirrored', 1100, false, 1],
    ['centre', 600, false, 0.5],
  ])('%s', (_n, pointer, mirrored, expected) => {
    // box from 100 to 1100 px
    expect(focusFromPointer(pointer, 100, 1000, mirrored)).toBeCloseTo(expected, 9);
  });
  it('draws a mirrored focus on the opposite side', () => {
    expect(cropLeftFraction(1, true)).toBe(0);
    expect(cropLeftFraction(1, false)).toBeCloseTo(1 - 0.31640625, 9);
  });
});

describe('placeSnapKeyframe replaces keyframes nearby', () => {
  const kfs = [{ atMs: 1000, x: 0.1 }, { atMs: 5000, x: 0.3, transition: 'ease' as const }, { atMs: 5200, x: 0.4 }];
  it.each([
    // 10 s range: window is max(200, 50) = 200 ms; exactly 200 ms away is replaced too
    ['within 200 ms', 10_000, 5100, [1000, 5100]],
    ['exactly 200 ms away', 10_000, 5400, [1000, 5000, 5400]],
    ['far from all', 10_000, 3000, [1000, 3000, 5000, 5200]],
    // 100 s range: window is 0.5 % = 500 ms
    ['window grows with long ranges', 100_000, 4700, [1000, 4700]],
  ])('%s', (_n, dur, at, times) => {
    const out = placeSnapKeyframe(kfs, at, 0.9, dur);
    expect(out.map((k) => k.atMs)).toEqual(times);
    expect(out.find((k) => k.atMs === at)).toEqual({ atMs: at, x: 0.9, transition: 'snap' });
  });
});
