import { Sparkles, X } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';
import { useModelPull } from '@/stores/ModelPullProvider';
import { useUpdate } from '@/stores/UpdateProvider';
import { Progress } from '../ui/progress';
import { Spinner } from '../ui/spinner';

export function UpdateBanner() {
  const t = useT();
  const { update, openDownload } = useUpdate();
  if (!update?.hasUpdate) return null;
  return (
    <button
      onClick={openDownload}
      className="flex h-9 w-full shrink-0 items-center justify-center gap-3 bg-primary text-sm font-medium text-primary-foreground hover:bg-primary/90"
    >
      <Sparkles className="h-4 w-4" />
      <span>
        {t('update.available')}
        {'\u00a0'}v{update.latestVersion}
      </span>
      <span className="rounded-md bg-black/15 px-2 py-0.5 text-xs font-semibold">{t('update.button')}</span>
    </button>
  );
}

export function ModelPullBanner() {
  const t = useT();
  const { pull, dismiss } = useModelPull();
  if (!pull) return null;
  if (pull.error) {
    return (
      <div className="flex shrink-0 items-center gap-3 border-t bg-destructive/10 px-4 py-2.5 text-sm text-destructive">
        <span className="flex-1">{t('ollama.pull.banner.error')}</span>
        <button onClick={dismiss} aria-label={t('ollama.pull.banner.dismiss')} className="rounded p-1 hover:bg-destructive/10">
          <X className="h-4 w-4" />
        </button>
      </div>
    );
  }
  if (pull.done) {
    return <div className="shrink-0 border-t bg-success/10 px-4 py-2.5 text-sm font-medium text-success">{t('ollama.pull.banner.done')}</div>;
  }
  const known = pull.percent >= 0;
  return (
    <div className="flex shrink-0 items-center gap-4 border-t bg-card px-4 py-2.5">
      <Spinner className="text-primary" />
      <div className="min-w-0">
        <p className="text-sm font-semibold">{t('ollama.pull.banner.title')}</p>
        <p className="text-xs text-muted-foreground">{t('ollama.pull.banner.subtitle')}</p>
      </div>
      <div className="ml-auto flex w-72 flex-col gap-1">
        <Progress value={known ? pull.percent : 0} indeterminate={!known} />
        <span className="text-right font-mono text-[11px] text-muted-foreground">
          {!known
            ? t('ollama.pull.banner.indeterminate')
            : pull.totalMB > 0
              ? t('ollama.pull.banner.mb', { downloaded: Math.round(pull.downloadedMB), total: Math.round(pull.totalMB) })
              : `${Math.round(pull.percent)}%`}
        </span>
      </div>
    </div>
  );
}
