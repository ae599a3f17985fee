// Cut rows of the transcription workspace: keys, de-duplication, suggestions and merging.
import type { CutDraftPayload, CutDraftRow, ShortCandidateView } from '@/bridge/types';
import { knownFormats, type OutputFormat } from './formats';

export interface CutRow {
  contextTitle?: string;
  startMs: number;
  endMs: number;
  burnSubtitles: boolean;
  description?: string;
  isFavorite: boolean;
  renderCount: number;
  mirrorHorizontal: boolean;
  /** 0–100 from the suggester; absent for manual cuts and older drafts. */
  score?: number;
  reason?: string;
}

/** Rounded start, rounded end and trimmed title: unique per row, names its editor state. */
export function rowKey(row: Pick<CutRow, 'startMs' | 'endMs' | 'contextTitle'>): string {
  return `${Math.round(row.startMs)}:${Math.round(row.endMs)}:${(row.contextTitle ?? '').trim()}`;
}

/** Keeps the first row of every key, in order. */
export function uniqueRows(rows: CutRow[]): CutRow[] {
  const seen = new Set<string>();
  return rows.filter((r) => {
    const k = rowKey(r);
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
}

/** Appends the rows whose key is not present yet (nor repeated among themselves). */
export function appendNewRows(existing: CutRow[], extra: CutRow[]): CutRow[] {
  return uniqueRows([...existing, ...extra]);
}

const optionalText = (v: unknown): string | undefined => {
  if (typeof v !== 'string') return undefined;
  const t = v.trim();
  return t === '' ? undefined : t;
};

/** A score 0–100 rounded; anything else is no score. */
export function optionalScore(v: unknown): number | undefined {
  if (typeof v !== 'number' || !Number.isFinite(v)) return undefined;
  return Math.min(100, Math.max(0, Math.round(v)));
}

export function rowFromSuggestion(s: ShortCandidateView): CutRow {
  return {
    contextTitle: optionalText(s.contextTitle),
    startMs: s.startMs,
    endMs: s.endMs,
    burnSubtitles: true,
    description: optionalText(s.description),
    isFavorite: false,
    renderCount: 0,
    mirrorHorizontal: false,
    score: optionalScore(s.score),
    reason: optionalText(s.reason),
  };
}

function msFromText(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return n;
}

/** A stored draft row as a cut row; start and end come from decimal text. */
export function rowFromDraft(r: CutDraftRow): CutRow {
  return {
    contextTitle: optionalText(r.contextTitle),
    startMs: msFromText(r.start),
    endMs: msFromText(r.end),
    burnSubtitles: r.burnSubtitles !== false,
    description: optionalText(r.description),
    isFavorite: r.isFavorite === true,
    renderCount: typeof r.renderCount === 'number' && Number.isFinite(r.renderCount) ? r.renderCount : 0,
    mirrorHorizontal: r.mirrorHorizontal === true,
    score: optionalScore(r.score),
    reason: optionalText(r.reason),
  };
}

export interface LoadedDraft {
  rows: CutRow[];
  opened: string[];
  platforms: string[];
  formats: OutputFormat[];
  previous: CutDraftPayload | null;
}

/** The rows, opened keys and platforms of a stored draft that belongs to this transcription. */
export function loadDraft(draft: CutDraftPayload | null | undefined, historyId: string): LoadedDraft {
  if (!draft || draft.historyRecordId !== historyId || !draft.cutRows || draft.cutRows.length === 0) {
    return { rows: [], opened: [], platforms: [], formats: knownFormats(draft?.selectedFormats), previous: null };
  }
  const rows = uniqueRows(draft.cutRows.map(rowFromDraft).filter((r) => Number.isFinite(r.startMs) && Number.isFinite(r.endMs)));
  return {
    rows,
    opened: (draft.openedDraftKeys ?? []).filter((k) => typeof k === 'string'),
    platforms: (draft.selectedPlatforms ?? []).filter((p) => typeof p === 'string'),
    formats: knownFormats(draft.selectedFormats),
    previous: draft,
  };
}

/**
 * Joins rows picked for merging (in list order): titles joined by " + ", smallest start, largest
 * end, subtitles when any has them, mirror flag of the last.
 */
export function mergeRows(rows: CutRow[]): CutRow {
  const titles = rows.map((r) => (r.contextTitle ?? '').trim()).filter((t) => t !== '');
  return {
    contextTitle: titles.length > 0 ? titles.join(' + ') : undefined,
    startMs: Math.min(...rows.map((r) => r.startMs)),
    endMs: Math.max(...rows.map((r) => r.endMs)),
    burnSubtitles: rows.some((r) => r.burnSubtitles),
    isFavorite: false,
    renderCount: 0,
    mirrorHorizontal: rows[rows.length - 1]?.mirrorHorizontal ?? false,
  };
}

/** Replaces the first of `merged` with `row` and drops the others. */
export function applyMerge(all: CutRow[], mergedKeys: string[], row: CutRow): CutRow[] {
  const keys = new Set(mergedKeys);
  let placed = false;
  const out: CutRow[] = [];
  for (const r of all) {
    if (!keys.has(rowKey(r))) {
      out.push(r);
    } else if (!placed) {
      out.push(row);
      placed = true;
    }
  }
  return uniqueRows(out);
}

/** Opened keys that still name a row. */
export function keepOpenedOf(rows: CutRow[], opened: Iterable<string>): string[] {
  const present = new Set(rows.map(rowKey));
  return [...opened].filter((k) => present.has(k));
}

/**
 * Cards by score, highest first (equal scores and unscored rows keep their order, unscored ones
 * last), or in the list's own order when `byTime`.
 */
export function orderRows(rows: readonly CutRow[], byTime: boolean): CutRow[] {
  if (byTime) return [...rows];
  return rows
    .map((row, i) => ({ row, i }))
    .sort((a, b) => (b.row.score ?? -1) - (a.row.score ?? -1) || a.i - b.i)
    .map((x) => x.row);
}

export function matchesFilter(row: CutRow, query: string, favoritesOnly: boolean): boolean {
  if (favoritesOnly && !row.isFavorite) return false;
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return (row.contextTitle ?? '').toLowerCase().includes(q) || (row.description ?? '').toLowerCase().includes(q);
}
