import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { Info, KeyRound, Sparkles, X } from 'lucide-react';
import { OpenUpdateDownload, SuggestCutsFromHistory, SuggestCutsOffline } from '@/bridge';
import { saveSettingsWith } from '@/lib/settings';
import { ErrorPanel } from '@/components/ErrorPanel';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { Spinner } from '@/components/ui/spinner';
import { Tooltip } from '@/components/ui/tooltip';
import { errorText } from '@/lib/errors';
import { rowFromSuggestion, type CutRow } from '@/lib/workspace/rows';
import { outcomeParts } from '@/lib/workspace/suggestionOutcome';
import { useT } from '@/stores/LocaleProvider';
import { useModelPull } from '@/stores/ModelPullProvider';
import { Switch } from './Switch';
import { reportFailure } from '@/lib/failures';

/** The provider's API-key page; a build setting. */
const OPENAI_KEYS_URL: string =
  (import.meta as unknown as { env?: Record<string, string | undefined> }).env?.VITE_OPENAI_KEYS_URL || 'https://platform.openai.com/api-keys';

export const KEY_MISSING = 'BRISKLET_OPENAI_KEY_MISSING';
export const OLLAMA_PULLING = 'BRISKLET_OLLAMA_PULLING';
const PHRASE_MS = 2200;

interface Props {
  historyId: string;
  offline: boolean;
  setOffline: (v: boolean) => void;
  onRows: (rows: CutRow[]) => void;
  /** Runs one suggestion as soon as the screen is ready (arrival from the home screen). */
  autoStart: boolean;
}

export function GenerateCuts({ historyId, offline, setOffline, onRows, autoStart }: Props) {
  const t = useT();
  const navigate = useNavigate();
  const { onComplete } = useModelPull();
  const [running, setRunning] = useState(false);
  const [waitingPull, setWaitingPull] = useState(false);
  const [phrase, setPhrase] = useState(0);
  const [missingKey, setMissingKey] = useState(false);
  const [notice, setNotice] = useState('');
  const [failure, setFailure] = useState('');
  const [outcome, setOutcome] = useState('');
  const alive = useRef(true);
  const offlineRef = useRef(offline);
  offlineRef.current = offline;
  const onRowsRef = useRef(onRows);
  onRowsRef.current = onRows;
  const started = useRef(false);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    if (!running) return;
    setPhrase(0);
    const timer = setInterval(() => setPhrase((p) => (p + 1) % 4), PHRASE_MS);
    return () => clearInterval(timer);
  }, [running]);

  const generate = async () => {
    setRunning(true);
    setNotice('');
    setFailure('');
    setOutcome('');
    setMissingKey(false);
    try {
      const reply = await (offlineRef.current ? SuggestCutsOffline(historyId) : SuggestCutsFromHistory(historyId));
      if (!alive.current) return;
      const found = reply?.cuts ?? [];
      const parts = outcomeParts(reply?.outcome);
      if (parts.length > 0) {
        setOutcome(
          `${t('suggest.outcome.title', { count: reply.outcome.suggested })} ${parts.map((p) => t(p.key, { count: p.count })).join('; ')}.`,
        );
      }
      if (found.length === 0) setNotice(t('transcription.generateCutsEmpty'));
      else onRowsRef.current(found.map(rowFromSuggestion));
    } catch (err) {
      if (!alive.current) return;
      const text = errorText(err);
      if (text.includes(OLLAMA_PULLING)) {
        setWaitingPull(true);
        onComplete(() => {
          if (!alive.current) return;
          setWaitingPull(false);
          void generate();
        });
      } else if (text.includes(KEY_MISSING)) {
        setMissingKey(true);
      } else {
        setFailure(text);
      }
    } finally {
      if (alive.current) setRunning(false);
    }
  };

  useEffect(() => {
    if (autoStart && !started.current) {
      started.current = true;
      void generate();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [autoStart]);

  const toggleOffline = async (value: boolean) => {
    setOffline(value);
    try {
      // An empty language keeps the stored one: nothing is written that the user never chose.
      await saveSettingsWith({ offlineSegmentation: value, locale: '' });
    } catch {
      // the switch still applies to this screen
    }
  };

  return (
    <div className="space-y-3">
      <div className="flex flex-wrap items-center gap-3">
        <Button onClick={generate} disabled={running || waitingPull}>
          {running || waitingPull ? <Spinner /> : <Sparkles />}
          {t('transcription.generateCuts')}
        </Button>
        <Tooltip content={t('transcription.offlineSegmentationTooltip')}>
          <label className="flex items-center gap-2 text-sm">
            <Switch checked={offline} onCheckedChange={toggleOffline} aria-label={t('transcription.offlineSegmentation')} />
            {t('transcription.offlineSegmentation')}
          </label>
        </Tooltip>
      </div>
      {missingKey && (
        <div className="flex items-start gap-3 rounded-xl border border-warning/40 bg-warning/10 p-4" role="alert" data-testid="missing-key">
          <KeyRound className="mt-0.5 h-5 w-5 shrink-0 text-warning" />
          <div className="min-w-0 flex-1 space-y-2">
            <p className="font-semibold">{t('transcription.openai.missingTitle')}</p>
            <p className="text-sm text-muted-foreground">{t('transcription.openai.missingBody')}</p>
            <div className="flex flex-wrap gap-2">
              <Button size="sm" onClick={() => navigate('/settings')}>
                {t('transcription.openai.openSettings')}
              </Button>
              <Button size="sm" variant="outline" onClick={() => OpenUpdateDownload(OPENAI_KEYS_URL).catch((err: unknown) => reportFailure('failure.openLink', err))}>
                {t('transcription.openai.createKey')}
              </Button>
            </div>
          </div>
          <button onClick={() => setMissingKey(false)} aria-label={t('transcription.openai.dismiss')} className="rounded p-1 hover:bg-accent">
            <X className="h-4 w-4" />
          </button>
        </div>
      )}
      {failure && <ErrorPanel error={failure} source={offline ? undefined : 'suggestions'} onDismiss={() => setFailure('')} />}
      {outcome && (
        <div className="flex items-start gap-3 rounded-lg border border-primary/30 bg-primary/5 px-4 py-3 text-sm" role="status" data-testid="suggestion-outcome">
          <Info className="mt-0.5 h-4 w-4 shrink-0 text-primary" />
          <span className="min-w-0 flex-1 break-words">{outcome}</span>
          <button onClick={() => setOutcome('')} aria-label={t('transcription.openai.dismiss')} className="rounded p-1 hover:bg-accent">
            <X className="h-4 w-4" />
          </button>
        </div>
      )}
      {notice && (
        <div className="flex items-start gap-3 rounded-lg border bg-muted/50 px-4 py-3 text-sm" role="status">
          <span className="min-w-0 flex-1 break-words">{notice}</span>
          <button onClick={() => setNotice('')} aria-label={t('transcription.openai.dismiss')} className="rounded p-1 hover:bg-accent">
            <X className="h-4 w-4" />
          </button>
        </div>
      )}
      <Dialog open={running}>
        <DialogContent
          hideClose
          className="max-w-sm text-center"
          onEscapeKeyDown={(e) => e.preventDefault()}
          onPointerDownOutside={(e) => e.preventDefault()}
          onInteractOutside={(e) => e.preventDefault()}
          data-testid="generating-overlay"
        >
          <FilmStrip />
          <DialogTitle className="text-center">{t('transcription.generatingCuts.title')}</DialogTitle>
          <DialogDescription className="text-center">
            {t(offline ? 'transcription.generatingCuts.subtitle.offline' : 'transcription.generatingCuts.subtitle.openai')}
          </DialogDescription>
          <p className="min-h-[1.25rem] text-sm text-foreground/80" aria-live="polite">
            {t(`transcription.generatingCuts.phrase${phrase}`)}
          </p>
        </DialogContent>
      </Dialog>
    </div>
  );
}

function FilmStrip() {
  return (
    <div className="relative mx-auto h-16 w-full overflow-hidden rounded-md bg-neutral-900" aria-hidden>
      <div className="flex h-full w-[200%] animate-filmstrip gap-1.5 px-1.5 py-3">
        {Array.from({ length: 16 }, (_, i) => (
          <div key={i} className="h-full w-12 shrink-0 rounded-sm" style={{ background: `hsl(${(29 + i * 22) % 360} 80% ${i % 2 ? 45 : 55}%)` }} />
        ))}
      </div>
      <div className="absolute inset-x-0 top-0.5 flex justify-around">
        {Array.from({ length: 12 }, (_, i) => (
          <span key={i} className="h-1.5 w-2 rounded-[1px] bg-neutral-700" />
        ))}
      </div>
      <div className="absolute inset-x-0 bottom-0.5 flex justify-around">
        {Array.from({ length: 12 }, (_, i) => (
          <span key={i} className="h-1.5 w-2 rounded-[1px] bg-neutral-700" />
        ))}
      </div>
    </div>
  );
}
