import { useState } from 'react';
import { AlertTriangle, Check, Copy, X } from 'lucide-react';
import { describeError, type ErrorSource } from '@/lib/errors';
import { useT } from '@/stores/LocaleProvider';
import { copyText } from '@/lib/utils';
import { Button } from './ui/button';

interface Props {
  error: string;
  className?: string;
  /** What was being attempted, so that a connection failure names what could not be reached. */
  source?: ErrorSource;
  /** The address to name when the error text carries none. */
  address?: string;
  onDismiss?: () => void;
}

/** A failure as a person can act on it: a title, a hint, and the raw cause under "Details". */
export function ErrorPanel({ error, className, source, address, onDismiss }: Props) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const info = describeError(error, source, address);
  return (
    <div className={'rounded-xl border border-destructive/30 bg-destructive/5 p-4 ' + (className ?? '')} role="alert" data-error-kind={info.kind}>
      <div className="flex gap-3">
        <AlertTriangle className="mt-0.5 h-5 w-5 shrink-0 text-destructive" />
        <div className="min-w-0 flex-1">
          <p className="font-semibold">{t(info.titleKey, info.params)}</p>
          <p className="text-sm text-muted-foreground">{t(info.hintKey, info.params)}</p>
          {info.detail && (
            <button className="mt-2 text-xs font-medium text-primary hover:underline" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
              {t('error.details')}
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
        {onDismiss && (
          <button onClick={onDismiss} aria-label={t('common.close')} className="h-fit rounded p-1 hover:bg-accent">
            <X className="h-4 w-4" />
          </button>
        )}
      </div>
    </div>
  );
}
