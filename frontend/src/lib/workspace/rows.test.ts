import { describe, expect, it } from 'vitest';
import { appendNewRows, applyMerge, loadDraft, mergeRows, orderRows, rowFromDraft, rowFromSuggestion, rowKey, type CutRow } from './rows';
import type { CutDraftPayload, CutDraftRow } from '@/bridge/types';

const row = (startMs: number, endMs: number, contextTitle?: string, extra: Partial<CutRow> = {}): CutRow => ({
  contextTitle, startMs, endMs, burnSubtitles: true, isFavorite: false, renderCount: 0, mirrorHorizontal: false, ...extra,
});

const draftRow = (start: string, end: string, contextTitle = '', extra: Partial<CutDraftRow> = {}): CutDraftRow => ({
  start, end, contextTitle, burnSubtitles: true, cutEffectStart: 'none', cutEffectEnd: 'none', removals: [], ...extra,
});

describe('row keys', () => {
  it.each([
    [row(1000.4, 2000.6, '  Intro '), '1000:2001:Intro'],
    [row(0, 20000), '0:20000:'],
    [row(0, 20000, '   '), '0:20000:'],
  ])('%j → %s', (r, key) => expect(rowKey(r)).toBe(key));

  it('suggestions equal to existing rows by rounded times and title add nothing', () => {
    const existing = [row(0, 30000, 'A'), row(40000, 70000)];
    const next = appendNewRows(existing, [row(0.2, 29999.7, ' A '), row(40000, 70000, ''), row(80000, 110000, 'B')]);
    expect(next.map(rowKey)).toEqual(['0:30000:A', '40000:70000:', '80000:110000:B']);
  });
});

describe('loading a stored draft', () => {
  const payload = (rows: CutDraftRow[], historyRecordId = 'h1'): CutDraftPayload => ({
    schemaVersion: 1, updatedAt: '', historyRecordId, selectedPlatforms: ['tiktok'], openedDraftKeys: ['0:30000:A'], cutRows: rows, subtitleStyle: {},
  });

  it('keeps the first row of a repeated key, with its own details', () => {
    const loaded = loadDraft(
      payload([
        draftRow('0', '30000', 'A', { description: 'first', renderCount: 2 }),
        draftRow('40000', '70000'),
        draftRow('0', '30000', 'A', { description: 'second' }),
      ]),
      'h1',
    );
    expect(loaded.rows).toHaveLength(2);
    expect(loaded.rows[0]).toMatchObject({ startMs: 0, endMs: 30000, description: 'first', renderCount: 2 });
    expect(loaded.opened).toEqual(['0:30000:A']);
    expect(loaded.platforms).toEqual(['tiktok']);
  });

  it('ignores a draft of another transcription or without rows', () => {
    expect(loadDraft(payload([draftRow('0', '30000')], 'other'), 'h1').rows).toEqual([]);
    expect(loadDraft(payload([]), 'h1').previous).toBeNull();
    expect(loadDraft(null, 'h1').rows).toEqual([]);
  });
});

describe('merging rows', () => {
  it.each([
    ['titled with untitled keeps the title alone', [row(10000, 40000, 'A'), row(5000, 30000)], 'A'],
    ['two untitled stay untitled', [row(10000, 40000), row(5000, 30000)], undefined],
    ['two titled are joined', [row(10000, 40000, 'A'), row(5000, 30000, 'B')], 'A + B'],
  ])('%s', (_, rows, title) => expect(mergeRows(rows).contextTitle).toBe(title));

  it('spans the rows, keeps subtitles when any has them and the last mirror flag', () => {
    const merged = mergeRows([
      row(10000, 40000, 'A', { burnSubtitles: false, mirrorHorizontal: true }),
      row(5000, 30000, undefined, { burnSubtitles: true, mirrorHorizontal: false }),
    ]);
    expect(merged).toMatchObject({ startMs: 5000, endMs: 40000, burnSubtitles: true, mirrorHorizontal: false });
  });

  it('puts the merged row in place of the first merged one and drops the rest', () => {
    const all = [row(0, 1000, 'x'), row(10000, 40000, 'A'), row(50000, 60000, 'y'), row(5000, 30000)];
    const picked = [all[1], all[3]];
    const out = applyMerge(all, picked.map(rowKey), mergeRows(picked));
    expect(out.map(rowKey)).toEqual(['0:1000:x', '5000:40000:A', '50000:60000:y']);
  });
});

describe('scores', () => {
  it('cards go by score, highest first; unscored ones last; the toggle restores the list order', () => {
    const rows = [row(0, 30000, 'a'), row(30000, 60000, 'b', { score: 40 }), row(60000, 90000, 'c', { score: 90 }), row(90000, 120000, 'd', { score: 40 })];
    expect(orderRows(rows, false).map((r) => r.contextTitle)).toEqual(['c', 'b', 'd', 'a']);
    expect(orderRows(rows, true).map((r) => r.contextTitle)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('suggestions and stored rows carry score and reason; older drafts without them still load', () => {
    expect(rowFromSuggestion({ contextTitle: 'T', startMs: 0, endMs: 30000, score: 87.6, reason: ' Strong hook. ' })).toMatchObject({ score: 88, reason: 'Strong hook.' });
    expect(rowFromSuggestion({ contextTitle: 'T', startMs: 0, endMs: 30000 })).toMatchObject({ score: undefined, reason: undefined });
    expect(rowFromDraft(draftRow('0', '30000', 'T', { score: 150, reason: 'Why' }))).toMatchObject({ score: 100, reason: 'Why' });
    expect(rowFromDraft(draftRow('0', '30000', 'T'))).toMatchObject({ startMs: 0, endMs: 30000, score: undefined });
  });
});
