import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { ArrowLeft, Check, ChevronDown, Copy, FileText, X } from 'lucide-react';
import { PageLayout } from '@/components/layout/PageLayout';
import { SourceVideoCard } from '@/components/SourceVideoCard';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { Tooltip } from '@/components/ui/tooltip';
import { useLocale } from '@/stores/LocaleProvider';
import { useTranscription } from '@/stores/misc';
import { errorText } from '@/lib/errors';
import { formatDateTime, formatLongDuration, formatMinSec } from '@/lib/format';
import { baseName, copyText } from '@/lib/utils';

/** The workspace of one stored transcription: its source and its transcript. */
export function HistoryDetailScreen() {
  const { t, locale } = useLocale();
  const navigate = useNavigate();
  const { id = '' } = useParams();
  const { transcript, hydrateFromHistory, clear } = useTranscription();
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [copied, setCopied] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);

  useEffect(() => {
    let alive = true;
    setLoading(true);
    setError('');
    hydrateFromHistory(id)
      .then((shown) => alive && !shown && setError(t('historyDetail.cutsError')))
      .catch((err) => alive && setError(errorText(err)))
      .finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, hydrateFromHistory]);

  const shown = transcript && transcript.historyId === id ? transcript : null;
  const text = shown ? shown.fullText || shown.segments.map((s) => s.text).join(' ') : '';
  const chips = shown ? (shown.phrases.length > 0 ? shown.phrases : shown.words) : [];
  const title = shown ? baseName(shown.sourcePath) : t('historyDetail.defaultTitle');

  const back = () => {
    clear();
    navigate(id ? '/history' : '/', { replace: true });
  };

  return (
    <PageLayout
      active="transcriptions"
      header={
        <>
          <Button variant="ghost" size="icon" onClick={back} aria-label={id ? 'Back to history' : 'Back to home'}>
            <ArrowLeft />
          </Button>
          <h1 className="truncate text-base font-semibold" data-testid="workspace-title">
            {title}
          </h1>
        </>
      }
    >
      <div className="mx-auto max-w-6xl px-8 py-6">
        {loading && (
          <div className="flex justify-center py-20">
            <Spinner className="h-6 w-6 text-primary" />
          </div>
        )}
        {error && (
          <div className="flex items-center gap-3 rounded-lg border border-destructive/30 bg-destructive/5 px-4 py-3 text-sm text-destructive" role="alert">
            <span className="flex-1">{error}</span>
            <button onClick={() => setError('')} aria-label="Dismiss error" className="rounded p-1 hover:bg-destructive/10">
              <X className="h-4 w-4" />
            </button>
          </div>
        )}
        {shown && (
          <div className="grid gap-6 lg:grid-cols-[340px_1fr]">
            <div className="space-y-2">
              <h2 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{t('transcription.originalSourceTitle')}</h2>
              <SourceVideoCard path={shown.sourcePath} allowGenerate />
              <p className="break-all font-mono text-[11px] text-muted-foreground">{shown.sourcePath}</p>
            </div>
            <section className="rounded-xl border bg-card p-5 shadow-sm" data-testid="transcript-panel">
              <p className="font-mono text-[11px] text-muted-foreground">{t('historyDetail.savedAt', { createdAt: formatDateTime(locale, shown.createdAt) })}</p>
              <div className="mt-1 flex items-center justify-between gap-3">
                <h2 className="flex items-center gap-2 text-lg font-semibold">
                  <FileText className="h-5 w-5 text-primary" />
                  {t('result.transcript')}
                </h2>
                <Button
                  variant="outline"
                  size="sm"
                  onClick={async () => {
                    if (await copyText(text)) {
                      setCopied(true);
                      setTimeout(() => setCopied(false), 2000);
                    }
                  }}
                >
                  {copied ? <Check className="text-success" /> : <Copy />}
                  {copied ? t('common.copied') : t('result.copyText')}
                </Button>
              </div>
              <textarea
                readOnly
                value={text}
                className="scrollbar-thin mt-4 h-72 w-full resize-none rounded-lg border bg-background/50 p-4 text-sm leading-relaxed focus:outline-none"
                data-testid="transcript-text"
              />
              <button className="mt-4 flex items-center gap-1.5 text-sm font-medium text-muted-foreground hover:text-foreground" onClick={() => setDetailsOpen((v) => !v)}>
                <ChevronDown className={'h-4 w-4 transition-transform ' + (detailsOpen ? 'rotate-180' : '')} />
                {t('result.transcriptDetailsCollapse')}
              </button>
              {detailsOpen && (
                <div className="mt-3 space-y-3">
                  <dl className="flex flex-wrap gap-x-6 gap-y-1 text-sm">
                    <div>
                      <dt className="inline text-muted-foreground">{t('result.meta.duration')}: </dt>
                      <dd className="inline font-mono">{formatLongDuration(shown.durationMs)}</dd>
                    </div>
                    <div>
                      <dt className="inline text-muted-foreground">{t('result.meta.detectedLanguage')}: </dt>
                      <dd className="inline font-mono">{shown.detectedLanguage.toUpperCase() || '—'}</dd>
                    </div>
                    {shown.language && shown.language.toLowerCase() !== shown.detectedLanguage.toLowerCase() && (
                      <div>
                        <dt className="inline text-muted-foreground">{t('result.meta.requestedLanguage')}: </dt>
                        <dd className="inline font-mono">{shown.language}</dd>
                      </div>
                    )}
                  </dl>
                  <div className="scrollbar-thin flex max-h-64 flex-wrap gap-1.5 overflow-y-auto">
                    {chips.map((c, i) => (
                      <Tooltip key={i} content={`${c.startMs} ms → ${c.endMs} ms`}>
                        <span className="inline-flex items-center gap-1.5 rounded-md bg-muted px-2 py-1 text-xs">
                          <span className="font-mono text-[10px] text-muted-foreground">
                            {formatMinSec(c.startMs)}–{formatMinSec(c.endMs)}
                          </span>
                          {c.text}
                        </span>
                      </Tooltip>
                    ))}
                  </div>
                </div>
              )}
            </section>
          </div>
        )}
      </div>
    </PageLayout>
  );
}
