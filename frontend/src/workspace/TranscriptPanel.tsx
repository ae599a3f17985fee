import { useState } from 'react';
import { Check, ChevronDown, Copy, FileText, Search } from 'lucide-react';
import type { HistoryDetailView } from '@/bridge/types';
import { Button } from '@/components/ui/button';
import { Tooltip } from '@/components/ui/tooltip';
import { formatDateTime, formatLongDuration, formatMinSec } from '@/lib/format';
import { copyText } from '@/lib/utils';
import { useLocale } from '@/stores/LocaleProvider';
import type { ShownTranscript } from '@/lib/transcript/shown';
import { TranscriptEditor } from '@/transcript/TranscriptEditor';

export function TranscriptPanel({ shown, onSaved }: { shown: ShownTranscript; onSaved(detail: HistoryDetailView): void }) {
  const { t, locale } = useLocale();
  const [copied, setCopied] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [findOpen, setFindOpen] = useState(false);
  const editable = shown.words.length > 0 && !!shown.historyId;
  const text = shown.fullText || shown.segments.map((s) => s.text).join(' ');
  const chips = shown.phrases.length > 0 ? shown.phrases : shown.words;

  return (
    <section className="rounded-xl border bg-card p-5 shadow-sm" data-testid="transcript-panel">
      <p className="font-mono text-[11px] text-muted-foreground">{t('historyDetail.savedAt', { createdAt: formatDateTime(locale, shown.createdAt) })}</p>
      <div className="mt-1 flex flex-wrap items-center justify-between gap-3">
        <h2 className="flex items-center gap-2 text-lg font-semibold">
          <FileText className="h-5 w-5 text-primary" />
          {t('result.transcript')}
        </h2>
        <div className="flex flex-wrap items-center gap-2">
        {editable && (
          <Button variant="outline" size="sm" aria-expanded={findOpen} onClick={() => setFindOpen((v) => !v)} data-testid="transcript-find-toggle">
            <Search />
            {t('transcriptEdit.findReplace')}
          </Button>
        )}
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
      </div>
      {editable ? (
        <TranscriptEditor shown={shown} findOpen={findOpen} onCloseFind={() => setFindOpen(false)} onSaved={onSaved} />
      ) : (
        <textarea
          readOnly
          value={text}
          aria-label={t('result.transcript')}
          className="scrollbar-thin mt-4 h-40 w-full resize-y rounded-lg border bg-background/50 p-4 text-sm leading-relaxed focus:outline-none"
          data-testid="transcript-text"
        />
      )}
      <button
        className="mt-3 flex items-center gap-1.5 text-sm font-medium text-muted-foreground hover:text-foreground"
        aria-expanded={detailsOpen}
        onClick={() => setDetailsOpen((v) => !v)}
      >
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
  );
}
