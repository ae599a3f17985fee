// Saves transcript edits against the revision shown; the saved record replaces the shown one.
// When the record was saved since (another change of it), the edits are sent again against the
// new revision only if its words are still the ones shown; otherwise the newer transcript is
// shown and the refusal stays visible.
import { useCallback, useState } from 'react';
import { GetTranscriptionHistory, UpdateTranscriptWords } from '@/bridge';
import type { HistoryDetailView } from '@/bridge/types';
import { errorText } from '@/lib/errors';
import { sameWords, type TranscriptWord, type WordEdit } from '@/lib/transcript/transcriptEdit';

const STALE = 'the transcript changed since it was opened';

export function useTranscriptSave(historyId: string, revision: string, words: readonly TranscriptWord[], onSaved: (detail: HistoryDetailView) => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const save = useCallback(
    async (edits: WordEdit[]): Promise<boolean> => {
      if (edits.length === 0) return true;
      setBusy(true);
      setError('');
      try {
        try {
          onSaved(await UpdateTranscriptWords(historyId, revision, edits));
        } catch (err) {
          if (!errorText(err).includes(STALE)) throw err;
          const now = await GetTranscriptionHistory(historyId);
          if (!sameWords(now.transcription?.words ?? [], words)) {
            onSaved(now);
            throw err;
          }
          onSaved(await UpdateTranscriptWords(historyId, now.revision ?? '', edits));
        }
        return true;
      } catch (err) {
        setError(errorText(err));
        return false;
      } finally {
        setBusy(false);
      }
    },
    [historyId, revision, words, onSaved],
  );
  return { save, busy, error };
}
