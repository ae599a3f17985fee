import { useCallback, useEffect, useRef, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { ArrowRight, Clock, Cpu, FileVideo, KeyRound, Loader2, Plus, Scissors, Sparkles, Upload, Wand2, X, type LucideIcon } from 'lucide-react';
import { DeleteAllTranscriptionHistory, GetCutDraft, GetDashboardStats, GetSettings, ListCutsForHistory, ListRecentTranscriptions, type DashboardStatsView, type HistoryItemView } from '@/bridge';
import { PageLayout } from '@/components/layout/PageLayout';
import { TranscriptionCard } from '@/components/TranscriptionCard';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { ErrorPanel } from '@/components/ErrorPanel';
import { useImportVideo } from '@/components/useImportVideo';
import { RenderedClipCard } from '@/components/RenderedClipCard';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { Tooltip } from '@/components/ui/tooltip';
import { useLocale } from '@/stores/LocaleProvider';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { useCutJobs } from '@/stores/CutJobsProvider';
import { useSystemStatus } from '@/stores/SystemStatusProvider';
import { formatNumber, formatTimeSaved } from '@/lib/format';
import { homeSuggestion, type HomeSuggestion } from '@/lib/home';
import { jobStep, platformLabel } from '@/lib/cutJobs';
import { baseName, cn, stripExtension } from '@/lib/utils';

interface HomeData {
  items: HistoryItemView[];
  stats: DashboardStatsView | null;
  hasKey: boolean;
  draftRows: number | null;
  hasRendered: boolean;
  /** Clips rendered from the most recent transcription, newest record first (at most 4). */
  latestClips: string[];
}

function StatCard({ icon: Icon, label, hint, value, unit, accent }: { icon: LucideIcon; label: string; hint: string; value: string; unit?: string; accent: string }) {
  return (
    <Tooltip content={hint}>
      <div className="relative overflow-hidden rounded-xl border bg-card p-5 shadow-sm" data-testid="stat-card">
        <div className={cn('absolute -right-6 -top-6 h-24 w-24 rounded-full opacity-15 blur-2xl', accent)} />
        <div className="flex items-center gap-2 text-xs font-medium uppercase tracking-wide text-muted-foreground">
          <Icon className="h-4 w-4" />
          {label}
        </div>
        <p className="mt-3 flex items-baseline gap-1.5">
          <span className="font-mono text-3xl font-semibold tracking-tight">{value}</span>
          {unit && <span className="text-sm text-muted-foreground">{unit}</span>}
        </p>
      </div>
    </Tooltip>
  );
}

export function HomeScreen() {
  const { t, locale } = useLocale();
  const navigate = useNavigate();
  const { importVideo, busy, error, clearError, setupDialog } = useImportVideo();
  const { running } = useActiveTranscriptions();
  const { active } = useCutJobs();
  const { status } = useSystemStatus();
  const [data, setData] = useState<HomeData | null>(null);
  const [dismissed, setDismissed] = useState<string[]>([]);
  const [confirmAll, setConfirmAll] = useState(false);

  const load = useCallback(async () => {
    const minimum = new Promise((r) => setTimeout(r, 180));
    const [items, stats, settings] = await Promise.all([
      ListRecentTranscriptions(8).catch(() => [] as HistoryItemView[]),
      GetDashboardStats().catch(() => null),
      GetSettings().catch(() => null),
    ]);
    let draftRows: number | null = null;
    let hasRendered = false;
    let latestClips: string[] = [];
    if (items[0]) {
      const [draft, cuts] = await Promise.all([GetCutDraft(items[0].id).catch(() => null), ListCutsForHistory(items[0].id).catch(() => [])]);
      draftRows = draft?.cutRows ? draft.cutRows.length : null;
      hasRendered = cuts.some((c) => c.success && (c.files?.length ?? 0) > 0);
      latestClips = [...cuts]
        .filter((c) => c.success)
        .sort((a, b) => (b.createdAt ?? '').localeCompare(a.createdAt ?? ''))
        .flatMap((c) => c.files ?? [])
        .slice(0, 4);
    }
    await minimum;
    setData({ items, stats, hasKey: settings?.hasOpenAIAPIKey === true, draftRows, hasRendered, latestClips });
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  // A transcription or render job that ends changes the list and the statistics: read them again.
  const workCount = running.filter((r) => r.status === 'transcribing').length + Object.keys(active).length;
  const previousWork = useRef(workCount);
  useEffect(() => {
    if (workCount < previousWork.current) void load();
    previousWork.current = workCount;
  }, [workCount, load]);

  const suggestion: HomeSuggestion | null = data ? homeSuggestion(data.items, data.draftRows, data.hasRendered, data.hasKey) : null;
  const suggestionKey = suggestion ? `${suggestion.kind}:${suggestion.historyId}` : '';
  const showSuggestion = suggestion && !dismissed.includes(suggestionKey);
  const activeJobs = Object.values(active);
  const transcribing = running.filter((r) => r.status === 'transcribing');
  const latest = data?.items[0];
  const latestName = latest ? stripExtension(baseName(latest.sourceFilePath)) : '';

  const timeSaved = data?.stats ? formatTimeSaved(data.stats.estimatedMsSaved, locale) : null;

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

        {!data && (
          <div className="space-y-6" data-testid="home-loading">
            <div className="h-44 animate-pulse rounded-2xl bg-muted" />
            <div className="grid grid-cols-3 gap-4">
              {[0, 1, 2].map((i) => (
                <div key={i} className="h-28 animate-pulse rounded-xl bg-muted" />
              ))}
            </div>
          </div>
        )}

        {data && data.items.length > 0 && (
          <>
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
                      <Scissors /> {t('home.hero.resume', { file: latestName })}
                    </Button>
                  )}
                  <Button size="lg" onClick={importVideo} aria-disabled={busy} className="aria-disabled:opacity-50" data-testid="import-video">
                    {busy ? <Spinner /> : <Upload />}
                    {t('home.hero.import')}
                  </Button>
                </div>
              </div>
            </section>

            {(transcribing.length > 0 || activeJobs.length > 0) && (
              <section className="space-y-3">
                <h2 className="text-sm font-semibold uppercase tracking-wide text-muted-foreground">{t('home.active.title')}</h2>
                <div className="flex flex-wrap gap-2">
                  {transcribing.map((r) => (
                    <Link key={r.id} to={'/transcription/' + r.id} className="inline-flex items-center gap-2 rounded-full border bg-card px-3 py-1.5 text-sm shadow-sm hover:border-primary/50">
                      <Loader2 className="h-3.5 w-3.5 animate-spin text-primary" />
                      {t('home.active.transcribing', { file: baseName(r.filePath) })}
                      <span className="font-mono text-xs text-primary">{Math.round(r.progress)}%</span>
                    </Link>
                  ))}
                  {activeJobs.map((j) => (
                    <button
                      key={j.jobId}
                      onClick={() => j.historyRecordId && navigate('/history/' + j.historyRecordId)}
                      className="inline-flex items-center gap-2 rounded-full border bg-card px-3 py-1.5 text-sm shadow-sm hover:border-primary/50"
                    >
                      <Scissors className="h-3.5 w-3.5 text-primary" />
                      {t('home.active.cutting', { platform: platformLabel(j.platform) })}
                      <span className="font-mono text-xs text-primary">{jobStep(j).percent}%</span>
                    </button>
                  ))}
                </div>
              </section>
            )}

            <section className="grid grid-cols-1 gap-4 md:grid-cols-3">
              <StatCard
                icon={FileVideo}
                label={t('home.stats.transcriptions')}
                hint={t('home.stats.transcriptionsHint')}
                value={data.stats ? formatNumber(locale, data.stats.transcriptionCount) : '—'}
                accent="bg-accent-2"
              />
              <StatCard
                icon={Scissors}
                label={t('home.stats.cuts')}
                hint={t('home.stats.cutsHint')}
                value={data.stats ? formatNumber(locale, data.stats.deliveredCutCount) : '—'}
                unit={data.stats ? t('home.stats.files', { count: formatNumber(locale, data.stats.deliveredFileCount ?? data.stats.deliveredCutCount) }) : undefined}
                accent="bg-accent-3"
              />
              <StatCard
                icon={Clock}
                label={t('home.stats.timeSaved')}
                hint={t('home.stats.timeSavedHint')}
                value={timeSaved ? timeSaved.value : '—'}
                unit={timeSaved ? t(timeSaved.unit === 'hours' ? 'home.stats.hours' : 'home.stats.minutes') : undefined}
                accent="bg-primary"
              />
            </section>

            {showSuggestion && suggestion && (
              <section className="flex items-center gap-4 rounded-xl border border-primary/30 bg-primary/5 p-5" data-testid="home-suggestion">
                <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-primary/15 text-primary">
                  {suggestion.kind === 'resume-draft' ? <Scissors className="h-5 w-5" /> : <Wand2 className="h-5 w-5" />}
                </span>
                <div className="min-w-0 flex-1">
                  <p className="font-semibold">{t(suggestion.kind === 'resume-draft' ? 'home.suggestion.resumeDraft.title' : 'home.suggestion.tryAi.title')}</p>
                  <p className="truncate text-sm text-muted-foreground">
                    {suggestion.kind === 'resume-draft'
                      ? t('home.suggestion.resumeDraft.body', { count: suggestion.count, file: suggestion.fileName })
                      : t('home.suggestion.tryAi.body', { file: suggestion.fileName })}
                  </p>
                </div>
                <Button
                  onClick={() => navigate('/history/' + suggestion.historyId, { state: suggestion.kind === 'try-ai' ? { suggestOnArrival: true } : undefined })}
                >
                  {t(suggestion.kind === 'resume-draft' ? 'home.suggestion.resumeDraft.cta' : 'home.suggestion.tryAi.cta')}
                  <ArrowRight />
                </Button>
                <Button variant="ghost" size="sm" onClick={() => setDismissed((d) => [...d, suggestionKey])}>
                  {t('home.suggestion.dismiss')}
                </Button>
              </section>
            )}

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

            <section className="space-y-4">
              <div className="flex flex-wrap items-end justify-between gap-3">
                <div>
                  <h2 className="text-lg font-semibold">{t('home.recentTranscriptions')}</h2>
                  <p className="text-sm text-muted-foreground">{data.items.length === 1 ? t('home.recentSubtitleOne') : t('home.recentSubtitle', { count: data.items.length })}</p>
                </div>
                <div className="flex gap-2">
                  <Button variant="ghost" size="sm" className="text-destructive hover:text-destructive" onClick={() => setConfirmAll(true)}>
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
                  <TranscriptionCard key={item.id} item={item} onDeleted={() => void load()} />
                ))}
              </div>
            </section>
          </>
        )}

        {data && data.items.length === 0 && (
          <div className="grid gap-6 lg:grid-cols-[1.4fr_1fr]">
            <section className="relative overflow-hidden rounded-2xl border bg-gradient-to-br from-primary/15 via-card to-card p-10 shadow-sm">
              <div className="absolute -right-16 -top-16 h-64 w-64 rounded-full bg-primary/20 blur-3xl" />
              <div className="relative space-y-4">
                <span className="flex h-14 w-14 items-center justify-center rounded-2xl bg-primary text-primary-foreground shadow-lg shadow-primary/30">
                  <FileVideo className="h-7 w-7" />
                </span>
                <h1 className="text-3xl font-bold tracking-tight">{t('home.onboarding.title')}</h1>
                <p className="max-w-md text-muted-foreground">{t('home.onboarding.subtitle')}</p>
                <Button size="lg" onClick={importVideo} aria-disabled={busy} className="aria-disabled:opacity-50" data-testid="import-video">
                  {busy ? <Spinner /> : <Upload />}
                  {t('home.onboarding.cta')}
                </Button>
              </div>
            </section>
            <section className="h-fit rounded-2xl border bg-card p-6 shadow-sm">
              <h2 className="mb-4 text-sm font-semibold uppercase tracking-wide text-muted-foreground">{t('home.setup.title')}</h2>
              <div className="space-y-2">
                {!data.hasKey && (
                  <SetupItem icon={KeyRound} label={t('home.setup.openaiKey')} tooltip={t('home.setup.tooltip.openaiKey')} onClick={() => navigate('/settings')} />
                )}
                {status.phase !== 'ok' && (
                  <SetupItem icon={Cpu} label={t('home.setup.ffmpeg')} tooltip={t('home.setup.tooltip.ffmpeg')} onClick={() => navigate('/settings')} />
                )}
                <SetupItem icon={Plus} label={t('home.setup.importVideo')} tooltip={t('home.setup.tooltip.importVideo')} onClick={importVideo} />
              </div>
            </section>
          </div>
        )}
      </div>
      <ConfirmDialog
        open={confirmAll}
        onOpenChange={setConfirmAll}
        title={t('transcriptions.deleteAllConfirmTitle')}
        description={t('transcriptions.deleteAllConfirmDescription')}
        confirmLabel={t('transcriptions.deleteAllConfirm')}
        cancelLabel={t('transcriptions.deleteAllCancel')}
        destructive
        errorPrefix={t('transcriptions.deleteError')}
        onConfirm={async () => {
          await DeleteAllTranscriptionHistory();
          await load();
        }}
      />
    </PageLayout>
  );
}

function SetupItem({ icon: Icon, label, tooltip, onClick }: { icon: LucideIcon; label: string; tooltip: string; onClick: () => void }) {
  return (
    <Tooltip content={tooltip} side="left">
      <button onClick={onClick} className="flex w-full items-center gap-3 rounded-lg border bg-background/40 px-3 py-3 text-left text-sm font-medium transition-colors hover:border-primary/40 hover:bg-accent">
        <span className="flex h-8 w-8 items-center justify-center rounded-lg bg-muted text-primary">
          <Icon className="h-4 w-4" />
        </span>
        <span className="flex-1">{label}</span>
        <ArrowRight className="h-4 w-4 text-muted-foreground" />
      </button>
    </Tooltip>
  );
}
