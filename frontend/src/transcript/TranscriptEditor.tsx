// The editable transcript of the workspace: the words, the find bar, save errors and the hint.
import { useState } from 'react';
import type { HistoryDetailView } from '@/bridge/types';
import { useT } from '@/stores/LocaleProvider';
import type { ShownTranscript } from '@/lib/transcript/shown';
import { EditableTranscript } from './EditableTranscript';
import { FindReplaceBar } from './FindReplaceBar';
import { useTranscriptSave } from './useTranscriptSave';

interface Props {
  shown: ShownTranscript;
  findOpen: boolean;
  onCloseFind(): void;
  onSaved(detail: HistoryDetailView): void;
}

export function TranscriptEditor({ shown, findOpen, onCloseFind, onSaved }: Props) {
  const t = useT();
  const { save, busy, error } = useTranscriptSave(shown.historyId, shown.revision, shown.words, onSaved);
  const [highlighted, setHighlighted] = useState<ReadonlySet<number>>(() => new Set());
  const edited = shown.words.filter((w) => w.edited).length;
  return (
    <>
      {findOpen && <FindReplaceBar words={shown.words} busy={busy} save={save} onHighlight={setHighlighted} onClose={onCloseFind} />}
      <EditableTranscript words={shown.words} highlighted={highlighted} busy={busy} save={save} />
      {error && (
        <p className="mt-2 break-words rounded-md border border-destructive/30 bg-destructive/5 px-3 py-2 text-xs text-destructive" role="alert" data-testid="transcript-edit-error">
          {t('transcriptEdit.saveFailed')} {error}
        </p>
      )}
      <p id="transcript-edit-hint" className="mt-2 flex flex-wrap justify-between gap-2 text-xs text-muted-foreground">
        <span>{t('transcriptEdit.hint')}</span>
        {edited > 0 && (
          <span data-testid="transcript-edited-count">
            <span className="underline decoration-primary decoration-dotted decoration-2 underline-offset-4">{t('transcriptEdit.editedWord')}</span>: {edited}
          </span>
        )}
      </p>
    </>
  );
}
