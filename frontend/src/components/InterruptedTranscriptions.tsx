import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { Play, RotateCcw, Trash2 } from 'lucide-react';
import { DiscardInterruptedTranscription, ListInterruptedTranscriptions, type InterruptedTranscriptionView } from '@/bridge';
import { Button } from '@/components/ui/button';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { useT } from '@/stores/LocaleProvider';
import { errorText } from '@/lib/errors';
import { baseName } from '@/lib/utils';

/**
 * Transcriptions that stopped part-way (the program was closed or killed, or the user cancelled):
 * "Resume" transcribes the file again, which starts at its first unfinished part.
 */
export function InterruptedTranscriptions() {
  const t = useT();
  const navigate = useNavigate();
  const { start, running } = useActiveTranscriptions();
  const [items, setItems] = useState<InterruptedTranscriptionView[]>([]);
  const [error, setError] = useState('');
  const runningCount = running.length;

  const load = useCallback(async () => {
    try {
      setItems(await ListInterruptedTranscriptions());
    } catch (err) {
      setError(errorText(err));
    }
  }, []);

  // Reloaded when a transcription starts or ends here: a cancel may leave one to resume.
  useEffect(() => {
    void load();
  }, [load, runningCount]);

  const resume = async (path: string) => {
    setError('');
    try {
      const id = await start(path);
      navigate('/transcription/' + id);
    } catch (err) {
      setError(errorText(err));
    }
  };
  const discard = async (path: string) => {
    setError('');
    try {
      await DiscardInterruptedTranscription(path);
    } catch (err) {
      setError(errorText(err));
    }
    await load();
  };

  if (items.length === 0 && !error) return null;
  return (
    <section className="space-y-2" data-testid="interrupted-transcriptions">
      <h2 className="flex items-center gap-2 text-sm font-semibold">
        <RotateCcw className="h-4 w-4 text-primary" />
        {t('transcriptions.interrupted.title')}
      </h2>
      {error && <p className="text-sm text-destructive">{error}</p>}
      <ul className="divide-y rounded-lg border bg-card">
        {items.map((item) => (
          <li key={item.sourceFilePath} className="flex items-center gap-3 px-4 py-2 text-sm" data-testid="interrupted-row">
            <span className="flex-1 truncate" title={item.sourceFilePath}>
              {baseName(item.sourceFilePath)}
            </span>
            <span className="text-xs text-muted-foreground">
              {t('transcriptions.interrupted.progress', { done: item.windowsDone, count: item.windowCount })}
            </span>
            <Button size="sm" onClick={() => void resume(item.sourceFilePath)} data-testid="interrupted-resume">
              <Play />
              {t('transcriptions.interrupted.resume')}
            </Button>
            <Button
              size="sm"
              variant="ghost"
              onClick={() => void discard(item.sourceFilePath)}
              aria-label={t('transcriptions.interrupted.discardLabel', { file: baseName(item.sourceFilePath) })}
              title={t('transcriptions.interrupted.discard')}
            >
              <Trash2 />
            </Button>
          </li>
        ))}
      </ul>
    </section>
  );
}
