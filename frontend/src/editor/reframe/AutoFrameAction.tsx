// "Auto-frame" in the Timeline panel: proposes focus keyframes that follow the speaker, asking
// before it replaces keyframes already placed; shows progress and lets the user stop it.
import { ScanFace, X } from 'lucide-react';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { Button } from '@/components/ui/button';
import { Progress } from '@/components/ui/progress';
import { Spinner } from '@/components/ui/spinner';
import type { FocusKeyframe } from '@/lib/cutEditorState';
import { useT } from '@/stores/LocaleProvider';
import { useAutoFrame, type AutoFrameTarget } from './useAutoFrame';

export function AutoFrameAction(props: {
  target: AutoFrameTarget;
  keyframes: readonly FocusKeyframe[];
  onKeyframesChange(next: FocusKeyframe[]): void;
}) {
  const t = useT();
  const { state, request, confirm, cancel, dismiss } = useAutoFrame(props.target, props.keyframes.length, props.onKeyframesChange);
  const running = state.status === 'running';
  return (
    <div className="mb-2 space-y-2" data-testid="auto-frame">
      <div className="flex items-center gap-2">
        <Button size="sm" variant="secondary" className="h-7 flex-1" onClick={request} disabled={running} title={t('reframe.tooltip')}>
          {running ? <Spinner /> : <ScanFace />}
          {t('reframe.action')}
        </Button>
        {running && (
          <Button size="sm" variant="ghost" className="h-7 px-2" onClick={cancel} aria-label={t('reframe.cancel')}>
            <X />
            {t('reframe.cancel')}
          </Button>
        )}
      </div>
      {running && (
        <div className="space-y-1" role="status">
          <Progress value={state.progress} />
          <p className="text-[11px] text-muted-foreground">{t('reframe.progress', { percent: state.progress })}</p>
        </div>
      )}
      {state.status === 'done' && (
        <p className="text-[11px] text-muted-foreground" role="status" data-testid="auto-frame-result">
          {state.faces > 0 ? t('reframe.done', { count: state.keyframes, faces: state.faces }) : t('reframe.noFaces')}
        </p>
      )}
      {state.status === 'error' && (
        <p className="break-words text-[11px] text-destructive" role="alert">
          {t('reframe.error')}: {state.error}
        </p>
      )}
      <ConfirmDialog
        open={state.status === 'confirming'}
        onOpenChange={(open) => !open && state.status === 'confirming' && dismiss()}
        title={t('reframe.confirm.title')}
        description={t('reframe.confirm.description', { count: props.keyframes.length })}
        confirmLabel={t('reframe.confirm.confirm')}
        cancelLabel={t('reframe.confirm.cancel')}
        onConfirm={async () => confirm()}
      />
    </div>
  );
}
