import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { ArrowLeft, Ban, FolderOpen, ListVideo, RotateCcw, XCircle } from 'lucide-react';
import { PageLayout } from '@/components/layout/PageLayout';
import { LiveTranscript } from '@/components/LiveTranscript';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { NotFoundState } from '@/components/NotFoundState';
import { useImportVideo } from '@/components/useImportVideo';
import { useT } from '@/stores/LocaleProvider';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { baseName } from '@/lib/utils';
import { describeError, errorCause, errorText } from '@/lib/errors';

/** The latest frame, blurred and slightly enlarged, cross-fading when a new one arrives. */
function FrameBackdrop({ frame }: { frame: string }) {
  const [layers, setLayers] = useState<{ key: number; src: string }[]>([]);
  useEffect(() => {
    if (!frame) return;
    setLayers((prev) => [...prev.slice(-1), { key: Date.now(), src: frame }]);
  }, [frame]);
  return (
    <div className="absolute inset-0 overflow-hidden bg-neutral-950">
      {layers.map((l, i) => (
        <img
          key={l.key}
          src={`data:image/jpeg;base64,${l.src}`}
          alt=""
          className="absolute inset-0 h-full w-full scale-[1.08] object-cover blur-[20px] transition-opacity duration-1000 animate-in fade-in-0"
          style={{ opacity: i === layers.length - 1 ? 1 : 0, animationDuration: '1000ms' }}
        />
      ))}
      <div className="absolute inset-0 bg-[radial-gradient(ellipse_at_top,rgba(249,115,22,0.18),transparent_60%)]" />
      <div className="absolute inset-0 bg-gradient-to-b from-black/50 via-black/60 to-black/85" />
    </div>
  );
}

function Equaliser() {
  return (
    <div className="flex h-12 items-end gap-1.5" aria-hidden>
      {[0, 1, 2, 3, 4, 5, 6].map((i) => (
        <span key={i} className="h-full w-1.5 origin-bottom animate-eq rounded-full bg-primary" style={{ animationDelay: `${(i * 137) % 700}ms` }} />
      ))}
    </div>
  );
}

export function TranscriptionProgressScreen() {
  const t = useT();
  const navigate = useNavigate();
  const { id = '' } = useParams();
  const { running, finished, seeded, start, cancel, removeRunning, dismissFailed, consumeFinished } = useActiveTranscriptions();
  const { importVideo, busy: importing, error: importError } = useImportVideo();
  const [retryError, setRetryError] = useState('');
  const entry = running.find((r) => r.id === id);
  const isFinished = id in finished;

  useEffect(() => {
    if (!isFinished) return;
    const historyId = finished[id];
    consumeFinished(id);
    navigate(historyId ? '/history/' + historyId : '/history', { replace: true });
  }, [isFinished, finished, id, consumeFinished, navigate]);

  const header = (
    <Button variant="ghost" size="sm" onClick={() => navigate('/history')}>
      <ArrowLeft /> {t('nav.transcriptions')}
    </Button>
  );

  if (!entry) {
    return (
      <PageLayout active="transcriptions" header={header}>
        {!isFinished && !seeded && (
          <div className="flex h-full items-center justify-center" aria-busy>
            <Spinner className="h-6 w-6" />
          </div>
        )}
        {!isFinished && seeded && (
          <NotFoundState
            title={t('transcription.loading.notFound')}
            hint={t('transcription.loading.notFoundHint')}
            backLabel={t('nav.transcriptions')}
            backTo="/history"
          />
        )}
      </PageLayout>
    );
  }

  // The same file again, in a new job that replaces this screen.
  const retry = async () => {
    setRetryError('');
    try {
      const next = await start(entry.filePath);
      removeRunning(entry.id);
      dismissFailed(entry.id);
      navigate('/transcription/' + next, { replace: true });
    } catch (err) {
      setRetryError(errorText(err));
    }
  };
  const failure = describeError(entry.error);
  const cause = errorCause(entry.error);
  const actionError = retryError || importError;

  const progress = Math.round(entry.progress);
  const phrase = t(`transcription.loading.phrase${Math.min(3, Math.floor(entry.progress / 25))}`);

  return (
    <PageLayout active="transcriptions" header={header} bleed>
      <FrameBackdrop frame={entry.frameBase64} />
      <div className="relative flex h-full flex-col items-center justify-center gap-8 px-8 text-white" data-testid="transcription-progress" data-status={entry.status}>
        <p className="max-w-xl truncate font-mono text-xs uppercase tracking-[0.2em] text-white/60">{baseName(entry.filePath)}</p>
        {entry.status === 'transcribing' && (
          <>
            <Equaliser />
            <div className="w-full max-w-lg space-y-3">
              <div className="flex items-baseline justify-between">
                <span className="text-sm text-white/80">{phrase}</span>
                <span className="font-mono text-2xl font-semibold" data-testid="progress-value">
                  {progress}%
                </span>
              </div>
              <div className="h-2 overflow-hidden rounded-full bg-white/15">
                <div className="h-full rounded-full bg-gradient-to-r from-primary to-orange-300 transition-[width] duration-500" style={{ width: `${progress}%` }} />
              </div>
            </div>
            <LiveTranscript lines={entry.liveSegments} className="w-full max-w-2xl" />
            <Button variant="outline" className="border-white/25 bg-white/5 text-white hover:bg-white/15 hover:text-white" onClick={() => void cancel(entry.id)}>
              <Ban /> {t('transcription.loading.cancel')}
            </Button>
          </>
        )}
        {entry.status === 'cancelled' && (
          <div className="flex flex-col items-center gap-4">
            <Ban className="h-10 w-10 text-white/70" />
            <p className="text-2xl font-semibold">{t('transcription.loading.cancelled')}</p>
            <Button onClick={() => navigate('/history')}>
              <ListVideo /> {t('nav.transcriptions')}
            </Button>
          </div>
        )}
        {entry.status === 'error' && (
          <div className="flex w-full max-w-xl flex-col items-center gap-4 text-center" role="alert" data-error-kind={failure.kind}>
            <XCircle className="h-10 w-10 text-red-400" aria-hidden />
            <p className="text-sm uppercase tracking-[0.14em] text-white/60">{t('transcription.failed')}</p>
            <h2 className="text-2xl font-semibold">{t(failure.titleKey)}</h2>
            <p className="text-sm text-white/80">{t(failure.hintKey)}</p>
            {cause && (
              <div className="w-full rounded-lg border border-white/15 bg-black/40 p-3 text-left">
                <p className="mb-1 text-[11px] font-medium uppercase tracking-[0.12em] text-white/50">{t('transcription.failed.cause')}</p>
                <pre className="scrollbar-thin max-h-40 overflow-auto whitespace-pre-wrap break-words font-mono text-xs text-white/80">{cause}</pre>
              </div>
            )}
            {actionError && <p className="text-sm text-red-300">{t(describeError(actionError).titleKey)}: {errorCause(actionError)}</p>}
            <div className="flex flex-wrap justify-center gap-2">
              <Button onClick={() => void retry()}>
                <RotateCcw /> {t('transcription.failed.tryAgain')}
              </Button>
              <Button
                variant="outline"
                className="border-white/25 bg-white/5 text-white hover:bg-white/15 hover:text-white"
                disabled={importing}
                onClick={() => void importVideo()}
              >
                {importing ? <Spinner className="h-4 w-4" /> : <FolderOpen />} {t('transcription.failed.chooseAnother')}
              </Button>
              <Button variant="ghost" className="text-white/80 hover:bg-white/10 hover:text-white" onClick={() => navigate('/history')}>
                <ListVideo /> {t('nav.transcriptions')}
              </Button>
            </div>
          </div>
        )}
      </div>
    </PageLayout>
  );
}
