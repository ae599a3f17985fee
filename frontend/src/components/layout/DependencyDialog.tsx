import { useNavigate } from 'react-router';
import { CheckCircle2, XCircle } from 'lucide-react';
import { Dialog, DialogContent, DialogTitle } from '../ui/dialog';
import { Button } from '../ui/button';
import { useT } from '@/stores/LocaleProvider';
import { useSystemStatus } from '@/stores/SystemStatusProvider';
import { errorKindKey } from '@/lib/dependencies';

export function DependencyDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (v: boolean) => void }) {
  const t = useT();
  const navigate = useNavigate();
  const { status } = useSystemStatus();
  const deps = status.phase === 'checking' ? [] : [...status.dependencies, ...(status.speech ?? []), ...(status.window ?? [])];
  const rawMessage = status.phase === 'error' && deps.length === 0 ? status.message : '';
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-xl" aria-describedby={undefined} data-testid="dependency-dialog">
        <DialogTitle>{t('status.deps.modal.title')}</DialogTitle>
        <div className="scrollbar-thin max-h-[60vh] space-y-3 overflow-y-auto pr-1">
          {deps.length === 0 && <p className="text-sm text-muted-foreground">{rawMessage || t('status.deps.item.empty')}</p>}
          {deps.map((d) => {
            // The window's decoder is a plug-in, not a program on PATH: its own remedy text.
            const kindKey = d.name === 'gstreamer-libav' ? 'status.video.missingHelp' : errorKindKey(d.errorKind);
            return (
              <div key={d.name} className="rounded-lg border bg-card p-4" data-testid={`dep-${d.name}`} data-error-kind={d.errorKind ?? ''}>
                <div className="flex items-center justify-between gap-3">
                  <span className="font-mono text-sm font-semibold">{d.name}</span>
                  {d.ok ? (
                    <span className="inline-flex items-center gap-1 text-xs font-medium text-success">
                      <CheckCircle2 className="h-4 w-4" /> {t('status.deps.item.ok')}
                    </span>
                  ) : (
                    <span className="inline-flex items-center gap-1 text-xs font-medium text-destructive">
                      <XCircle className="h-4 w-4" /> {t('status.deps.item.failed')}
                    </span>
                  )}
                </div>
                {d.ok && d.version && <p className="mt-2 break-words font-mono text-xs text-muted-foreground">{d.version}</p>}
                {!d.ok && (
                  <div className="mt-2 space-y-1.5">
                    {kindKey && <p className="text-sm" data-testid="dep-kind-text">{t(kindKey)}</p>}
                    {d.error && <pre className="whitespace-pre-wrap break-all rounded-md bg-muted p-2 font-mono text-[11px] text-muted-foreground">{d.error}</pre>}
                  </div>
                )}
                <dl className="mt-3 grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-xs">
                  <dt className="text-muted-foreground">{t('status.deps.item.configuredPath')}</dt>
                  <dd className="break-all font-mono">{d.configuredPath || '—'}</dd>
                  <dt className="text-muted-foreground">{t('status.deps.item.resolvedPath')}</dt>
                  <dd className="break-all font-mono">{d.resolvedPath || '—'}</dd>
                </dl>
              </div>
            );
          })}
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            {t('status.deps.modal.close')}
          </Button>
          <Button
            onClick={() => {
              onOpenChange(false);
              navigate('/settings');
            }}
          >
            {t('status.deps.modal.openSettings')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
