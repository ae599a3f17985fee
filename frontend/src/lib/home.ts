import type { HistoryCutView, HistoryItemView } from '@/bridge/types';
import { baseName, stripExtension } from './utils';

export type HomeSuggestion =
  | { kind: 'resume-draft'; historyId: string; fileName: string; count: number }
  | { kind: 'try-ai'; historyId: string; fileName: string };

/** What the home screen proposes for the most recent transcription, if anything. */
export function homeSuggestion(
  items: HistoryItemView[],
  latestDraftRows: number | null,
  latestHasRenderedFiles: boolean,
  hasApiKey: boolean,
): HomeSuggestion | null {
  const latest = items[0];
  if (!latest) return null;
  const fileName = stripExtension(baseName(latest.sourceFilePath));
  if (latestDraftRows !== null && latestDraftRows > 0) return { kind: 'resume-draft', historyId: latest.id, fileName, count: latestDraftRows };
  if (hasApiKey && !latestHasRenderedFiles) return { kind: 'try-ai', historyId: latest.id, fileName };
  return null;
}

/** Items whose source path and excerpt, joined by a space, contain the trimmed query. */
export function filterHistory(items: HistoryItemView[], query: string): HistoryItemView[] {
  const q = query.trim().toLowerCase();
  if (!q) return items;
  return items.filter((i) => `${i.sourceFilePath} ${i.preview}`.toLowerCase().includes(q));
}

/** The files of the successful renders, newest render first, at most `limit`. */
export function latestClipsOf(cuts: HistoryCutView[], limit = 4): string[] {
  return [...cuts]
    .filter((c) => c.success)
    .sort((a, b) => (b.createdAt ?? '').localeCompare(a.createdAt ?? ''))
    .flatMap((c) => c.files ?? [])
    .slice(0, limit);
}
