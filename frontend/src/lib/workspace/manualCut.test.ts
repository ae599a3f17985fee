import { describe, expect, it } from 'vitest';
import { captionStyleFromSettings, emptyManualRow, manualSnapshot, mergeManualRows, snapshotRows, withTrailingRow, type ManualRow } from './manualCut';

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
