import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { ArrowLeft, Ban, ListVideo, XCircle } from 'lucide-react';
import { PageLayout } from '@/components/layout/PageLayout';
import { LiveTranscript } from '@/components/LiveTranscript';
import { Button } from '@/components/ui/button';
import { useT } from '@/stores/LocaleProvider';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { baseName } from '@/lib/utils';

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
  const { running, finished, cancel, consumeFinished } = useActiveTranscriptions();
  const entry = running.find((r) => r.id === id);
  const isFinished = id in finished;

  useEffect(() => {
    if (!isFinished) return;
    const historyId = finished[id];
    consumeFinished(id);
    navigate(historyId ? '/history/' + historyId : '/history', { replace: true });
  }, [isFinished, finished, id, consumeFinished, navigate]);

  const header = (
    <Button variant="ghost" size="sm" onClick={() => navigate('/history')} aria-label="Back to history">
      <ArrowLeft /> {t('nav.transcriptions')}
    </Button>
  );

  if (!entry) {
    return (
      <PageLayout active="transcriptions" header={header}>
        {!isFinished && (
          <div className="flex h-full flex-col items-center justify-center gap-4 p-10 text-center">
            <p className="text-lg font-semibold">{t('transcription.loading.notFound')}</p>
            <Button onClick={() => navigate('/history')}>
              <ListVideo /> {t('nav.transcriptions')}
            </Button>
          </div>
        )}
      </PageLayout>
    );
  }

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
          <div className="flex max-w-xl flex-col items-center gap-4 text-center">
            <XCircle className="h-10 w-10 text-red-400" />
            <p className="text-2xl font-semibold">{t('transcription.failed')}</p>
            <p className="line-clamp-3 font-mono text-xs text-white/60">{entry.error}</p>
            <Button onClick={() => navigate('/history')}>
              <ListVideo /> {t('nav.transcriptions')}
            </Button>
          </div>
        )}
      </div>
    </PageLayout>
  );
}
