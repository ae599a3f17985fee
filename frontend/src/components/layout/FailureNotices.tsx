import { useEffect, useReducer } from 'react';
import { X, XCircle } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';
import { noticesReducer, onFailure } from '@/lib/failures';

const SHOWN_MS = 10_000;

/** The reported failures, bottom left: what could not be done and why; each closes itself. */
export function FailureNotices() {
  const t = useT();
  const [notices, dispatch] = useReducer(noticesReducer, []);

  useEffect(
    () =>
      onFailure((notice) => {
        dispatch({ type: 'add', notice });
        setTimeout(() => dispatch({ type: 'dismiss', id: notice.id }), SHOWN_MS);
      }),
    [],
  );

  if (notices.length === 0) return null;
  return (
    <div className="pointer-events-none fixed bottom-10 left-4 z-toast flex w-80 flex-col gap-2" aria-live="polite">
      {notices.map((n) => (
        <div key={n.id} role="alert" data-testid="failure-notice" className="pointer-events-auto flex gap-3 rounded-xl border bg-popover p-3.5 shadow-xl">
          <XCircle className="mt-0.5 h-4 w-4 shrink-0 text-destructive" />
          <div className="min-w-0 flex-1">
            <p className="text-sm font-semibold">{t(n.whatKey)}</p>
            {n.cause && <p className="whitespace-pre-line break-words text-xs text-muted-foreground">{n.cause}</p>}
          </div>
          <button type="button" aria-label={t('common.close')} onClick={() => dispatch({ type: 'dismiss', id: n.id })} className="text-muted-foreground hover:text-foreground">
            <X className="h-4 w-4" />
          </button>
        </div>
      ))}
    </div>
  );
}
