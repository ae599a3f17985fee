// One folder listing of the in-page file browser at a time: a newer request wins over an older
// one still on its way.
import { useCallback, useRef, useState } from 'react';
import { ListFolder } from '@/bridge';
import type { BrowseKind, FolderListingView } from '@/bridge/types';
import { errorText } from '@/lib/errors';

export type ListAnswer = { ok: true; listing: FolderListingView } | { ok: false; error: string };

export function useFolderListing(kind: BrowseKind, showHidden: boolean) {
  const [listing, setListing] = useState<FolderListingView | null>(null);
  const [loading, setLoading] = useState(false);
  const latest = useRef(0);

  /** Asks for a path without showing it (a typed path is resolved before it is opened). */
  const ask = useCallback(
    async (path: string, hidden = showHidden): Promise<ListAnswer> => {
      try {
        const l = await ListFolder(path, kind, hidden);
        return { ok: true, listing: { ...l, entries: l.entries ?? [] } };
      } catch (err) {
        return { ok: false, error: errorText(err) };
      }
    },
    [kind, showHidden],
  );

  /** Shows the folder at path; resolves with the answer, or null when a newer request replaced it. */
  const open = useCallback(
    async (path: string, hidden = showHidden): Promise<ListAnswer | null> => {
      const id = ++latest.current;
      setLoading(true);
      const answer = await ask(path, hidden);
      if (id !== latest.current) return null;
      setLoading(false);
      if (answer.ok) setListing(answer.listing);
      return answer;
    },
    [ask, showHidden],
  );

  const reset = useCallback(() => {
    latest.current++;
    setListing(null);
    setLoading(false);
  }, []);

  return { listing, loading, ask, open, reset };
}
