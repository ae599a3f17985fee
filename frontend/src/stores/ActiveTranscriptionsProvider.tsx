import { createContext, useCallback, useContext, useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react';
import { CancelTranscription, TranscribeFile, on } from '@/bridge';
import { runningJobsAtStart } from '@/lib/runningJobs';
import { initialTranscriptions, transcriptionEventName, transcriptionsReducer, type TranscriptionsState } from '@/lib/transcriptions';
import { logFailure } from '@/lib/failures';

interface ActiveTranscriptionsValue extends TranscriptionsState {
  /** False until the jobs already running in the back end have been adopted. */
  seeded: boolean;
  start: (filePath: string) => Promise<string>;
  cancel: (id: string) => Promise<void>;
  dismissFailed: (id: string) => void;
  removeRunning: (id: string) => void;
  consumeFinished: (id: string) => void;
}

const ActiveTranscriptionsContext = createContext<ActiveTranscriptionsValue | null>(null);

export function ActiveTranscriptionsProvider({ children }: { children: ReactNode }) {
  const [state, dispatch] = useReducer(transcriptionsReducer, initialTranscriptions);

  // Jobs whose events this window follows, with the functions that stop following them; a job
  // is never followed twice.
  const followed = useRef(new Map<string, (() => void)[]>());

  const unsubscribe = useCallback((id: string) => {
    const stops = followed.current.get(id) ?? [];
    followed.current.delete(id);
    for (const stop of stops) stop();
  }, []);

  const subscribe = useCallback(
    (id: string) => {
      followed.current.set(id, [
        on(transcriptionEventName(id, 'progress'), (data) => dispatch({ type: 'progress', id, data })),
        on(transcriptionEventName(id, 'segment'), (data) => dispatch({ type: 'segment', id, data })),
        on(transcriptionEventName(id, 'frame'), (data) => dispatch({ type: 'frame', id, data })),
        on(transcriptionEventName(id, 'complete'), (data) => {
          dispatch({ type: 'complete', id, data });
          unsubscribe(id);
        }),
        on(transcriptionEventName(id, 'error'), (data) => {
          dispatch({ type: 'error', id, data });
          unsubscribe(id);
        }),
        on(transcriptionEventName(id, 'cancelled'), () => {
          dispatch({ type: 'cancelled', id });
          unsubscribe(id);
        }),
      ]);
    },
    [unsubscribe],
  );

  // Stop following every job when the provider goes away.
  useEffect(() => {
    const jobs = followed.current;
    return () => {
      for (const id of [...jobs.keys()]) unsubscribe(id);
    };
  }, [unsubscribe]);

  const start = useCallback(
    async (filePath: string) => {
      const id = await TranscribeFile(filePath, '');
      dispatch({ type: 'start', id, filePath });
      subscribe(id);
      return id;
    },
    [subscribe],
  );

  // A reload or a second window adopts the transcriptions already running, with their progress,
  // live text and frame so far, and follows them from there.
  const [seeded, setSeeded] = useState(false);
  useEffect(() => {
    let alive = true;
    runningJobsAtStart()
      .then((jobs) => {
        if (!alive) return;
        for (const job of jobs?.transcriptions ?? []) {
          if (followed.current.has(job.id)) continue;
          dispatch({ type: 'start', id: job.id, filePath: job.filePath });
          dispatch({ type: 'progress', id: job.id, data: { progress: job.progress } });
          for (const text of job.liveSegments ?? []) dispatch({ type: 'segment', id: job.id, data: { text } });
          if (job.frameBase64) dispatch({ type: 'frame', id: job.id, data: { frameBase64: job.frameBase64 } });
          subscribe(job.id);
        }
      })
      // Without the list, transcriptions started elsewhere are not adopted; new ones still are.
      .catch((err: unknown) => logFailure('list running transcriptions', err))
      .finally(() => alive && setSeeded(true));
    return () => {
      alive = false;
    };
  }, [subscribe]);

  const cancel = useCallback(async (id: string) => {
    try {
      await CancelTranscription(id);
    } catch {
      // already finished: its final event tells the story
    }
  }, []);

  const dismissFailed = useCallback((id: string) => dispatch({ type: 'dismissFailed', id }), []);
  const removeRunning = useCallback((id: string) => dispatch({ type: 'removeRunning', id }), []);
  const consumeFinished = useCallback((id: string) => dispatch({ type: 'consumeFinished', id }), []);

  const value = useMemo(
    () => ({ ...state, seeded, start, cancel, dismissFailed, removeRunning, consumeFinished }),
    [state, seeded, start, cancel, dismissFailed, removeRunning, consumeFinished],
  );
  return <ActiveTranscriptionsContext.Provider value={value}>{children}</ActiveTranscriptionsContext.Provider>;
}

export function useActiveTranscriptions(): ActiveTranscriptionsValue {
  const ctx = useContext(ActiveTranscriptionsContext);
  if (!ctx) throw new Error('useActiveTranscriptions outside ActiveTranscriptionsProvider');
  return ctx;
}
