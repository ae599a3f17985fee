import { describe, expect, it } from 'vitest';
import type { CutDraftPayload, CutOptionsView } from '@/bridge/types';
import { buildDraftPayload } from './draft';
import type { CutRow } from './rows';

const row = (startMs: number, endMs: number, contextTitle?: string, extra: Partial<CutRow> = {}): CutRow => ({
  contextTitle, startMs, endMs, burnSubtitles: true, isFavorite: false, renderCount: 0, mirrorHorizontal: false, ...extra,
});
const options: CutOptionsView = {
  watermarkImagePath: '', watermarkPosition: '', cutEffectStart: ' fade ', cutEffectEnd: '', backgroundAudioPath: '', backgroundAudioVolume: 0.5,
};
const previous: CutDraftPayload = {
  schemaVersion: 1,
  updatedAt: '2026-01-01T00:00:00.000Z',
  historyRecordId: 'h1',
  selectedPlatforms: ['youtube_shorts'],
  openedDraftKeys: [],
  cutRows: [
    {
      start: '1000', end: '31000', contextTitle: 'Bread', burnSubtitles: false, cutEffectStart: 'zoom_in', cutEffectEnd: 'vignette_end',
      mergedLabel: true, removals: [{ startMs: 100, endMs: 200 }], focusKeyframes: [{ atMs: 0, x: 0.3 }], subtitleCues: null,
      subtitleStyle: { fontSize: 40 }, description: 'old text', isFavorite: true, renderCount: 3,
    },
  ],
  bgAudioPath: '/music.mp3', bgAudioVolume: 0.3, bgAudioOffsetMs: 500, audioTracks: [{ id: 't1', path: '/a.wav' }],
  subtitleStyle: { fontSize: 40, fontColor: 'white' },
};
const now = new Date('2026-12-16T10:00:00.123Z');

describe('draft payload', () => {
  it('keeps the editor details of a row that matches the previous draft', () => {
    const p = buildDraftPayload({
      historyId: 'h1', rows: [row(1000.2, 30999.8, ' Bread ', { mirrorHorizontal: true })], opened: ['1000:31000:Bread'],
      cutOptions: options, previous, platforms: ['tiktok'], now,
    });
    expect(p).toMatchObject({
      schemaVersion: 1, updatedAt: '2026-12-16T10:00:00.123Z', historyRecordId: 'h1', selectedPlatforms: ['tiktok'],
      openedDraftKeys: ['1000:31000:Bread'], bgAudioPath: '/music.mp3', bgAudioVolume: 0.3, bgAudioOffsetMs: 500,
      audioTracks: [{ id: 't1', path: '/a.wav' }], subtitleStyle: { fontSize: 40, fontColor: 'white' },
    });
    expect(p.cutRows?.[0]).toMatchObject({
      start: '1000', end: '31000', contextTitle: 'Bread', burnSubtitles: true, mirrorHorizontal: true,
      cutEffectStart: 'zoom_in', cutEffectEnd: 'vignette_end', mergedLabel: true, removals: [{ startMs: 100, endMs: 200 }],
      focusKeyframes: [{ atMs: 0, x: 0.3 }], subtitleCues: [], subtitleStyle: { fontSize: 40 }, isFavorite: false, renderCount: 0,
    });
  });

  it('a new row gets empty lists and the transcription effects', () => {
    const p = buildDraftPayload({ historyId: 'h1', rows: [row(0, 25000, 'T', { score: 77, reason: 'Good hook.' })], opened: [], cutOptions: options, previous: null, platforms: [], now });
    expect(p.cutRows?.[0]).toMatchObject({ removals: [], focusKeyframes: [], subtitleCues: [], cutEffectStart: 'fade', cutEffectEnd: 'none', score: 77, reason: 'Good hook.' });
    expect(p.selectedPlatforms).toEqual(['instagram', 'tiktok', 'youtube_shorts']);
    expect(p.subtitleStyle).toMatchObject({ fontFamily: 'Impact', fontSize: 58 });
  });

  it('an empty selection falls back to the previous draft platforms', () => {
    const p = buildDraftPayload({ historyId: 'h1', rows: [row(0, 25000)], opened: [], cutOptions: null, previous, platforms: [], now });
    expect(p.selectedPlatforms).toEqual(['youtube_shorts']);
  });

  it('description: kept from the previous row when unset, removed when cleared', () => {
    const unset = buildDraftPayload({ historyId: 'h1', rows: [row(1000, 31000, 'Bread')], opened: [], cutOptions: null, previous, platforms: [], now });
    expect(unset.cutRows?.[0].description).toBe('old text');
    const cleared = buildDraftPayload({ historyId: 'h1', rows: [row(1000, 31000, 'Bread', { description: '' })], opened: [], cutOptions: null, previous, platforms: [], now });
    expect(cleared.cutRows?.[0].description).toBeUndefined();
  });
});
