import { createContext, useCallback, useContext, useEffect, useMemo, useReducer, useRef, type ReactNode } from 'react';
import { CancelCutJob, on } from '@/bridge';
import { runningJobsAtStart } from '@/lib/runningJobs';
import { cutJobsReducer, initialCutJobs, osNotification, parseFinishedJob, parseRanges, type ActiveCutJob, type CutJobsState } from '@/lib/cutJobs';
import { translate } from '@/i18n/translate';
import { useLocale } from './LocaleProvider';
import { logFailure } from '@/lib/failures';

interface CutJobsValue extends CutJobsState {
  seed: (job: ActiveCutJob) => void;
  cancel: (jobId: string) => Promise<void>;
  dismiss: (jobId: string) => void;
}

const CutJobsContext = createContext<CutJobsValue | null>(null);

async function notify(title: string, body: string) {
  if (typeof Notification === 'undefined') return;
  try {
    let permission = Notification.permission;
    if (permission === 'default') permission = await Notification.requestPermission();
    if (permission === 'granted') new Notification(title, { body });
  } catch {
    // notifications unsupported in this view
  }
}

export function CutJobsProvider({ children }: { children: ReactNode }) {
  const [state, dispatch] = useReducer(cutJobsReducer, initialCutJobs);
  const { locale } = useLocale();
  const localeRef = useRef(locale);
  localeRef.current = locale;

  useEffect(() => {
    const stops = [
      on('cut:progress', (data) => dispatch({ type: 'progress', data, at: Date.now() })),
      on('cut:job:done', (data) => {
        dispatch({ type: 'done', data });
        const { title, body } = osNotification(parseFinishedJob(data), (k, v) => translate(localeRef.current, k, v));
        void notify(title, body);
      }),
      on('cut:job:cancelled', (data) => dispatch({ type: 'cancelled', data })),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, []);

  const seed = useCallback((job: ActiveCutJob) => dispatch({ type: 'seed', job }), []);

  // A reload or a second window shows the render jobs already running at their last progress.
  useEffect(() => {
    let alive = true;
    runningJobsAtStart()
      .then((jobs) => {
        if (!alive) return;
        for (const j of jobs?.cutJobs ?? []) {
          const { jobId, historyRecordId, platform, current, total, stage } = j;
          seed({ jobId, historyRecordId, platform, current, total, stage, percent: j.percent ?? null, timeLeftMs: j.timeLeftMs ?? null, timeLeftAt: Date.now(), ranges: parseRanges(j.ranges) });
        }
      })
      // Without the list, renders started elsewhere show no progress here; their events still end them.
      .catch((err: unknown) => logFailure('list running renders', err));
    return () => {
      alive = false;
    };
  }, [seed]);
  const cancel = useCallback(async (jobId: string) => {
    try {
      await CancelCutJob(jobId);
    } catch {
      // the job may have ended already
    }
  }, []);
  const dismiss = useCallback((jobId: string) => dispatch({ type: 'dismiss', jobId }), []);

  const value = useMemo(() => ({ ...state, seed, cancel, dismiss }), [state, seed, cancel, dismiss]);
  return <CutJobsContext.Provider value={value}>{children}</CutJobsContext.Provider>;
}

export function useCutJobs(): CutJobsValue {
  const ctx = useContext(CutJobsContext);
  if (!ctx) throw new Error('useCutJobs outside CutJobsProvider');
  return ctx;
}
