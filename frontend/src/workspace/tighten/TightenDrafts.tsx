// "Tighten all drafts" in the drafts header: the same choices as the editor, a summary of the run
// and an undo.
import { useState } from 'react';
import { Undo2, Wand2 } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { Spinner } from '@/components/ui/spinner';
import { TightenChoicesFields } from '@/editor/tighten/TightenChoicesFields';
import type { CutEditorState } from '@/lib/cutEditorState';
import { DEFAULT_TIGHTEN_CHOICES, savedSeconds, type TightenChoices } from '@/lib/tighten';
import type { EditorStates } from '@/lib/workspace/editorStates';
import type { CutRow } from '@/lib/workspace/rows';
import { useT } from '@/stores/LocaleProvider';
import { useTightenDrafts } from './useTightenDrafts';

export function TightenDrafts({
  historyId,
  rows,
  states,
  newState,
  disabled,
}: {
  historyId: string;
  rows: CutRow[];
  states: EditorStates<CutEditorState>;
  /** The state a row never opened starts from. */
  newState: (row: CutRow) => CutEditorState;
  disabled?: boolean;
}) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [choices, setChoices] = useState<TightenChoices>(DEFAULT_TIGHTEN_CHOICES);
  const { status, run, undo, reset } = useTightenDrafts(historyId, states, newState);
  const running = status.kind === 'running';

  const change = (next: boolean) => {
    if (running) return;
    if (next) reset();
    setOpen(next);
  };

  return (
    <>
      <Button size="sm" variant="outline" onClick={() => change(true)} disabled={disabled || rows.length === 0} data-testid="tighten-all">
        <Wand2 />
        {t('tighten.all.button')}
      </Button>
      <Dialog open={open} onOpenChange={change}>
        <DialogContent className="max-w-sm">
          <DialogTitle>{t('tighten.all.button')}</DialogTitle>
          <DialogDescription>{t('tighten.tooltip')}</DialogDescription>
          <TightenChoicesFields choices={choices} onChange={(patch) => setChoices((c) => ({ ...c, ...patch }))} disabled={running} />
          {status.kind === 'done' && (
            <div className="space-y-1 rounded-md border bg-muted/40 px-3 py-2 text-sm" role="status" data-testid="tighten-all-summary">
              <p className="font-medium">{t('tighten.all.done', { count: status.summary.tightened, seconds: savedSeconds(status.summary.savedMs) })}</p>
              {status.summary.failed > 0 && (
                <p className="break-words text-destructive">{t('tighten.all.failed', { count: status.summary.failed, error: status.summary.firstError })}</p>
              )}
              <p className="text-xs text-muted-foreground">{t('tighten.all.hint')}</p>
            </div>
          )}
          <div className="flex justify-end gap-2">
            {status.kind === 'done' && status.canUndo && (
              <Button variant="outline" onClick={undo} data-testid="tighten-all-undo">
                <Undo2 />
                {t('tighten.all.undo')}
              </Button>
            )}
            <Button onClick={() => void run(rows, choices)} disabled={running || rows.length === 0} data-testid="tighten-all-run">
              {running && <Spinner />}
              {running ? t('tighten.all.running') : t('tighten.all.run', { count: rows.length })}
            </Button>
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}
