import { describe, expect, it } from 'vitest';
import { gridColumns, inlineBlockHeights, windowSlice } from './windowing';

describe('windowSlice', () => {
  const ten = Array(10).fill(100);
  it.each([
    ['the view at the top', ten, 0, 250, 0, { first: 0, end: 3, padBefore: 0, padAfter: 700 }],
    ['scrolled into the middle', ten, 420, 200, 0, { first: 4, end: 7, padBefore: 400, padAfter: 300 }],
    ['overscan adds one item each side', ten, 420, 200, 100, { first: 3, end: 8, padBefore: 300, padAfter: 200 }],
    ['a view past the end keeps the last item', ten, 5000, 200, 0, { first: 9, end: 10, padBefore: 900, padAfter: 0 }],
    ['a view above the list starts at the first', ten, -300, 200, 0, { first: 0, end: 1, padBefore: 0, padAfter: 900 }],
    ['mixed heights', [50, 300, 50, 50], 320, 10, 0, { first: 1, end: 2, padBefore: 50, padAfter: 100 }],
    ['zero heights still move forward', [0, 0, 0], 0, 1, 0, { first: 0, end: 1, padBefore: 0, padAfter: 2 }],
    ['an empty list', [], 0, 500, 100, { first: 0, end: 0, padBefore: 0, padAfter: 0 }],
  ])('%s', (_name, heights, top, height, overscan, want) => {
    expect(windowSlice(heights, top, height, overscan)).toEqual(want);
  });

  it('covers the whole list with mounted items and padding at every scroll position', () => {
    const heights = Array.from({ length: 200 }, (_, i) => 180 + (i % 7) * 13);
    const total = heights.reduce((a, b) => a + b, 0);
    for (let top = 0; top < total; top += 97) {
      const s = windowSlice(heights, top, 700, 300);
      const mounted = heights.slice(s.first, s.end).reduce((a, b) => a + b, 0);
      expect(s.padBefore + mounted + s.padAfter).toBe(total);
      expect(s.padBefore).toBeLessThanOrEqual(Math.max(0, top - 300));
      expect(s.padBefore + mounted).toBeGreaterThanOrEqual(Math.min(total, top + 700));
    }
  });
});

describe('gridColumns', () => {
  it.each([
    [1000, 190, 12, 5],
    [1200, 190, 12, 6],
    [1199, 190, 12, 5],
    [100, 190, 12, 1],
  ])('%d px wide with %d px items and %d px gaps gives %d columns', (width, min, gap, want) => {
    expect(gridColumns(width, min, gap)).toBe(want);
  });
});

describe('inlineBlockHeights', () => {
  it('measures blocks of running text from line to line, so they add up to the run', () => {
    // Block 0 starts at 100, block 1 mid-line on 146's line, block 2 shares that line (a short block).
    const tops = [100, 146, 146, 192];
    const heights = inlineBlockHeights(tops, 238);
    expect(heights).toEqual([46, 0, 46, 46]);
    expect(heights.reduce((a, b) => a + b, 0)).toBe(238 - 100);
    expect(inlineBlockHeights([], 10)).toEqual([]);
  });
});
