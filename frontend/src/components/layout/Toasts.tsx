import { useState } from 'react';
import { useNavigate } from 'react-router';
import { AlertTriangle, Check, CheckCircle2, Copy, Loader2, X, XCircle } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';
import { useCutJobs } from '@/stores/CutJobsProvider';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { filesCreated, jobOutcome, jobStep, outcomeError, platformLabel, stageLabel, timeLeftLabel } from '@/lib/cutJobs';
import { describeError } from '@/lib/errors';
import { baseName, copyText } from '@/lib/utils';
import { Progress } from '../ui/progress';

/** Render-job toasts, bottom right, newest last. */
export function ToastStack() {
  const t = useT();
  const navigate = useNavigate();
  const { active, finished, cancel, dismiss } = useCutJobs();
  const jobs = Object.values(active);
  if (jobs.length === 0 && finished.length === 0) return null;
  return (
    <div className="pointer-events-none fixed bottom-10 right-4 z-toast flex w-80 flex-col gap-2" data-toast-stack="">
      {jobs.map((job) => {
        const step = jobStep(job);
        return (
          <div key={job.jobId} className="pointer-events-auto rounded-xl border bg-popover p-3.5 shadow-xl" data-testid="cut-job-toast">
            <div className="flex items-center gap-2">
              <Loader2 className="h-4 w-4 animate-spin text-primary" />
              <p className="flex-1 text-sm font-semibold">{t('cut.job.progress.title')}</p>
              <button onClick={() => void cancel(job.jobId)} className="text-xs text-muted-foreground hover:text-destructive">
                {t('cut.job.cancel')}
              </button>
            </div>
            <p className="mt-1 truncate text-xs text-muted-foreground">
              {platformLabel(job.platform)} · {stageLabel(job.stage, t)}
            </p>
            <Progress value={step.percent} className="mt-2" />
            <p className="mt-1 flex justify-between gap-2 font-mono text-[11px] text-muted-foreground">
              <span>{t('cut.job.progress.step', { current: step.current, total: step.total })}</span>
              <span data-testid="cut-job-time-left">{timeLeftLabel(job, t)}</span>
            </p>
          </div>
        );
      })}
      {finished.map((job) => {
        const outcome = jobOutcome(job);
        const count = filesCreated(job);
        const titleKey = outcome === 'success' ? 'cut.job.notification.success' : outcome === 'partial' ? 'cut.job.notification.partial' : 'cut.job.notification.failed';
        const detail =
          outcome === 'success'
            ? count > 0
              ? t('cut.job.notification.filesCreated', { count })
              : ''
            : t(describeError(outcomeError(job)).titleKey);
        const Icon = outcome === 'success' ? CheckCircle2 : outcome === 'partial' ? AlertTriangle : XCircle;
        const tone = outcome === 'success' ? 'text-success' : outcome === 'partial' ? 'text-warning' : 'text-destructive';
        return (
          <div key={job.jobId} className="pointer-events-auto flex gap-3 rounded-xl border bg-popover p-3.5 shadow-xl">
            <Icon className={'mt-0.5 h-4 w-4 shrink-0 ' + tone} />
            <div className="min-w-0 flex-1">
              <p className="truncate text-sm font-semibold">{t(titleKey, { fileName: job.sourceFileName })}</p>
              {detail && <p className="text-xs text-muted-foreground">{detail}</p>}
              {count > 0 && job.historyRecordId && (
                <button
                  className="mt-1.5 text-xs font-medium text-primary hover:underline"
                  onClick={() => {
                    dismiss(job.jobId);
                    navigate('/history/' + job.historyRecordId, { state: { tab: 'rendered' } });
                  }}
                >
                  {t('cut.job.notification.showClips')}
                </button>
              )}
            </div>
            <button onClick={() => dismiss(job.jobId)} aria-label={t('cut.job.notification.dismiss')} className="h-fit rounded p-0.5 text-muted-foreground hover:text-foreground">
              <X className="h-4 w-4" />
            </button>
          </div>
        );
      })}
    </div>
  );
}

function FailedRow({ id, filePath, error }: { id: string; filePath: string; error: string }) {
  const t = useT();
  const { dismissFailed } = useActiveTranscriptions();
  const [copied, setCopied] = useState(false);
  return (
    <div className="flex items-center gap-3 px-4 py-1.5 text-sm" data-testid="failed-transcription">
      <XCircle className="h-4 w-4 shrink-0 text-destructive" />
      <span className="max-w-[30%] truncate font-medium">{baseName(filePath)}</span>
      <span className="min-w-0 flex-1 truncate text-muted-foreground" title={error}>
        {t(describeError(error).titleKey)}
      </span>
      <button
        className="rounded p-1 text-muted-foreground hover:text-foreground"
        aria-label={t('common.copyError')}
        onClick={async () => {
          if (await copyText(error)) {
            setCopied(true);
            setTimeout(() => setCopied(false), 2000);
          }
        }}
      >
        {copied ? <Check className="h-4 w-4 text-success" /> : <Copy className="h-4 w-4" />}
      </button>
      <button className="rounded p-1 text-muted-foreground hover:text-foreground" aria-label={t('common.close')} onClick={() => dismissFailed(id)}>
        <X className="h-4 w-4" />
      </button>
    </div>
  );
}

export function FailedTranscriptionsBar() {
  const { failed } = useActiveTranscriptions();
  if (failed.length === 0) return null;
  return (
    <div className="shrink-0 divide-y border-t border-destructive/30 bg-destructive/5">
      {failed.map((f) => (
        <FailedRow key={f.id} {...f} />
      ))}
    </div>
  );
}
