import { useCallback, useEffect, useState } from 'react';
import { GetCutDraft, GetDashboardStats, GetSettings, ListCutsForHistory, ListRecentTranscriptions, type DashboardStatsView, type HistoryItemView } from '@/bridge';
import { errorText } from '@/lib/errors';
import { latestClipsOf } from '@/lib/home';

export interface HomeData {
  items: HistoryItemView[];
  stats: DashboardStatsView | null;
  hasKey: boolean;
  draftRows: number | null;
  hasRendered: boolean;
  /** Clips rendered from the most recent transcription, newest record first (at most 4). */
  latestClips: string[];
  /** The first of the list, statistics and settings reads that failed; empty when all were read. */
  loadError: string;
  /** The list itself could not be read: the page must not claim there is nothing yet. */
  listFailed: boolean;
}

/** Catches a read's failure as a value, so one failed read does not hide the others. */
async function settled<T>(p: Promise<T>): Promise<{ value: T | null; error: string }> {
  try {
    return { value: await p, error: '' };
  } catch (err) {
    return { value: null, error: errorText(err) };
  }
}

/** Everything the home screen shows, and a way to read it again. */
export function useHomeData(): { data: HomeData | null; reload: () => Promise<void> } {
  const [data, setData] = useState<HomeData | null>(null);

  const reload = useCallback(async () => {
    const minimum = new Promise((r) => setTimeout(r, 180));
    const [items, stats, settings] = await Promise.all([settled(ListRecentTranscriptions(8)), settled(GetDashboardStats()), settled(GetSettings())]);
    const list = items.value ?? [];
    let draftRows: number | null = null;
    let hasRendered = false;
    let latestClips: string[] = [];
    if (list[0]) {
      // The suggestion and the latest clips are extras: without them the page is still whole.
      const [draft, cuts] = await Promise.all([GetCutDraft(list[0].id).catch(() => null), ListCutsForHistory(list[0].id).catch(() => [])]);
      draftRows = draft?.cutRows ? draft.cutRows.length : null;
      hasRendered = cuts.some((c) => c.success && (c.files?.length ?? 0) > 0);
      latestClips = latestClipsOf(cuts);
    }
    await minimum;
    setData({
      items: list,
      stats: stats.value,
      hasKey: settings.value?.hasOpenAIAPIKey === true,
      draftRows,
      hasRendered,
      latestClips,
      loadError: items.error || stats.error || settings.error,
      listFailed: items.error !== '',
    });
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  return { data, reload };
}
