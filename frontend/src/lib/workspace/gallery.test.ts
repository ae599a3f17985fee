import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HistoryCutView } from '@/bridge/types';
import { groupRecords, metaStorageKey, platformBadge, readClipMeta, updateClipMeta, withoutFile, writeClipMeta, subtitlesFor } from './gallery';

const rec = (id: string, platform: string, createdAt: string, files: string[], success = true, error = ''): HistoryCutView => ({
  id, platform, createdAt, files, success, error, outputDir: '/out',
});

describe('gallery grouping', () => {
  const records = [
    rec('1', 'tiktok', '2026-01-01T10:00:00Z', ['/o/tt/a.mp4']),
    rec('2', '', '2026-01-01T11:00:00Z', ['/o/x/b.mp4']),
    rec('3', 'instagram', '2026-01-01T09:00:00Z', ['/o/ig/old.mp4']),
    rec('4', 'instagram', '2026-01-01T12:00:00Z', ['/o/ig/new.mp4', '/o/ig/bread.mp4']),
    rec('5', 'zzz', '2026-01-01T12:00:00Z', [], false, 'boom'),
    rec('6', ' aaa ', '2026-01-01T12:00:00Z', ['/o/aaa/c.mp4']),
  ];

  it('orders the known platforms, then others alphabetically, "other" for an empty platform; newest first', () => {
    const groups = groupRecords(records, {}, '', false);
    expect(groups.map((g) => g.platform)).toEqual(['instagram', 'tiktok', 'aaa', 'other', 'zzz']);
    expect(groups[0].files.map((f) => f.path)).toEqual(['/o/ig/new.mp4', '/o/ig/bread.mp4', '/o/ig/old.mp4']);
    expect(groups[4].failed.map((r) => r.id)).toEqual(['5']);
  });

  it('filters by base name or description and by favourites, keeping the totals', () => {
    const meta = { '/o/ig/old.mp4': { description: 'About BREAD', isFavorite: true } };
    const [ig] = groupRecords(records, meta, 'bread', false);
    expect(ig.files.map((f) => f.path)).toEqual(['/o/ig/bread.mp4', '/o/ig/old.mp4']);
    expect(ig.total).toBe(3);
    const favs = groupRecords(records, meta, '', true);
    expect(favs.find((g) => g.platform === 'instagram')?.files.map((f) => f.path)).toEqual(['/o/ig/old.mp4']);
    expect(favs.find((g) => g.platform === 'tiktok')?.files).toEqual([]);
    // The cut's title and description find their clip too.
    const labelled = [{ ...records[0], labels: { '/o/tt/a.mp4': { title: 'Sourdough secrets', description: 'Why the crust cracks' } } }];
    expect(groupRecords(labelled, {}, 'SOURDOUGH', false)[0].files).toHaveLength(1);
    expect(groupRecords(labelled, {}, 'crust', false)[0].files).toHaveLength(1);
    expect(groupRecords(labelled, {}, 'rye', false)[0].files).toHaveLength(0);
  });

  it('a deleted file leaves its record; a successful record without files goes', () => {
    const out = withoutFile(records, '/o/tt/a.mp4');
    expect(out.find((r) => r.id === '1')).toBeUndefined();
    expect(out.find((r) => r.id === '5')).toBeDefined();
  });

  it.each([
    ['instagram', 'IG'], ['tiktok', 'TK'], ['youtube_shorts', 'YT'], ['snapchat', 'SN'], ['', '—'],
  ])('badge of %j is %s', (p, badge) => expect(platformBadge(p)).toBe(badge));
});

describe('favourites and descriptions in local storage', () => {
  const store = new Map<string, string>();
  beforeEach(() => {
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
      removeItem: (k: string) => void store.delete(k),
    });
  });
  afterEach(() => {
    store.clear();
    vi.unstubAllGlobals();
  });

  it('round-trips a version 1 record and drops empty entries', () => {
    let meta = updateClipMeta({}, '/a.mp4', { isFavorite: true });
    meta = updateClipMeta(meta, '/a.mp4', { description: 'hi' });
    meta = updateClipMeta(meta, '/b.mp4', { description: 'x' });
    meta = updateClipMeta(meta, '/b.mp4', { description: '' });
    writeClipMeta('h1', meta);
    expect(JSON.parse(store.get(metaStorageKey('h1'))!)).toEqual({ v: 1, meta: { '/a.mp4': { isFavorite: true, description: 'hi' } } });
    expect(readClipMeta('h1')).toEqual({ '/a.mp4': { isFavorite: true, description: 'hi' } });
  });

  it.each([
    ['another version', JSON.stringify({ v: 2, meta: { '/a.mp4': { isFavorite: true } } })],
    ['text that does not parse', '{nope'],
    ['no meta map', JSON.stringify({ v: 1 })],
  ])('%s counts as empty', (_, raw) => {
    store.set(metaStorageKey('h1'), raw);
    expect(readClipMeta('h1')).toEqual({});
  });
});

describe('subtitle files of a clip', () => {
  it('finds the .srt and .vtt with the clip name, not those of another clip', () => {
    const record = {
      id: 'j-ig', createdAt: '', platform: 'instagram', outputDir: '/o', files: ['/o/ig_part_a.mp4', '/o/ig_part_b.mp4'], error: '', success: true,
      subtitleFiles: ['/o/ig_part_a.srt', '/o/ig_part_a.vtt', '/o/ig_part_b.srt'],
    };
    expect(subtitlesFor(record, '/o/ig_part_a.mp4')).toEqual({ srt: '/o/ig_part_a.srt', vtt: '/o/ig_part_a.vtt' });
    expect(subtitlesFor(record, '/o/ig_part_b.mp4')).toEqual({ srt: '/o/ig_part_b.srt' });
    expect(subtitlesFor({ ...record, subtitleFiles: undefined }, '/o/ig_part_a.mp4')).toEqual({});
  });
});
