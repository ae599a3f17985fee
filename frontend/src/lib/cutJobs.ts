// Progress of render jobs and their outcomes, driven by the "cut:*" events.
import { formatTimeLeft } from './speechModels';

/** A cut a job renders: its range on the source, in milliseconds. */
export interface CutRange {
  startMs: number;
  endMs: number;
}

export interface ActiveCutJob {
  jobId: string;
  historyRecordId: string;
  platform: string;
  current: number;
  total: number;
  stage: string;
  /** Share of the whole job done, 0 to 100, rising within each encode; null before the first report of it. */
  percent?: number | null;
  /** Estimated time left when it was received; null while unknown, 0 once the estimate ran out. */
  timeLeftMs?: number | null;
  /** When (Date.now()) that estimate was received: the label counts down from it. */
  timeLeftAt?: number;
  /** The cuts it renders (known for jobs started here or listed by the back end). */
  ranges?: CutRange[];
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
  /** Ids of jobs cancelled while this page ran, newest last (the last 50). */
  cancelled: string[];
}

export const initialCutJobs: CutJobsState = { active: {}, finished: [], cancelled: [] };
const KEPT_CANCELLED = 50;

export type CutJobAction =
  | { type: 'progress'; data: unknown; at?: number }
  | { type: 'done'; data: unknown }
  | { type: 'cancelled'; data: unknown }
  | { type: 'seed'; job: ActiveCutJob }
  | { type: 'dismiss'; jobId: string };

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const rec = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' ? (v as Record<string, unknown>) : {});

function numberOr(v: unknown, fallback: number): number;
function numberOr(v: unknown, fallback: null): number | null;
function numberOr(v: unknown, fallback: number | null): number | null {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

/** Ranges from a job view; malformed entries are dropped. */
export function parseRanges(v: unknown): CutRange[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((r) => {
    const x = rec(r);
    const startMs = numberOr(x.startMs, null);
    const endMs = numberOr(x.endMs, null);
    return startMs !== null && endMs !== null ? [{ startMs, endMs }] : [];
  });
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
      const prev = state.active[jobId];
      const percent = numberOr(d.percent, null);
      const job: ActiveCutJob = {
        jobId,
        historyRecordId: str(d.historyRecordId),
        platform: str(d.platform),
        current: numberOr(d.current, 0),
        total: numberOr(d.total, 1),
        stage: str(d.stage),
        // Platforms report the same render; the share done never goes back.
        percent: percent === null ? (prev?.percent ?? null) : Math.max(percent, prev?.percent ?? 0),
        timeLeftMs: numberOr(d.timeLeftMs, null),
        timeLeftAt: action.at,
        ranges: prev?.ranges ?? [],
      };
      return { ...state, active: { ...state.active, [jobId]: job } };
    }
    case 'seed':
      return { ...state, active: { ...state.active, [action.job.jobId]: action.job } };
    case 'done': {
      const job = parseFinishedJob(action.data);
      const active = { ...state.active };
      delete active[job.jobId];
      return { ...state, active, finished: [...state.finished.filter((j) => j.jobId !== job.jobId), job] };
    }
    case 'cancelled': {
      const jobId = str(rec(action.data).jobId);
      if (!jobId) return state;
      const active = { ...state.active };
      delete active[jobId];
      return { ...state, active, cancelled: [...state.cancelled.filter((id) => id !== jobId), jobId].slice(-KEPT_CANCELLED) };
    }
    case 'dismiss':
      return { ...state, finished: state.finished.filter((j) => j.jobId !== action.jobId) };
  }
}

/**
 * Step shown in a progress toast: total at least 1, current between 0 and total; the bar in
 * percent, from the share done within the encodes when the back end reported it, else from steps.
 */
export function jobStep(job: Pick<ActiveCutJob, 'current' | 'total' | 'percent'>): { current: number; total: number; percent: number } {
  const total = Math.max(1, Math.floor(job.total) || 0);
  const current = Math.max(0, Math.min(total, Math.floor(job.current) || 0));
  const reported = job.percent != null && Number.isFinite(job.percent) ? job.percent : null;
  const percent = reported !== null ? Math.max(0, Math.min(100, Math.floor(reported))) : Math.round((100 * current) / total);
  return { current, total, percent };
}

/** Under a second left reads as "finishing", not as "about 0:00 left". */
const FINISHING_BELOW_MS = 1000;

/**
 * "about 0:42 left", counted down from when the estimate arrived to `now`; "finishing…" once it
 * runs out while the job goes on; "" while the back end cannot tell yet.
 */
export function timeLeftLabel(
  job: Pick<ActiveCutJob, 'timeLeftMs' | 'timeLeftAt'>,
  t: (key: string, v?: Record<string, string | number>) => string,
  now: number = Date.now(),
): string {
  const ms = job.timeLeftMs;
  if (ms == null || !Number.isFinite(ms) || ms < 0) return '';
  const since = job.timeLeftAt != null && Number.isFinite(job.timeLeftAt) ? Math.max(0, now - job.timeLeftAt) : 0;
  const left = ms - since;
  if (left < FINISHING_BELOW_MS) return t('cut.job.progress.finishing');
  return t('cut.job.progress.timeLeft', { time: formatTimeLeft(left / 1000) });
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
  encoding: 'cut.job.stage.encoding',
};

/** A known stage's dictionary key, or the literal text to show for an unknown one. */
export function stageLabel(stage: string, t: (key: string) => string): string {
  if (stage === '') return '…';
  const key = STAGE_KEYS[stage];
  return key ? t(key) : stage;
}

/** Outcomes that give way to newer ones: all but the newest `keep`. */
export function outcomesOverflow(finished: readonly FinishedCutJob[], keep: number): string[] {
  return finished.slice(0, Math.max(0, finished.length - keep)).map((j) => j.jobId);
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
