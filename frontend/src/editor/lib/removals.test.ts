import { describe, expect, it } from 'vitest';
import {
  adjustRange, dragRemoval, mergeRemovals, outputLengthMs, removalBetween, removalFromSelection, sourceMsAfterRangeMove, toOutputTime, toRangeTime,
} from './removals';

const r = (startMs: number, endMs: number) => ({ startMs, endMs });

describe('mergeRemovals', () => {
  it.each([
    ['overlapping spans join', [r(1000, 3000), r(2000, 4000)], [r(1000, 4000)]],
    ['touching spans join', [r(1000, 2000), r(2000, 2500)], [r(1000, 2500)]],
    ['unsorted input is sorted, apart spans stay', [r(5000, 6000), r(0, 100)], [r(0, 100), r(5000, 6000)]],
    ['a span inside another disappears', [r(0, 5000), r(1000, 2000)], [r(0, 5000)]],
    ['empty and inverted spans are dropped', [r(10, 10), r(30, 20)], []],
  ])('%s', (_n, input, expected) => {
    expect(mergeRemovals(input)).toEqual(expected);
  });
});

describe('removalFromSelection', () => {
  it.each([
    ['narrower than 0.5 % is ignored', 0.5, 0.504, 10_000, null],
    ['right-to-left drag is normalised', 0.6, 0.2, 10_000, r(2000, 6000)],
    ['fractions are clamped to the area', -0.1, 0.25, 10_000, r(0, 2500)],
  ])('%s', (_n, a, b, dur, expected) => {
    expect(removalFromSelection(a, b, dur)).toEqual(expected);
  });
});

describe('removalBetween (marked with the keyboard)', () => {
  it.each([
    ["a mark past the cut's end stops at the end", 25_000, 35_000, 34_700, r(25_000, 34_700)],
    ['marked backwards, before the start', 3_000, -500, 34_700, r(0, 3_000)],
    ['both past the end: nothing to remove', 35_000, 36_000, 34_700, null],
    ['narrower than 0.5 % of the cut', 10_000, 10_100, 34_700, null],
    ['no cut length', 0, 1_000, 0, null],
  ])('%s', (_n, a, b, dur, expected) => {
    expect(removalBetween(a, b, dur)).toEqual(expected);
  });
});

describe('outputLengthMs', () => {
  it('is the cut less what is removed inside it, overlaps counted once', () => {
    expect(outputLengthMs(52_100, [r(1_000, 4_000), r(10_000, 13_340)])).toBe(45_760);
    expect(outputLengthMs(10_000, [r(1_000, 3_000), r(2_000, 4_000), r(9_000, 12_000)])).toBe(6_000);
    expect(outputLengthMs(5_000, [r(0, 5_000)])).toBe(0);
  });
});

describe('dragRemoval keeps the minimum gap and the neighbours', () => {
  // 20 s range: minimum gap round(0.5 % × 20 000) = 100 ms.
  const list = [r(1000, 2000), r(5000, 6000), r(9000, 9500)];
  it.each([
    ['start stops at the previous end', 1, 'start', 1500, r(2000, 6000)],
    ['start stops a gap before its end', 1, 'start', 5990, r(5900, 6000)],
    ['end stops at the next start', 1, 'end', 9900, r(5000, 9000)],
    ['end stops a gap after its start', 1, 'end', 4000, r(5000, 5100)],
    ['last end stops at the range end', 2, 'end', 25_000, r(9000, 20_000)],
    ['first start stops at 0', 0, 'start', -300, r(0, 2000)],
    ['a move keeps the length and stays before the next', 1, 'move', 8500, r(8000, 9000)],
    ['a move keeps the length and stays after the previous', 1, 'move', 0, r(2000, 3000)],
  ] as const)('%s', (_n, index, handle, value, expected) => {
    expect(dragRemoval(list, index, handle, value, 20_000)[index]).toEqual(expected);
  });

  it('ignores a move that cannot fit between the neighbours', () => {
    const tight = [r(0, 1000), r(1000, 3000), r(2500, 4000)];
    expect(dragRemoval(tight, 1, 'move', 1200, 20_000)).toEqual(tight);
  });
});

describe('adjustRange', () => {
  const cur = {
    startMs: 10_000,
    endMs: 30_000,
    removals: [r(2000, 4000), r(7000, 9000), r(19_000, 20_000)],
    focusKeyframes: [{ atMs: 3000, x: 0.1 }, { atMs: 8000, x: 0.9, transition: 'snap' as const }],
  };
  it('moving the start 5 s later shifts everything 5 s earlier and drops what falls before 0', () => {
    const out = adjustRange(cur, 15_000, 30_000, 60_000);
    expect(out).toEqual({
      startMs: 15_000,
      endMs: 30_000,
      removals: [r(2000, 4000), r(14_000, 15_000)],
      focusKeyframes: [{ atMs: 3000, x: 0.9, transition: 'snap' }],
    });
  });
  it('moving the start earlier shifts later; removals past the new end are clipped, slivers dropped', () => {
    const out = adjustRange({ ...cur, removals: [r(19_000, 19_980)] }, 9000, 29_000, 60_000);
    // shifted +1000: [20 000, 20 980] lies past the new length 20 000 → 0 ms left, dropped
    expect(out.removals).toEqual([]);
    expect(out.focusKeyframes.map((k) => k.atMs)).toEqual([4000, 9000]);
  });
  it.each([
    ['the start stays 2 s before the end', 29_500, 30_000, 60_000, 28_000, 30_000],
    ['the start is not below 0', -4000, 30_000, 60_000, 0, 30_000],
    ['the end stays 2 s after the start', 10_000, 10_500, 60_000, 10_000, 12_000],
    ['the end is not past the video', 10_000, 90_000, 60_000, 10_000, 60_000],
    ['with the length unknown the end goes at most 5 min further', 10_000, 900_000, null, 10_000, 330_000],
  ])('%s', (_n, s, e, video, expS, expE) => {
    const out = adjustRange(cur, s, e, video);
    expect([out.startMs, out.endMs]).toEqual([expS, expE]);
  });
});

describe('time mapping between range and output', () => {
  const removals = [r(1000, 2000), r(5000, 7000)];
  it.each([
    [500, 500],
    [2500, 1500],
    [4000, 3000],
    [8000, 5000],
  ])('range %i ↔ output %i', (rangeMs, outputMs) => {
    expect(toOutputTime(removals, rangeMs)).toBe(outputMs);
    expect(toRangeTime(removals, outputMs)).toBe(rangeMs);
  });
});

describe('sourceMsAfterRangeMove', () => {
  const range = (startMs: number, endMs: number) => ({ startMs, endMs });
  it.each([
    ['at the start, the start moved earlier: shows the new start', range(10_000, 20_000), range(9_000, 20_000), 10_000, 9_000],
    ['at the start, the start moved later: shows the new start', range(10_000, 20_000), range(11_000, 20_000), 10_010, 11_000],
    ['mid-clip, still inside: stays on its frame', range(10_000, 20_000), range(9_000, 20_000), 15_000, 15_000],
    ['left outside by the move: goes to the new start', range(10_000, 20_000), range(16_000, 20_000), 15_000, 16_000],
    ['past the new end: goes to the new start', range(10_000, 20_000), range(10_000, 14_000), 15_000, 10_000],
  ])('%s', (_n, before, after, videoMs, expected) => {
    expect(sourceMsAfterRangeMove(before, after, videoMs)).toBe(expected);
  });
});
