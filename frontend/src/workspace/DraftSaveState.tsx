import { AlertTriangle, RotateCw } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';

interface Props {
  /** Why the last save failed; nothing is shown while it is ''. */
  error: string;
  onRetry: () => void;
}

/** Stays on screen while the cut drafts are not saved, so unsaved edits never look saved. */
export function DraftSaveState({ error, onRetry }: Props) {
  const t = useT();
  if (!error) return null;
  return (
    <div role="alert" data-testid="draft-not-saved" className="fixed left-1/2 top-3 z-toast flex max-w-lg -translate-x-1/2 items-center gap-3 rounded-lg border border-destructive/40 bg-popover px-4 py-2 text-sm shadow-xl">
      <AlertTriangle className="h-4 w-4 shrink-0 text-destructive" />
      <div className="min-w-0 flex-1">
        <p className="font-semibold text-destructive">{t('draft.notSaved')}</p>
        <p className="truncate text-xs text-muted-foreground" title={error}>
          {error}
        </p>
      </div>
      <button type="button" onClick={onRetry} className="inline-flex items-center gap-1 rounded-md border px-2 py-1 text-xs font-medium hover:bg-muted">
        <RotateCw className="h-3.5 w-3.5" />
        {t('draft.retrySave')}
      </button>
    </div>
  );
}
