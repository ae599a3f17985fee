import { describe, expect, it } from 'vitest';
import { captionStyleFromSettings, emptyManualRow, manualSnapshot, mergeManualRows, snapshotRows, withSnappedBounds, withTrailingRow, type ManualRow } from './manualCut';

const fx = { cutEffectStart: 'fade', cutEffectEnd: 'none' };
const mk = (startMs: number | null, endMs: number | null, extra: Partial<ManualRow> = {}): ManualRow => ({ ...emptyManualRow(fx), startMs, endMs, ...extra });

describe('manual-cut rows', () => {
  it('adds one empty row with the previous effects when the last row becomes valid', () => {
    const rows = [mk(0, 5000, { cutEffectEnd: 'vignette_end' })];
    const next = withTrailingRow(rows, false);
    expect(next).toHaveLength(2);
    expect(next[1]).toMatchObject({ startMs: null, endMs: null, cutEffectStart: 'fade', cutEffectEnd: 'vignette_end' });
    expect(withTrailingRow(rows, true)).toBe(rows);
    expect(withTrailingRow([mk(5000, 1000)], false)).toHaveLength(1);
  });

  it('merges checked rows at the first position with the last one flags', () => {
    const rows = [mk(9000, 12000, { contextTitle: 'a' }), mk(0, 1000), mk(3000.6, 20000.4, { mirrorHorizontal: true, burnSubtitles: false, removals: [{ startMs: 1, endMs: 2 }] })];
    const out = mergeManualRows(rows, new Set([rows[0].id, rows[2].id]));
    expect(out).toHaveLength(2);
    expect(out[0]).toMatchObject({ startMs: 3001, endMs: 20000, mergedLabel: true, mirrorHorizontal: true, burnSubtitles: false, removals: [] });
    expect(out[1]).toBe(rows[1]);
  });

  it('hands over only rows with finite times and end after start', () => {
    const snap = manualSnapshot([mk(2000, 5000, { contextTitle: ' x ' }), mk(null, 3000), mk(4000, 4000), mk(null, null)], 'h1', ['instagram']);
    const rows = snapshotRows(snap);
    expect(rows.map((r) => [r.row.startMs, r.row.endMs, r.row.contextTitle])).toEqual([[2000, 5000, 'x']]);
    expect(rows[0].draft.cutEffectStart).toBe('fade');
  });

  it('takes the saved caption defaults from the settings view', () => {
    const style = captionStyleFromSettings({ subtitleFontSize: 72, subtitleFontColor: 'white', subtitleBoxEnabled: 'yes', fontsDir: '/f' });
    expect(style).toMatchObject({ fontSize: 72, fontColor: 'white', boxEnabled: false, fontFamily: 'Impact' });
    expect(style).not.toHaveProperty('fontsDir');
  });
});

describe('snapping manual cuts to words', () => {
  it('moves valid rows to their snapped bounds, with removals and keyframes following the start', () => {
    const rows = [
      mk(2200, 5300, { removals: [{ startMs: 100, endMs: 600 }, { startMs: 2900, endMs: 3100 }], focusKeyframes: [{ atMs: 0, x: 0.2 }, { atMs: 3000, x: 0.8 }] }),
      mk(null, null),
      mk(9000, 12000),
      mk(20000, 30000),
    ];
    const out = withSnappedBounds(rows, [
      { startMs: 2000, endMs: 5000, snapped: true },
      { startMs: 9000, endMs: 12000, snapped: false },
      { startMs: 19850, endMs: 30250, snapped: true },
    ]);
    expect(out[0]).toMatchObject({ startMs: 2000, endMs: 5000, removals: [{ startMs: 300, endMs: 800 }], focusKeyframes: [{ atMs: 200, x: 0.2 }] });
    expect(out[1]).toBe(rows[1]);
    expect(out[2]).toBe(rows[2]);
    expect(out[3]).toMatchObject({ startMs: 19850, endMs: 30250 });
  });
});
