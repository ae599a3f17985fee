import { useState } from 'react';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from './ui/dialog';
import { Button } from './ui/button';
import { Spinner } from './ui/spinner';
import { errorText } from '@/lib/errors';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  description?: string;
  confirmLabel: string;
  cancelLabel: string;
  destructive?: boolean;
  /** Runs the action; a rejection shows its text in the dialog and keeps it open. */
  onConfirm: () => Promise<void>;
  /** Prefix shown before the failure text. */
  errorPrefix?: string;
  /** Where the focus goes once the dialog has closed (preventDefault to place it yourself). */
  onCloseAutoFocus?: (e: Event) => void;
}

export function ConfirmDialog({ open, onOpenChange, title, description, confirmLabel, cancelLabel, destructive, onConfirm, errorPrefix, onCloseAutoFocus }: Props) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const change = (next: boolean) => {
    if (busy) return;
    if (!next) setError('');
    onOpenChange(next);
  };

  const confirm = async () => {
    setBusy(true);
    setError('');
    try {
      await onConfirm();
      onOpenChange(false);
    } catch (err) {
      setError(errorPrefix ? `${errorPrefix} ${errorText(err)}` : errorText(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={change}>
      <DialogContent hideClose className="max-w-md" role="alertdialog" onCloseAutoFocus={onCloseAutoFocus}>
        <div className="space-y-2">
          <DialogTitle>{title}</DialogTitle>
          {description && <DialogDescription>{description}</DialogDescription>}
        </div>
        {error && (
          <p className="rounded-md border border-destructive/30 bg-destructive/10 px-3 py-2 text-sm text-destructive" role="alert">
            {error}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="outline" disabled={busy} onClick={() => change(false)}>
            {cancelLabel}
          </Button>
          <Button variant={destructive ? 'destructive' : 'default'} disabled={busy} onClick={confirm} data-testid="confirm-action">
            {busy && <Spinner />}
            {confirmLabel}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
