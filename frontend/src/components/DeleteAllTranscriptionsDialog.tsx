import { DeleteAllTranscriptionHistory } from '@/bridge';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { useT } from '@/stores/LocaleProvider';

/** Asks before deleting every transcription; onDeleted runs after the deletion succeeded. */
export function DeleteAllTranscriptionsDialog({ open, onOpenChange, onDeleted }: { open: boolean; onOpenChange: (open: boolean) => void; onDeleted: () => Promise<void> | void }) {
  const t = useT();
  return (
    <ConfirmDialog
      open={open}
      onOpenChange={onOpenChange}
      title={t('transcriptions.deleteAllConfirmTitle')}
      description={t('transcriptions.deleteAllConfirmDescription')}
      confirmLabel={t('transcriptions.deleteAllConfirm')}
      cancelLabel={t('transcriptions.deleteAllCancel')}
      destructive
      errorPrefix={t('transcriptions.deleteError')}
      onConfirm={async () => {
        await DeleteAllTranscriptionHistory();
        await onDeleted();
      }}
    />
  );
}
