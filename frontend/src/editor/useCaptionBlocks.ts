// Fetches the caption blocks of the range from the stored word timings whenever the document's
// blocks were built for another range, other removals or another grouping. The back end groups by
// the saved default style, so a grouping change waits until that style is saved. A late reply to
// an older request is dropped here, and a reply for a key the document has left by the reducer.
import { useEffect, useRef, useState } from 'react';
import { GetSubtitleCues } from '@/bridge';
import { errorText } from '@/lib/errors';
import { captionGroupingKey, captionSourceKey, type EditorDocument, type EditorFact } from '@/lib/editorDocument';

export const NEEDS_RETRANSCRIBE = 'NEEDS_RETRANSCRIBE';

interface Inputs {
  enabled: boolean;
  historyId: string;
  /** The transcript revision the fetched blocks come from. */
  revision: string;
  doc: EditorDocument;
  /** Grouping key of the style last saved as the default (what the back end groups by). */
  savedGrouping: string;
  learn(f: EditorFact): void;
}

export function useCaptionBlocks({ enabled, historyId, revision, doc, savedGrouping, learn }: Inputs): { needsRetranscribe: boolean } {
  const [needsRetranscribe, setNeedsRetranscribe] = useState(false);
  const seq = useRef(0);
  const { startMs, endMs, removals } = doc;
  const key = captionSourceKey(doc);
  const stale = key !== doc.cuesFor;
  const grouped = captionGroupingKey(doc.subtitleStyle) === savedGrouping;

  useEffect(() => {
    if (!enabled || !historyId || !stale || !grouped) return;
    const mine = ++seq.current;
    GetSubtitleCues({ historyId, startMs, endMs, styleJson: '', removals, manualOffsetMs: 0 }).then(
      (cues) => {
        if (mine !== seq.current) return;
        setNeedsRetranscribe(false);
        learn({ type: 'cuesLoaded', forKey: key, revision, blocks: cues.map((c) => ({ startMs: c.startMs, endMs: c.endMs, text: c.text })) });
      },
      (err) => {
        if (mine !== seq.current) return;
        // No captions then; the banner says when a new transcription would bring them.
        setNeedsRetranscribe(errorText(err).includes(NEEDS_RETRANSCRIBE));
        learn({ type: 'cuesLoaded', forKey: key, revision, blocks: [] });
      },
    );
  }, [enabled, historyId, revision, stale, grouped, key, startMs, endMs, removals, learn]);

  return { needsRetranscribe };
}
