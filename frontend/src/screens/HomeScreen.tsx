import { useEffect, useRef, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { ArrowRight, RotateCcw, Scissors, Sparkles, Upload, X } from 'lucide-react';
import { PageLayout } from '@/components/layout/PageLayout';
import { TranscriptionCard } from '@/components/TranscriptionCard';
import { DeleteAllTranscriptionsDialog } from '@/components/DeleteAllTranscriptionsDialog';
import { ErrorPanel } from '@/components/ErrorPanel';
import { useImportVideo } from '@/components/useImportVideo';
import { RenderedClipCard } from '@/components/RenderedClipCard';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { useT } from '@/stores/LocaleProvider';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { useCutJobs } from '@/stores/CutJobsProvider';
import { homeSuggestion } from '@/lib/home';
import { baseName, stripExtension } from '@/lib/utils';
import { ActiveWork } from './home/ActiveWork';
import { HomeStats } from './home/HomeStats';
import { Onboarding } from './home/Onboarding';
import { SuggestionBanner } from './home/SuggestionBanner';
import { useHomeData, type HomeData } from './home/useHomeData';

function Hero({ data, busy, onImport }: { data: HomeData; busy: boolean; onImport: () => void }) {
  const t = useT();
  const navigate = useNavigate();
  const latest = data.items[0];
  return (
    <section className="relative overflow-hidden rounded-2xl border bg-gradient-to-br from-primary/15 via-card to-card p-8 shadow-sm">
      <div className="absolute -right-20 -top-20 h-64 w-64 rounded-full bg-primary/20 blur-3xl" />
      <div className="absolute -bottom-24 right-40 h-48 w-48 rounded-full bg-accent-1/15 blur-3xl" />
      <div className="relative flex flex-wrap items-end justify-between gap-6">
        <div className="space-y-3">
          <span className="inline-flex items-center gap-1.5 rounded-full border border-primary/30 bg-primary/10 px-2.5 py-0.5 text-xs font-semibold text-primary">
            <Sparkles className="h-3 w-3" /> Brisklet
          </span>
          <h1 className="text-3xl font-bold tracking-tight">{t('home.hero.greeting')}</h1>
          <p className="text-muted-foreground">{t('home.hero.subtitle')}</p>
        </div>
        <div className="flex flex-wrap gap-2">
          {latest && data.draftRows !== null && data.draftRows > 0 && (
            <Button variant="outline" size="lg" onClick={() => navigate('/history/' + latest.id)}>
              <Scissors /> {t('home.hero.resume', { file: stripExtension(baseName(latest.sourceFilePath)) })}
            </Button>
          )}
          <Button size="lg" onClick={onImport} aria-disabled={busy} className="aria-disabled:opacity-50" data-testid="import-video">
            {busy ? <Spinner /> : <Upload />}
            {t('home.hero.import')}
          </Button>
        </div>
      </div>
    </section>
  );
}

function RecentTranscriptions({ data, onChanged, onDeleteAll }: { data: HomeData; onChanged: () => void; onDeleteAll: () => void }) {
  const t = useT();
  return (
    <section className="space-y-4">
      <div className="flex flex-wrap items-end justify-between gap-3">
        <div>
          <h2 className="text-lg font-semibold">{t('home.recentTranscriptions')}</h2>
          <p className="text-sm text-muted-foreground">{data.items.length === 1 ? t('home.recentSubtitleOne') : t('home.recentSubtitle', { count: data.items.length })}</p>
        </div>
        <div className="flex gap-2">
          <Button variant="ghost" size="sm" className="text-destructive hover:text-destructive" onClick={onDeleteAll}>
            {t('transcriptions.deleteAll')}
          </Button>
          <Button variant="outline" size="sm" asChild>
            <Link to="/history">
              {t('home.viewAll')} <ArrowRight />
            </Link>
          </Button>
        </div>
      </div>
      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-4">
        {data.items.map((item) => (
          <TranscriptionCard key={item.id} item={item} onDeleted={onChanged} />
        ))}
      </div>
    </section>
  );
}

function Loading() {
  return (
    <div className="space-y-6" data-testid="home-loading">
      <div className="h-44 animate-pulse rounded-2xl bg-muted" />
      <div className="grid grid-cols-3 gap-4">
        {[0, 1, 2].map((i) => (
          <div key={i} className="h-28 animate-pulse rounded-xl bg-muted" />
        ))}
      </div>
    </div>
  );
}

export function HomeScreen() {
  const t = useT();
  const { importVideo, busy, error, clearError, setupDialog } = useImportVideo();
  const { running } = useActiveTranscriptions();
  const { active } = useCutJobs();
  const { data, reload } = useHomeData();
  const [dismissed, setDismissed] = useState<string[]>([]);
  const [confirmAll, setConfirmAll] = useState(false);

  // A transcription or render job that ends changes the list and the statistics: read them again.
  const workCount = running.filter((r) => r.status === 'transcribing').length + Object.keys(active).length;
  const previousWork = useRef(workCount);
  useEffect(() => {
    if (workCount < previousWork.current) void reload();
    previousWork.current = workCount;
  }, [workCount, reload]);

  const suggestion = data ? homeSuggestion(data.items, data.draftRows, data.hasRendered, data.hasKey) : null;
  const suggestionKey = suggestion ? `${suggestion.kind}:${suggestion.historyId}` : '';

  return (
    <PageLayout active="home">
      <div className="mx-auto max-w-6xl space-y-8 px-8 py-8">
        {setupDialog}
        {error && (
          <div className="relative">
            <ErrorPanel error={error} />
            <button className="absolute right-3 top-3 text-muted-foreground hover:text-foreground" onClick={clearError} aria-label={t('common.dismissError')}>
              <X className="h-4 w-4" />
            </button>
          </div>
        )}
        {!data && <Loading />}
        {data?.loadError && (
          <div className="space-y-2" data-testid="home-load-error">
            <ErrorPanel error={data.loadError} />
            <Button variant="outline" size="sm" onClick={() => void reload()}>
              <RotateCcw /> {t('home.loadFailed.retry')}
            </Button>
          </div>
        )}
        {data && data.items.length > 0 && (
          <>
            <Hero data={data} busy={busy} onImport={importVideo} />
            <ActiveWork />
            <HomeStats stats={data.stats} />
            {suggestion && !dismissed.includes(suggestionKey) && <SuggestionBanner suggestion={suggestion} onDismiss={() => setDismissed((d) => [...d, suggestionKey])} />}
            {data.latestClips.length > 0 && (
              <section className="space-y-3" data-testid="latest-clips">
                <h2 className="text-lg font-semibold">{t('home.latestClips')}</h2>
                <div className="grid grid-cols-3 gap-3 sm:grid-cols-4 lg:grid-cols-6">
                  {data.latestClips.map((clip) => (
                    <RenderedClipCard key={clip} path={clip} />
                  ))}
                </div>
              </section>
            )}
            <RecentTranscriptions data={data} onChanged={() => void reload()} onDeleteAll={() => setConfirmAll(true)} />
          </>
        )}
        {data && data.items.length === 0 && !data.listFailed && <Onboarding hasKey={data.hasKey} busy={busy} onImport={importVideo} />}
      </div>
      <DeleteAllTranscriptionsDialog open={confirmAll} onOpenChange={setConfirmAll} onDeleted={reload} />
    </PageLayout>
  );
}
