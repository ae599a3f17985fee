import { useState } from 'react';
import { AlertTriangle, Check, Copy } from 'lucide-react';
import { describeError } from '@/lib/errors';
import { useT } from '@/stores/LocaleProvider';
import { copyText } from '@/lib/utils';
import { Button } from './ui/button';

export function ErrorPanel({ error, className }: { error: string; className?: string }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const info = describeError(error);
  return (
    <div className={'rounded-xl border border-destructive/30 bg-destructive/5 p-4 ' + (className ?? '')} role="alert" data-error-kind={info.kind}>
      <div className="flex gap-3">
        <AlertTriangle className="mt-0.5 h-5 w-5 shrink-0 text-destructive" />
        <div className="min-w-0 flex-1">
          <p className="font-semibold">{t(info.titleKey)}</p>
          <p className="text-sm text-muted-foreground">{t(info.hintKey)}</p>
          {info.detail && (
            <button className="mt-2 text-xs font-medium text-primary hover:underline" onClick={() => setOpen((v) => !v)}>
              {open ? t('error.hideDetails') : t('error.viewDetails')}
            </button>
          )}
          {open && (
            <div className="mt-2 flex items-start gap-2">
              <pre className="scrollbar-thin max-h-40 flex-1 overflow-auto whitespace-pre-wrap break-all rounded-md bg-muted p-2 font-mono text-xs">{info.detail}</pre>
              <Button
                size="icon"
                variant="ghost"
                aria-label={t('common.copyError')}
                onClick={async () => {
                  if (await copyText(info.detail)) {
                    setCopied(true);
                    setTimeout(() => setCopied(false), 2000);
                  }
                }}
              >
                {copied ? <Check className="text-success" /> : <Copy />}
              </Button>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
