// Saves transcript edits against the revision shown; the saved record replaces the shown one.
import { useCallback, useState } from 'react';
import { UpdateTranscriptWords } from '@/bridge';
import type { HistoryDetailView } from '@/bridge/types';
import { errorText } from '@/lib/errors';
import type { WordEdit } from '@/lib/transcript/transcriptEdit';

export function useTranscriptSave(historyId: string, revision: string, onSaved: (detail: HistoryDetailView) => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const save = useCallback(
    async (edits: WordEdit[]): Promise<boolean> => {
      if (edits.length === 0) return true;
      setBusy(true);
      setError('');
      try {
        onSaved(await UpdateTranscriptWords(historyId, revision, edits));
        return true;
      } catch (err) {
        setError(errorText(err));
        return false;
      } finally {
        setBusy(false);
      }
    },
    [historyId, revision, onSaved],
  );
  return { save, busy, error, clearError: () => setError('') };
}
