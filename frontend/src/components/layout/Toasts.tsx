import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { AlertTriangle, Check, CheckCircle2, ChevronDown, ChevronUp, Copy, Loader2, X, XCircle } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';
import { useCutJobs } from '@/stores/CutJobsProvider';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { filesCreated, jobOutcome, jobStep, outcomeError, outcomesOverflow, platformLabel, stageLabel, type ActiveCutJob, type FinishedCutJob } from '@/lib/cutJobs';
import { INSPECTOR_WIDTH_REM, useEditorOpen } from '@/lib/editorPresence';
import { MAX_FINISHED_TOASTS, toastLifetimeMs } from '@/lib/toasts';
import { describeError } from '@/lib/errors';
import { baseName, cn, copyText } from '@/lib/utils';
import { useAutoDismiss } from './useAutoDismiss';
import { Progress } from '../ui/progress';
import { TimeLeftText } from '../TimeLeftText';

/** Render-job toasts, bottom right, newest last; top right of the preview while the editor is open. */
export function ToastStack() {
  const { active, finished, dismiss } = useCutJobs();
  const editorOpen = useEditorOpen();
  // Only the newest few outcomes stay; older ones give way (after every reader of the list saw them).
  useEffect(() => {
    for (const jobId of outcomesOverflow(finished, MAX_FINISHED_TOASTS)) dismiss(jobId);
  }, [finished, dismiss]);
  const jobs = Object.values(active);
  if (jobs.length === 0 && finished.length === 0) return null;
  return (
    <div
      data-testid="toast-stack"
      // In the editor the stack keeps to the left of its side panel and above the preview, so it
      // never covers the timeline's tracks (where the hands are) on a small window.
      className={cn('pointer-events-none fixed z-toast flex w-80 flex-col gap-2', editorOpen ? 'top-16' : 'bottom-10 right-4')}
      style={editorOpen ? { right: `${INSPECTOR_WIDTH_REM + 1}rem` } : undefined}
    >
      {jobs.map((job) => (
        <ActiveJobToast key={job.jobId} job={job} />
      ))}
      {finished.slice(-MAX_FINISHED_TOASTS).map((job) => (
        <FinishedJobToast key={job.jobId} job={job} />
      ))}
    </div>
  );
}

/** A running job; folds to one line so that it can be kept out of the way. */
function ActiveJobToast({ job }: { job: ActiveCutJob }) {
  const t = useT();
  const { cancel } = useCutJobs();
  const [folded, setFolded] = useState(false);
  const step = jobStep(job);
  return (
    <div className="pointer-events-auto rounded-xl border bg-popover p-3.5 shadow-xl" data-testid="cut-job-toast" data-folded={folded}>
      <div className="flex items-center gap-2">
        <Loader2 className="h-4 w-4 animate-spin text-primary" />
        <p className="flex-1 truncate text-sm font-semibold">{t('cut.job.progress.title')}</p>
        {folded && <span className="font-mono text-[11px] text-muted-foreground">{step.percent}%</span>}
        <button onClick={() => void cancel(job.jobId)} className="text-xs text-muted-foreground hover:text-destructive">
          {t('cut.job.cancel')}
        </button>
        <button
          onClick={() => setFolded((f) => !f)}
          aria-label={t(folded ? 'cut.job.progress.expand' : 'cut.job.progress.collapse')}
          aria-expanded={!folded}
          className="rounded p-0.5 text-muted-foreground hover:text-foreground"
        >
          {folded ? <ChevronUp className="h-4 w-4" /> : <ChevronDown className="h-4 w-4" />}
        </button>
      </div>
      {!folded && (
        <>
          <p className="mt-1 truncate text-xs text-muted-foreground">
            {platformLabel(job.platform)} · {stageLabel(job.stage, t)}
          </p>
          <Progress value={step.percent} className="mt-2" />
          <p className="mt-1 flex justify-between gap-2 font-mono text-[11px] text-muted-foreground">
            <span>{t('cut.job.progress.step', { current: step.current, total: step.total })}</span>
            <TimeLeftText progress={job} testId="cut-job-time-left" />
          </p>
        </>
      )}
    </div>
  );
}

/** A job's outcome; closes on its own, later when it offers a button or reports a failure. */
function FinishedJobToast({ job }: { job: FinishedCutJob }) {
  const t = useT();
  const navigate = useNavigate();
  const { dismiss } = useCutJobs();
  const outcome = jobOutcome(job);
  const count = filesCreated(job);
  const showClips = count > 0 && !!job.historyRecordId;
  const close = useCallback(() => dismiss(job.jobId), [dismiss, job.jobId]);
  const holdHandlers = useAutoDismiss(toastLifetimeMs(showClips || outcome !== 'success'), close);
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
    <div {...holdHandlers} role="status" data-testid="cut-job-outcome" className="pointer-events-auto flex gap-3 rounded-xl border bg-popover p-3.5 shadow-xl">
      <Icon className={'mt-0.5 h-4 w-4 shrink-0 ' + tone} />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-semibold">{t(titleKey, { fileName: job.sourceFileName })}</p>
        {detail && <p className="text-xs text-muted-foreground">{detail}</p>}
        {showClips && (
          <button
            className="mt-1.5 text-xs font-medium text-primary hover:underline"
            onClick={() => {
              close();
              navigate('/history/' + job.historyRecordId, { state: { tab: 'rendered' } });
            }}
          >
            {t('cut.job.notification.showClips')}
          </button>
        )}
      </div>
      <button onClick={close} aria-label={t('cut.job.notification.dismiss')} className="h-fit rounded p-0.5 text-muted-foreground hover:text-foreground">
        <X className="h-4 w-4" />
      </button>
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
