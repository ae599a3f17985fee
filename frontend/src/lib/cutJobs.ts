// Progress of render jobs and their outcomes, driven by the "cut:*" events.

export interface ActiveCutJob {
  jobId: string;
  historyRecordId: string;
  platform: string;
  current: number;
  total: number;
  stage: string;
}

export interface CutJobResultEntry {
  platform: string;
  outputDir: string;
  files: string[];
  error: string;
  success: boolean;
}

export interface FinishedCutJob {
  jobId: string;
  historyRecordId: string;
  sourceFileName: string;
  results: CutJobResultEntry[];
  anySucceeded: boolean;
  allSucceeded: boolean;
}

export interface CutJobsState {
  active: Record<string, ActiveCutJob>;
  finished: FinishedCutJob[];
}

export const initialCutJobs: CutJobsState = { active: {}, finished: [] };

export type CutJobAction =
  | { type: 'progress'; data: unknown }
  | { type: 'done'; data: unknown }
  | { type: 'cancelled'; data: unknown }
  | { type: 'seed'; job: ActiveCutJob }
  | { type: 'dismiss'; jobId: string };

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const rec = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' ? (v as Record<string, unknown>) : {});

function numberOr(v: unknown, fallback: number): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

export function parseFinishedJob(data: unknown): FinishedCutJob {
  const d = rec(data);
  const results = Array.isArray(d.results) ? d.results : [];
  return {
    jobId: str(d.jobId),
    historyRecordId: str(d.historyRecordId),
    sourceFileName: str(d.sourceFileName),
    results: results.map((r) => {
      const x = rec(r);
      return {
        platform: str(x.platform),
        outputDir: str(x.outputDir),
        files: Array.isArray(x.files) ? x.files.filter((f): f is string => typeof f === 'string') : [],
        error: str(x.error),
        success: x.success === true,
      };
    }),
    anySucceeded: d.anySucceeded === true,
    allSucceeded: d.allSucceeded === true,
  };
}

export function cutJobsReducer(state: CutJobsState, action: CutJobAction): CutJobsState {
  switch (action.type) {
    case 'progress': {
      const d = rec(action.data);
      const jobId = str(d.jobId).trim();
      if (!jobId) return state;
      const job: ActiveCutJob = {
        jobId,
        historyRecordId: str(d.historyRecordId),
        platform: str(d.platform),
        current: numberOr(d.current, 0),
        total: numberOr(d.total, 1),
        stage: str(d.stage),
      };
      return { ...state, active: { ...state.active, [jobId]: job } };
    }
    case 'seed':
      return { ...state, active: { ...state.active, [action.job.jobId]: action.job } };
    case 'done': {
      const job = parseFinishedJob(action.data);
      const active = { ...state.active };
      delete active[job.jobId];
      return { active, finished: [...state.finished, job] };
    }
    case 'cancelled': {
      const jobId = str(rec(action.data).jobId);
      if (!(jobId in state.active)) return state;
      const active = { ...state.active };
      delete active[jobId];
      return { ...state, active };
    }
    case 'dismiss':
      return { ...state, finished: state.finished.filter((j) => j.jobId !== action.jobId) };
  }
}

/** Step shown in a progress toast: total at least 1, current between 0 and total, bar in percent. */
export function jobStep(job: Pick<ActiveCutJob, 'current' | 'total'>): { current: number; total: number; percent: number } {
  const total = Math.max(1, Math.floor(job.total) || 0);
  const current = Math.max(0, Math.min(total, Math.floor(job.current) || 0));
  return { current, total, percent: Math.round((100 * current) / total) };
}

export function platformLabel(platform: string): string {
  switch (platform) {
    case 'instagram':
      return 'Instagram';
    case 'tiktok':
      return 'TikTok';
    case 'youtube_shorts':
      return 'YouTube Shorts';
    case '':
      return '—';
    default:
      return platform;
  }
}

const STAGE_KEYS: Record<string, string> = {
  starting: 'cut.job.stage.starting',
  transcribing: 'cut.job.stage.transcribing',
  subtitles: 'cut.job.stage.subtitles',
  encode: 'cut.job.stage.encode',
};

/** A known stage's dictionary key, or the literal text to show for an unknown one. */
export function stageLabel(stage: string, t: (key: string) => string): string {
  if (stage === '') return '…';
  const key = STAGE_KEYS[stage];
  return key ? t(key) : stage;
}

export function filesCreated(job: FinishedCutJob): number {
  return job.results.reduce((sum, r) => sum + r.files.length, 0);
}

export type JobOutcome = 'success' | 'partial' | 'failed';

export function jobOutcome(job: FinishedCutJob): JobOutcome {
  if (job.allSucceeded) return 'success';
  if (job.anySucceeded) return 'partial';
  return 'failed';
}

/** The error whose classified title a toast shows: the first failed result's, or the first result's. */
export function outcomeError(job: FinishedCutJob): string {
  const outcome = jobOutcome(job);
  if (outcome === 'partial') return job.results.find((r) => !r.success)?.error ?? '';
  if (outcome === 'failed') return job.results[0]?.error ?? '';
  return '';
}

/** Title and body of the system notification for a finished job. */
export function osNotification(job: FinishedCutJob, t: (key: string, v?: Record<string, string | number>) => string) {
  const title = t('cut.job.notification.osTitle', { fileName: job.sourceFileName });
  const outcome = jobOutcome(job);
  const body =
    outcome === 'success'
      ? t('cut.job.notification.filesCreated', { count: filesCreated(job) })
      : outcome === 'partial'
        ? t('cut.job.notification.osPartial')
        : t('cut.job.notification.osFailed');
  return { title, body };
}
