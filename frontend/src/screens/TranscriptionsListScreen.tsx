import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { FolderOpen, Loader2, Search, Upload, X } from 'lucide-react';
import { ListTranscriptionHistory, type HistoryItemView } from '@/bridge';
import { PageLayout } from '@/components/layout/PageLayout';
import { TranscriptionCard } from '@/components/TranscriptionCard';
import { DeleteAllTranscriptionsDialog } from '@/components/DeleteAllTranscriptionsDialog';
import { ErrorPanel } from '@/components/ErrorPanel';
import { useImportVideo } from '@/components/useImportVideo';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { Spinner } from '@/components/ui/spinner';
import { useT } from '@/stores/LocaleProvider';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { filterHistory } from '@/lib/home';
import { errorText } from '@/lib/errors';
import { baseName } from '@/lib/utils';

export function TranscriptionsListScreen() {
  const t = useT();
  const navigate = useNavigate();
  const { importVideo, busy, error: importError, clearError, setupDialog } = useImportVideo();
  const { running, removeRunning } = useActiveTranscriptions();
  const [items, setItems] = useState<HistoryItemView[] | null>(null);
  const [loadError, setLoadError] = useState('');
  const [query, setQuery] = useState('');
  const [confirmAll, setConfirmAll] = useState(false);

  const load = useCallback(async () => {
    setLoadError('');
    try {
      setItems(await ListTranscriptionHistory());
    } catch (err) {
      setLoadError(errorText(err));
      setItems([]);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const shown = items ? filterHistory(items, query) : [];
  const inFlight = running.filter((r) => r.status === 'transcribing');
  const cancelled = running.filter((r) => r.status === 'cancelled');

  const bottomBar = (
    <div className="shrink-0 border-t bg-card/60 backdrop-blur">
      {(inFlight.length > 0 || cancelled.length > 0) && (
        <div className="divide-y border-b">
          {inFlight.map((r) => (
            <button key={r.id} onClick={() => navigate('/transcription/' + r.id)} className="relative flex w-full items-center gap-3 px-6 py-2 text-left text-sm hover:bg-accent" data-testid="running-row">
              <Loader2 className="h-4 w-4 animate-spin text-primary" />
              <span className="flex-1 truncate">{baseName(r.filePath)}</span>
              <span className="font-mono text-xs text-primary">{Math.round(r.progress)}%</span>
              <span className="absolute bottom-0 left-0 h-0.5 bg-primary transition-[width]" style={{ width: `${r.progress}%` }} />
            </button>
          ))}
          {cancelled.map((r) => (
            <div key={r.id} className="flex items-center gap-3 px-6 py-2 text-sm text-muted-foreground">
              <X className="h-4 w-4" />
              <span className="flex-1 truncate">{baseName(r.filePath)}</span>
              <span className="text-xs">{t('transcriptions.cancelled')}</span>
              <button onClick={() => removeRunning(r.id)} aria-label={t('common.close')} className="rounded p-0.5 hover:text-foreground">
                <X className="h-4 w-4" />
              </button>
            </div>
          ))}
        </div>
      )}
      <div className="flex items-center gap-4 px-6 py-3">
        <span className="flex h-9 w-9 items-center justify-center rounded-lg bg-primary/10 text-primary">
          <FolderOpen className="h-4 w-4" />
        </span>
        <span className="flex-1 text-sm font-medium">{t('transcriptions.uploadBar.title')}</span>
        <Button onClick={importVideo} aria-disabled={busy} className="aria-disabled:opacity-50" data-testid="select-file">
          {busy ? <Spinner /> : <Upload />}
          {busy ? t('transcriptions.uploadBar.preparing') : t('transcriptions.uploadBar.button')}
        </Button>
      </div>
    </div>
  );

  return (
    <PageLayout
      active="transcriptions"
      bottomBar={bottomBar}
      header={
        <>
          <h1 className="text-base font-semibold">{t('transcriptions.title')}</h1>
          <div className="relative ml-auto w-full max-w-sm">
            <Search className="absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
            <Input value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t('transcriptions.searchPlaceholder')} className="pl-9" data-testid="history-search" />
          </div>
          {items && items.length > 0 && (
            <Button variant="ghost" size="sm" className="text-destructive hover:text-destructive" onClick={() => setConfirmAll(true)}>
              {t('transcriptions.deleteAll')}
            </Button>
          )}
        </>
      }
    >
      <div className="mx-auto max-w-6xl space-y-4 px-8 py-6">
        {setupDialog}
        {importError && (
          <div className="relative">
            <ErrorPanel error={importError} />
            <button className="absolute right-3 top-3 text-muted-foreground hover:text-foreground" onClick={clearError} aria-label={t('common.dismissError')}>
              <X className="h-4 w-4" />
            </button>
          </div>
        )}
        {items === null && (
          <div className="flex justify-center py-20">
            <Spinner className="h-6 w-6 text-primary" />
          </div>
        )}
        {loadError && <ErrorPanel error={loadError} />}
        {items && !loadError && items.length === 0 && (
          <div className="flex flex-col items-center gap-2 py-24 text-center" data-testid="history-empty">
            <span className="mb-2 flex h-14 w-14 items-center justify-center rounded-2xl bg-muted text-muted-foreground">
              <FolderOpen className="h-6 w-6" />
            </span>
            <p className="font-semibold">{t('transcriptions.empty')}</p>
            <p className="text-sm text-muted-foreground">{t('transcriptions.emptyHint')}</p>
          </div>
        )}
        {items && items.length > 0 && shown.length === 0 && <p className="py-16 text-center text-sm text-muted-foreground">{t('transcriptions.searchEmpty')}</p>}
        {shown.length > 0 && (
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4">
            {shown.map((item) => (
              <TranscriptionCard key={item.id} item={item} onDeleted={() => setItems((prev) => (prev ?? []).filter((i) => i.id !== item.id))} />
            ))}
          </div>
        )}
      </div>
      <DeleteAllTranscriptionsDialog open={confirmAll} onOpenChange={setConfirmAll} onDeleted={load} />
    </PageLayout>
  );
}
