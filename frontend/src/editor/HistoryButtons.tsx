// Undo and Redo in the editor's header; each tooltip names the step it would take.
import { Redo2, Undo2 } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Tooltip } from '@/components/ui/tooltip';
import { useT } from '@/stores/LocaleProvider';
import type { StepKind } from '@/lib/editorDocument';

export function HistoryButtons(props: { undoStep: StepKind | null; redoStep: StepKind | null; onUndo(): void; onRedo(): void }) {
  const t = useT();
  const step = (kind: StepKind) => t(`cut.history.step.${kind}`);
  const undoTip = props.undoStep ? t('cut.history.undoStep', { step: step(props.undoStep) }) : t('cut.history.nothingToUndo');
  const redoTip = props.redoStep ? t('cut.history.redoStep', { step: step(props.redoStep) }) : t('cut.history.nothingToRedo');
  return (
    <div className="flex items-center gap-1" data-testid="history-buttons">
      <Tooltip content={`${undoTip} (${t('cut.history.undoKeys')})`}>
        <span>
          <Button variant="ghost" size="icon" aria-label={t('cut.history.undo')} disabled={!props.undoStep} onClick={props.onUndo}>
            <Undo2 />
          </Button>
        </span>
      </Tooltip>
      <Tooltip content={`${redoTip} (${t('cut.history.redoKeys')})`}>
        <span>
          <Button variant="ghost" size="icon" aria-label={t('cut.history.redo')} disabled={!props.redoStep} onClick={props.onRedo}>
            <Redo2 />
          </Button>
        </span>
      </Tooltip>
    </div>
  );
}
