import { describe, expect, it } from 'vitest';

import { addLayoutChange, layoutAt, layoutSegments, layoutsForRender, readLayout, setSegmentLayout, setSplitCrops } from './layouts';

describe('readLayout', () => {
  it.each([
    [{ atMs: 1000.4, layout: 'fit' }, { atMs: 1000, layout: 'fit' }],
    [{ atMs: 0, layout: 'split', x: 0.1, x2: 0.9 }, { atMs: 0, layout: 'split', x: 0.1, x2: 0.9 }],
    [{ atMs: 0, layout: 'zoom' }, null],
    [{ atMs: -1, layout: 'fit' }, null],
    [{ atMs: 0, layout: 'split', x: 1.2 }, null],
    [{ atMs: Number.NaN, layout: 'fit' }, null],
    ['fit', null],
  ])('%j reads as %j', (raw, want) => {
    expect(readLayout(raw)).toEqual(want);
  });
});

describe('layout segments', () => {
  it('cover the cut: follow before the first entry, entries past the end dropped, the last of one time wins', () => {
    const segs = layoutSegments(
      [
        { atMs: 6000, layout: 'split', x: 0, x2: 1 },
        { atMs: 2000, layout: 'follow' },
        { atMs: 2000, layout: 'fit' },
        { atMs: 12000, layout: 'fit' },
      ],
      10000,
    );
    expect(segs).toEqual([
      { startMs: 0, endMs: 2000, layout: 'follow', x: 0.25, x2: 0.75 },
      { startMs: 2000, endMs: 6000, layout: 'fit', x: 0.25, x2: 0.75 },
      { startMs: 6000, endMs: 10000, layout: 'split', x: 0, x2: 1 },
    ]);
    expect(layoutAt([{ atMs: 2000, layout: 'fit' }], 1999, 10000)?.layout).toBe('follow');
    expect(layoutAt([{ atMs: 2000, layout: 'fit' }], 2000, 10000)?.layout).toBe('fit');
  });

  it('a change at the playhead splits the segment under it; choosing a layout changes one segment', () => {
    let list = addLayoutChange([], 4000, 10000);
    expect(list).toEqual([
      { atMs: 0, layout: 'follow' },
      { atMs: 4000, layout: 'follow' },
    ]);
    expect(addLayoutChange(list, 4000, 10000)).toEqual(list); // already a change there
    list = setSegmentLayout(list, 4000, 'split', 10000);
    list = setSplitCrops(list, 4000, -0.5, 0.6, 10000);
    expect(list[1]).toEqual({ atMs: 4000, layout: 'split', x: 0, x2: 0.6 });
    expect(layoutSegments(list, 10000)[0].layout).toBe('follow');
  });

  it('the render gets nothing for follow throughout, and split crops only on splits', () => {
    expect(layoutsForRender(undefined, 10000)).toBeUndefined();
    expect(layoutsForRender([{ atMs: 0, layout: 'follow' }, { atMs: 5000, layout: 'follow' }], 10000)).toBeUndefined();
    expect(layoutsForRender([{ atMs: 5000, layout: 'fit' }], 10000)).toEqual([
      { atMs: 0, layout: 'follow' },
      { atMs: 5000, layout: 'fit' },
    ]);
  });
});
