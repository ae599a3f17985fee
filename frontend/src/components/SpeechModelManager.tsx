import { useCallback, useEffect, useRef, useState } from 'react';
import { CheckCircle2, Download, X } from 'lucide-react';
import { CancelSpeechModelDownload, DownloadSpeechModel, ListSpeechModels, type SpeechModelView, type SpeechModelsView } from '@/bridge';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Progress } from '@/components/ui/progress';
import { Spinner } from '@/components/ui/spinner';
import { errorText } from '@/lib/errors';
import { ErrorPanel } from './ErrorPanel';
import { formatBytes, formatTimeLeft, type SpeechDownload } from '@/lib/speechModels';
import { cn } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';
import { clearSpeechDownload, useSpeechDownload } from '@/stores/speechModelDownload';

/** Models offered on a first run, smallest useful first. */
const FIRST_RUN_MODELS = ['base', 'small', 'tiny'];

/**
 * The downloadable speech models with their sizes and state; "Download" streams one into the
 * models folder with a progress bar and a cancel button, and the back end then uses it.
 */
export function SpeechModelManager({
  firstRun = false,
  onModelReady,
  onUse,
}: {
  /** Only the few models a new user should pick from. */
  firstRun?: boolean;
  /** Called with the model's path once a download finished. */
  onModelReady?: (path: string) => void;
  /** Offered for a downloaded model that is not the one in use. */
  onUse?: (path: string) => void;
}) {
  const t = useT();
  const download = useSpeechDownload();
  const [list, setList] = useState<SpeechModelsView | null>(null);
  const [error, setError] = useState('');

  const reload = useCallback(() => ListSpeechModels().then(setList, (err) => setError(errorText(err))), []);

  useEffect(() => {
    void reload();
  }, [reload]);

  // A finished download changes which files are present and which one is in use; each outcome
  // is handled once, whichever views show it.
  const handled = useRef<SpeechDownload | null>(null);
  useEffect(() => {
    if (!download || handled.current === download || !(download.done || download.error)) return;
    handled.current = download;
    void reload();
    if (download.done && download.path) onModelReady?.(download.path);
  }, [download, reload, onModelReady]);

  const start = async (name: string) => {
    setError('');
    clearSpeechDownload();
    try {
      await DownloadSpeechModel(name);
      setList((l) => (l ? { ...l, downloading: name } : l));
    } catch (err) {
      setError(errorText(err));
    }
  };

  const cancel = () => CancelSpeechModelDownload().catch((err) => setError(errorText(err)));

  if (!list) {
    return error ? (
      <p className="text-sm text-destructive" role="alert">{error}</p>
    ) : (
      <div className="flex justify-center py-6">
        <Spinner className="h-5 w-5 text-primary" />
      </div>
    );
  }

  const running = download && !download.done && !download.error ? download.model : list.downloading;
  const models = firstRun ? FIRST_RUN_MODELS.map((n) => list.models.find((m) => m.name === n)).filter((m): m is SpeechModelView => !!m) : list.models;

  return (
    <div className="space-y-2" data-testid="speech-models">
      {models.map((m) => (
        <ModelRow
          key={m.name}
          model={m}
          running={running === m.name}
          otherRunning={!!running && running !== m.name}
          download={download?.model === m.name ? download : null}
          onDownload={() => start(m.name)}
          onCancel={cancel}
          onUse={onUse && m.present && !m.active ? () => onUse(m.path) : undefined}
        />
      ))}
      {download?.error && download.cancelled && (
        <p className="text-sm text-destructive" role="alert" data-testid="speech-model-error">
          {t('settings.speechModel.cancelled', { model: download.model })}
        </p>
      )}
      {download?.error && !download.cancelled && <ErrorPanel error={download.error} source="modelDownload" className="p-3" />}
      {error && (
        <p className="text-sm text-destructive" role="alert">
          {error}
        </p>
      )}
      {!firstRun && <p className="pt-1 font-mono text-[11px] text-muted-foreground">{list.modelsDir}</p>}
    </div>
  );
}

function ModelRow({
  model,
  running,
  otherRunning,
  download,
  onDownload,
  onCancel,
  onUse,
}: {
  model: SpeechModelView;
  running: boolean;
  otherRunning: boolean;
  download: ReturnType<typeof useSpeechDownload>;
  onDownload: () => void;
  onCancel: () => void;
  onUse?: () => void;
}) {
  const t = useT();
  const showProgress = running && download && !download.done && !download.error;
  return (
    <div
      className={cn('rounded-lg border p-3', model.active ? 'border-primary/60 bg-primary/5' : '')}
      data-testid={`speech-model-${model.name}`}
      data-present={model.present}
    >
      <div className="flex items-center gap-3">
        <span className="font-mono text-sm font-medium">{model.name}</span>
        <span className="rounded bg-muted px-1.5 py-0.5 font-mono text-[10px] text-muted-foreground">{formatBytes(model.sizeBytes)}</span>
        {model.englishOnly && <Badge variant="secondary">{t('settings.speechModel.englishOnly')}</Badge>}
        <span className="ml-auto flex items-center gap-2">
          {model.active && (
            <Badge variant="success">
              <CheckCircle2 className="h-3 w-3" /> {t('settings.speechModel.active')}
            </Badge>
          )}
          {model.present && !model.active && <Badge variant="outline">{t('settings.speechModel.present')}</Badge>}
          {model.present && !model.active && onUse && (
            <Button size="sm" variant="secondary" onClick={onUse}>
              {t('settings.speechModel.use')}
            </Button>
          )}
          {!model.present && !running && (
            <Button size="sm" variant="outline" onClick={onDownload} disabled={otherRunning} aria-label={`${t('settings.speechModel.download')} ${model.name}`}>
              <Download className="h-3.5 w-3.5" />
              {model.partialBytes > 0 ? t('settings.speechModel.resume') : t('settings.speechModel.download')}
            </Button>
          )}
          {running && (
            <Button size="sm" variant="ghost" onClick={onCancel} aria-label={`${t('settings.speechModel.cancel')} ${model.name}`}>
              <X className="h-3.5 w-3.5" />
              {t('settings.speechModel.cancel')}
            </Button>
          )}
        </span>
      </div>
      {!model.present && !running && model.partialBytes > 0 && (
        <p className="mt-1 text-xs text-muted-foreground">{t('settings.speechModel.partial', { downloaded: formatBytes(model.partialBytes) })}</p>
      )}
      {running && (
        <div className="mt-2 space-y-1" data-testid="speech-model-progress">
          <Progress value={showProgress ? Math.max(0, download.percent) : 0} indeterminate={!showProgress || download.percent < 0} />
          <p className="font-mono text-[11px] text-muted-foreground" data-testid="speech-model-progress-text">
            {showProgress
              ? t('settings.speechModel.progress', {
                  downloaded: formatBytes(download.downloadedBytes),
                  total: download.totalBytes > 0 ? formatBytes(download.totalBytes) : '—',
                  rate: formatBytes(download.bytesPerSecond),
                  eta: formatTimeLeft(download.secondsLeft),
                })
              : t('settings.speechModel.starting')}
          </p>
        </div>
      )}
    </div>
  );
}
