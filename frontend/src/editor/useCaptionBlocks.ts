// Fetches the caption blocks of the range from the stored word timings, again after every change
// of the removals, the range or the grouping settings; a late reply to an older request is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { GetSubtitleCues } from '@/bridge';
import { errorText } from '@/lib/errors';
import type { CaptionBlock, Removal } from '@/lib/cutEditorState';
import { mergeRemovals, sameRemovals } from './lib/removals';

export const NEEDS_RETRANSCRIBE = 'NEEDS_RETRANSCRIBE';

interface Inputs {
  enabled: boolean;
  historyId: string;
  sourceStartMs: number;
  sourceEndMs: number;
  removals: Removal[];
  /** Changes of the grouping settings; they take effect once the style has been saved. */
  groupingKey: string;
  styleSaved: number;
  initialBlocks: CaptionBlock[];
  initialRemovals: Removal[];
  /** The transcript's revision now, and the one the initial blocks were built from. */
  revision: string;
  initialRevision?: string;
  setBlocks(blocks: CaptionBlock[]): void;
}

interface Outputs {
  needsRetranscribe: boolean;
  loading: boolean;
  /** The kept blocks were built from an earlier transcript than the one stored now. */
  transcriptChanged: boolean;
  /** Revision of the transcript the current blocks come from. */
  blocksRevision: string;
  /** Builds the blocks from the stored transcript again (the kept ones are replaced). */
  rebuild(): void;
}

export function useCaptionBlocks(i: Inputs): Outputs {
  const [needsRetranscribe, setNeedsRetranscribe] = useState(false);
  const [blocksRevision, setBlocksRevision] = useState(i.initialRevision ?? i.revision);
  const [transcriptChanged, setTranscriptChanged] = useState(false);
  const revision = useRef(i.revision);
  revision.current = i.revision;
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);
  const setBlocks = useRef(i.setBlocks);
  setBlocks.current = i.setBlocks;
  const usedStored = useRef(false);
  const removalsKey = JSON.stringify(mergeRemovals(i.removals));

  const fetchBlocks = useCallback(async (historyId: string, startMs: number, endMs: number, removals: Removal[]) => {
    const mine = ++seq.current;
    const from = revision.current;
    setLoading(true);
    try {
      const cues = await GetSubtitleCues({
        historyId, startMs, endMs, styleJson: '', removals: mergeRemovals(removals), manualOffsetMs: 0,
      });
      if (mine !== seq.current) return;
      setNeedsRetranscribe(false);
      setTranscriptChanged(false);
      setBlocksRevision(from);
      setBlocks.current(cues.map((c) => ({ startMs: c.startMs, endMs: c.endMs, text: c.text })));
    } catch (err) {
      if (mine !== seq.current) return;
      setBlocks.current([]);
      setNeedsRetranscribe(errorText(err).includes(NEEDS_RETRANSCRIBE));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, []);

  const lastGrouping = useRef(i.groupingKey);

  // Removals or range changed (and on opening, unless the stored blocks still fit).
  useEffect(() => {
    if (!i.enabled || !i.historyId) return;
    if (!usedStored.current) {
      usedStored.current = true;
      if (i.initialBlocks.length > 0 && sameRemovals(i.removals, i.initialRemovals)) {
        // The cut's own blocks are kept even when the transcript was corrected since; a notice says so.
        setTranscriptChanged(i.initialRevision !== undefined && i.initialRevision !== i.revision);
        return;
      }
    }
    lastGrouping.current = i.groupingKey;
    void fetchBlocks(i.historyId, i.sourceStartMs, i.sourceEndMs, i.removals);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [i.enabled, i.historyId, i.sourceStartMs, i.sourceEndMs, removalsKey, fetchBlocks]);

  // Grouping settings changed: refetch once the new style is the saved default the back end reads.
  useEffect(() => {
    if (!i.enabled || !i.historyId || i.groupingKey === lastGrouping.current) return;
    lastGrouping.current = i.groupingKey;
    void fetchBlocks(i.historyId, i.sourceStartMs, i.sourceEndMs, i.removals);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [i.styleSaved]);

  const rebuild = () => void fetchBlocks(i.historyId, i.sourceStartMs, i.sourceEndMs, i.removals);
  return { needsRetranscribe, loading, transcriptChanged, blocksRevision, rebuild };
}
