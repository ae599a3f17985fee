// The draft payload the workspace saves, built from its rows against the previous draft.
import type { CutDraftPayload, CutDraftRow, CutOptionsView } from '@/bridge/types';
import { DEFAULT_CAPTION_STYLE } from '@/editor/lib/captionStyle';
import { rowKey, type CutRow } from './rows';

export const ALL_PLATFORMS = ['instagram', 'tiktok', 'youtube_shorts'] as const;

export interface DraftInputs {
  historyId: string;
  rows: CutRow[];
  opened: Iterable<string>;
  cutOptions: CutOptionsView | null;
  previous: CutDraftPayload | null;
  platforms: Iterable<string>;
  /** Output shapes; left out of the draft while only the vertical one is chosen. */
  formats?: readonly string[];
  now?: Date;
}

export const effectOrNone = (v: string | undefined | null) => (v ?? '').trim() || 'none';

function previousRowsByKey(previous: CutDraftPayload | null): Map<string, CutDraftRow> {
  const map = new Map<string, CutDraftRow>();
  for (const r of previous?.cutRows ?? []) {
    const key = rowKey({ startMs: Number(r.start), endMs: Number(r.end), contextTitle: r.contextTitle });
    if (!map.has(key)) map.set(key, r);
  }
  return map;
}

function draftRow(row: CutRow, prev: CutDraftRow | undefined, cutOptions: CutOptionsView | null): CutDraftRow {
  const base = {
    start: String(Math.round(row.startMs)),
    end: String(Math.round(row.endMs)),
    contextTitle: (row.contextTitle ?? '').trim(),
    burnSubtitles: row.burnSubtitles !== false,
    mirrorHorizontal: row.mirrorHorizontal,
    score: row.score,
    reason: row.reason,
  };
  if (prev) {
    return {
      ...base,
      cutEffectStart: prev.cutEffectStart,
      cutEffectEnd: prev.cutEffectEnd,
      mergedLabel: prev.mergedLabel,
      removals: prev.removals ?? [],
      focusKeyframes: prev.focusKeyframes ?? [],
      ...(prev.layouts?.length ? { layouts: prev.layouts } : {}),
      subtitleCues: prev.subtitleCues ?? [],
      subtitleStyle: prev.subtitleStyle,
      imageOverlays: prev.imageOverlays ?? undefined,
      videoOverlays: prev.videoOverlays ?? undefined,
      // A cleared description is '' on the row: it must not bring the old text back.
      description: row.description !== undefined ? row.description || undefined : prev.description,
      isFavorite: row.isFavorite ?? prev.isFavorite,
      renderCount: row.renderCount ?? prev.renderCount,
    };
  }
  return {
    ...base,
    cutEffectStart: effectOrNone(cutOptions?.cutEffectStart),
    cutEffectEnd: effectOrNone(cutOptions?.cutEffectEnd),
    removals: [],
    focusKeyframes: [],
    subtitleCues: [],
    description: row.description || undefined,
    isFavorite: row.isFavorite,
    renderCount: row.renderCount,
  };
}

export function buildDraftPayload({ historyId, rows, opened, cutOptions, previous, platforms, formats, now = new Date() }: DraftInputs): CutDraftPayload {
  const selected = [...platforms];
  const prevPlatforms = previous?.selectedPlatforms ?? [];
  const byKey = previousRowsByKey(previous);
  return {
    schemaVersion: 1,
    updatedAt: now.toISOString(),
    historyRecordId: historyId,
    selectedPlatforms: selected.length > 0 ? selected : prevPlatforms.length > 0 ? [...prevPlatforms] : [...ALL_PLATFORMS],
    openedDraftKeys: [...opened],
    cutRows: rows.map((r) => draftRow(r, byKey.get(rowKey(r)), cutOptions)),
    bgAudioPath: previous?.bgAudioPath,
    bgAudioVolume: previous?.bgAudioVolume,
    bgAudioOffsetMs: previous?.bgAudioOffsetMs,
    audioTracks: previous?.audioTracks,
    subtitleStyle: previous?.subtitleStyle ? { ...previous.subtitleStyle } : { ...DEFAULT_CAPTION_STYLE },
    ...(formats && !(formats.length === 1 && formats[0] === '9:16') ? { selectedFormats: [...formats] } : {}),
  };
}

/** Adds rows of a hand-over snapshot to the previous draft so their details survive the next save. */
export function withSnapshotRows(previous: CutDraftPayload | null, historyId: string, extra: CutDraftRow[]): CutDraftPayload {
  const base: CutDraftPayload = previous ?? {
    schemaVersion: 1,
    updatedAt: new Date().toISOString(),
    historyRecordId: historyId,
    selectedPlatforms: [],
    openedDraftKeys: [],
    cutRows: [],
    subtitleStyle: { ...DEFAULT_CAPTION_STYLE },
  };
  return { ...base, cutRows: [...(base.cutRows ?? []), ...extra] };
}
