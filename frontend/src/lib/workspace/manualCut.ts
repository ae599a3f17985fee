// Rows of the manual-cut dialog and the snapshot it hands to the workspace.
import type { CutDraftPayload, CutDraftRow } from '@/bridge/types';
import { DEFAULT_CAPTION_STYLE, normalizeCaptionStyle, type CaptionStyle } from '@/editor/lib/captionStyle';
import type { CutRow } from './rows';

export interface ManualRow {
  id: number;
  startMs: number | null;
  endMs: number | null;
  contextTitle: string;
  burnSubtitles: boolean;
  cutEffectStart: string;
  cutEffectEnd: string;
  mergedLabel: boolean;
  removals: { startMs: number; endMs: number }[];
  focusKeyframes: { atMs: number; x: number; transition?: string }[];
  mirrorHorizontal: boolean;
}

let nextId = 1;

export function emptyManualRow(effects: { cutEffectStart: string; cutEffectEnd: string }): ManualRow {
  return {
    id: nextId++,
    startMs: null,
    endMs: null,
    contextTitle: '',
    burnSubtitles: true,
    cutEffectStart: effects.cutEffectStart,
    cutEffectEnd: effects.cutEffectEnd,
    mergedLabel: false,
    removals: [],
    focusKeyframes: [],
    mirrorHorizontal: false,
  };
}

export function duplicateManualRow(row: ManualRow): ManualRow {
  return { ...row, id: nextId++, removals: [...row.removals], focusKeyframes: [...row.focusKeyframes] };
}

export function isValidManualRow(row: Pick<ManualRow, 'startMs' | 'endMs'>): boolean {
  return row.startMs !== null && row.endMs !== null && Number.isFinite(row.startMs) && Number.isFinite(row.endMs) && row.endMs > row.startMs;
}

/** Adds one empty row (with the last row's effects) once the last row has become valid. */
export function withTrailingRow(rows: ManualRow[], wasValid: boolean): ManualRow[] {
  const last = rows[rows.length - 1];
  if (!last || wasValid || !isValidManualRow(last)) return rows;
  return [...rows, emptyManualRow(last)];
}

/**
 * Joins the checked rows (in list order) at the first one's place: smallest start to largest end
 * (rounded, not below 0), subtitles, effects and mirror of the last, marked merged.
 */
export function mergeManualRows(rows: ManualRow[], checked: ReadonlySet<number>): ManualRow[] {
  const picked = rows.filter((r) => checked.has(r.id));
  if (picked.length < 2) return rows;
  const starts = picked.map((r) => r.startMs).filter((v): v is number => v !== null);
  const ends = picked.map((r) => r.endMs).filter((v): v is number => v !== null);
  const last = picked[picked.length - 1];
  const merged: ManualRow = {
    ...last,
    id: nextId++,
    startMs: starts.length ? Math.max(0, Math.round(Math.min(...starts))) : null,
    endMs: ends.length ? Math.max(0, Math.round(Math.max(...ends))) : null,
    contextTitle: picked[0].contextTitle,
    mergedLabel: true,
    removals: [],
    focusKeyframes: [],
  };
  const out: ManualRow[] = [];
  let placed = false;
  for (const r of rows) {
    if (!checked.has(r.id)) out.push(r);
    else if (!placed) {
      out.push(merged);
      placed = true;
    }
  }
  return out;
}

/** The user's saved caption defaults ("subtitleFontSize" → fontSize, …) as a caption style. */
export function captionStyleFromSettings(settings: Record<string, unknown> | null | undefined): CaptionStyle {
  const fields: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(settings ?? {})) {
    if (!name.startsWith('subtitle') || name.length <= 'subtitle'.length) continue;
    const field = name.charAt(8).toLowerCase() + name.slice(9);
    fields[field] = value;
  }
  return normalizeCaptionStyle(fields);
}

export function manualSnapshot(
  rows: ManualRow[],
  historyId: string,
  platforms: string[],
  style: Record<string, unknown> = { ...DEFAULT_CAPTION_STYLE },
  now = new Date(),
): CutDraftPayload {
  return {
    schemaVersion: 1,
    updatedAt: now.toISOString(),
    historyRecordId: historyId,
    selectedPlatforms: platforms,
    cutRows: rows.map(
      (r): CutDraftRow => ({
        start: r.startMs === null ? '' : String(Math.round(r.startMs)),
        end: r.endMs === null ? '' : String(Math.round(r.endMs)),
        contextTitle: r.contextTitle.trim(),
        burnSubtitles: r.burnSubtitles,
        cutEffectStart: r.cutEffectStart,
        cutEffectEnd: r.cutEffectEnd,
        mergedLabel: r.mergedLabel,
        removals: r.removals,
        focusKeyframes: r.focusKeyframes,
        subtitleCues: [],
        subtitleStyle: { ...style },
        mirrorHorizontal: r.mirrorHorizontal,
        imageOverlays: [],
        videoOverlays: [],
      }),
    ),
    audioTracks: [],
    bgAudioPath: '',
    bgAudioVolume: 0.5,
    bgAudioOffsetMs: 0,
    subtitleStyle: { ...style },
  };
}

/** The snapshot's usable rows: finite times with end after start. */
export function snapshotRows(snapshot: CutDraftPayload): { row: CutRow; draft: CutDraftRow }[] {
  const out: { row: CutRow; draft: CutDraftRow }[] = [];
  for (const d of snapshot.cutRows ?? []) {
    if (d.start.trim() === '' || d.end.trim() === '') continue;
    const startMs = Number(d.start);
    const endMs = Number(d.end);
    if (!Number.isFinite(startMs) || !Number.isFinite(endMs) || endMs <= startMs) continue;
    const title = (d.contextTitle ?? '').trim();
    out.push({
      row: {
        contextTitle: title || undefined,
        startMs,
        endMs,
        burnSubtitles: d.burnSubtitles !== false,
        isFavorite: false,
        renderCount: 0,
        mirrorHorizontal: d.mirrorHorizontal === true,
      },
      draft: d,
    });
  }
  return out;
}

/**
 * Rows with the snapped bounds of the valid ones (snapped parallels the valid rows, in order).
 * Removals and focus keyframes are relative to the start, so they move with it; those that end up
 * outside the new range are dropped, and removals are clipped to it.
 */
export function withSnappedBounds(rows: ManualRow[], snapped: readonly { startMs: number; endMs: number; snapped: boolean }[]): ManualRow[] {
  let k = 0;
  return rows.map((r) => {
    if (!isValidManualRow(r)) return r;
    const s = snapped[k++];
    if (!s || !s.snapped || r.startMs === null) return r;
    const shift = r.startMs - s.startMs;
    const length = s.endMs - s.startMs;
    return {
      ...r,
      startMs: s.startMs,
      endMs: s.endMs,
      removals: r.removals
        .map((x) => ({ startMs: Math.max(0, x.startMs + shift), endMs: Math.min(length, x.endMs + shift) }))
        .filter((x) => x.endMs > x.startMs),
      focusKeyframes: r.focusKeyframes.map((f) => ({ ...f, atMs: f.atMs + shift })).filter((f) => f.atMs >= 0 && f.atMs <= length),
    };
  });
}
