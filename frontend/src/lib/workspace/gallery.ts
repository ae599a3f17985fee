// The rendered gallery: records grouped by platform, filtered, with favourites and descriptions.
import type { HistoryCutView } from '@/bridge/types';
import { baseName, storageGet, storageSet } from '@/lib/utils';

export interface ClipMeta {
  isFavorite?: boolean;
  description?: string;
}
export type ClipMetaMap = Record<string, ClipMeta>;

export interface GalleryGroup {
  platform: string;
  files: { path: string; record: HistoryCutView }[];
  failed: HistoryCutView[];
  /** Files before filtering. */
  total: number;
}

const KNOWN_ORDER = ['instagram', 'tiktok', 'youtube_shorts'];

export function platformOf(record: HistoryCutView): string {
  return (record.platform ?? '').trim() || 'other';
}

function groupRank(platform: string): [number, string] {
  const i = KNOWN_ORDER.indexOf(platform);
  return i >= 0 ? [i, ''] : [KNOWN_ORDER.length, platform];
}

/** A search finds a clip by its file name, the user's note, or the cut's title and description. */
export function fileMatches(path: string, meta: ClipMeta | undefined, query: string, favoritesOnly: boolean, label?: { title: string; description: string }): boolean {
  if (favoritesOnly && !meta?.isFavorite) return false;
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [baseName(path), meta?.description, label?.title, label?.description].some((text) => (text ?? '').toLowerCase().includes(q));
}

/** Newest first, grouped by platform: the three known ones in order, then others alphabetically. */
export function groupRecords(records: HistoryCutView[], meta: ClipMetaMap, query: string, favoritesOnly: boolean): GalleryGroup[] {
  const sorted = [...records].sort((a, b) => Date.parse(b.createdAt || '') - Date.parse(a.createdAt || '') || 0);
  const groups = new Map<string, GalleryGroup>();
  const groupFor = (platform: string) => {
    let g = groups.get(platform);
    if (!g) {
      g = { platform, files: [], failed: [], total: 0 };
      groups.set(platform, g);
    }
    return g;
  };
  for (const record of sorted) {
    const platform = platformOf(record);
    if (!record.success) {
      groupFor(platform).failed.push(record);
      continue;
    }
    const files = record.files ?? [];
    if (files.length === 0) continue;
    const g = groupFor(platform);
    for (const path of files) {
      g.total += 1;
      if (fileMatches(path, meta[path], query, favoritesOnly, record.labels?.[path])) g.files.push({ path, record });
    }
  }
  return [...groups.values()].sort((a, b) => {
    const [ra, na] = groupRank(a.platform);
    const [rb, nb] = groupRank(b.platform);
    return ra - rb || na.localeCompare(nb);
  });
}

export function totalFiles(records: HistoryCutView[]): number {
  return records.filter((r) => r.success).reduce((n, r) => n + (r.files?.length ?? 0), 0);
}

/** Removes one deleted file; successful records left without files disappear. */
export function withoutFile(records: HistoryCutView[], path: string): HistoryCutView[] {
  return records
    .map((r) => (r.files?.includes(path) ? { ...r, files: r.files.filter((f) => f !== path) } : r))
    .filter((r) => !r.success || (r.files?.length ?? 0) > 0);
}

/** "IG", "TK", "YT", else the first two letters in capitals, or "—". */
export function platformBadge(platform: string): string {
  switch (platform) {
    case 'instagram':
      return 'IG';
    case 'tiktok':
      return 'TK';
    case 'youtube_shorts':
      return 'YT';
  }
  const p = platform.trim();
  return p && p !== 'other' ? p.slice(0, 2).toUpperCase() : '—';
}

export const metaStorageKey = (historyId: string) => `brisklet:rendered-cut-meta:${historyId}`;

/** The stored map; a missing, unparsable or other-version record counts as empty. */
export function readClipMeta(historyId: string): ClipMetaMap {
  const raw = storageGet(metaStorageKey(historyId));
  if (!raw) return {};
  try {
    const parsed = JSON.parse(raw) as { v?: unknown; meta?: unknown };
    if (parsed?.v !== 1 || !parsed.meta || typeof parsed.meta !== 'object') return {};
    const out: ClipMetaMap = {};
    for (const [path, m] of Object.entries(parsed.meta as Record<string, unknown>)) {
      if (!m || typeof m !== 'object') continue;
      const r = m as Record<string, unknown>;
      const entry: ClipMeta = {};
      if (r.isFavorite === true) entry.isFavorite = true;
      if (typeof r.description === 'string' && r.description !== '') entry.description = r.description;
      out[path] = entry;
    }
    return out;
  } catch {
    return {};
  }
}

export function writeClipMeta(historyId: string, meta: ClipMetaMap): void {
  storageSet(metaStorageKey(historyId), JSON.stringify({ v: 1, meta }));
}

export function clearClipMeta(historyId: string): void {
  try {
    localStorage.removeItem(metaStorageKey(historyId));
  } catch {
    // storage unavailable
  }
}

/** Applies a change to one file's entry; entries with nothing left are removed. */
export function updateClipMeta(meta: ClipMetaMap, path: string, change: ClipMeta): ClipMetaMap {
  const next: ClipMeta = { ...meta[path], ...change };
  if (!next.description) delete next.description;
  if (!next.isFavorite) delete next.isFavorite;
  const out = { ...meta };
  if (Object.keys(next).length === 0) delete out[path];
  else out[path] = next;
  return out;
}

const withoutExtension = (path: string) => {
  const slash = path.lastIndexOf('/');
  const dot = path.lastIndexOf('.');
  return dot > slash ? path.slice(0, dot) : path;
};

/** The clip's subtitle files listed by its record (same name, ".srt" and ".vtt"). */
export function subtitlesFor(record: HistoryCutView, clipPath: string): { srt?: string; vtt?: string } {
  const base = withoutExtension(clipPath);
  const out: { srt?: string; vtt?: string } = {};
  for (const f of record.subtitleFiles ?? []) {
    if (withoutExtension(f) !== base) continue;
    if (f.toLowerCase().endsWith('.srt')) out.srt = f;
    else if (f.toLowerCase().endsWith('.vtt')) out.vtt = f;
  }
  return out;
}
