import { createContext, useCallback, useContext, useMemo, useReducer, type ReactNode } from 'react';
import { CancelTranscription, TranscribeFile, off, on } from '@/bridge';
import {
  initialTranscriptions,
  transcriptionEventName,
  transcriptionsReducer,
  TRANSCRIPTION_EVENT_SUFFIXES,
  type TranscriptionsState,
} from '@/lib/transcriptions';

interface ActiveTranscriptionsValue extends TranscriptionsState {
  start: (filePath: string) => Promise<string>;
  cancel: (id: string) => Promise<void>;
  dismissFailed: (id: string) => void;
  removeRunning: (id: string) => void;
  consumeFinished: (id: string) => void;
}

const ActiveTranscriptionsContext = createContext<ActiveTranscriptionsValue | null>(null);

export function ActiveTranscriptionsProvider({ children }: { children: ReactNode }) {
  const [state, dispatch] = useReducer(transcriptionsReducer, initialTranscriptions);

  const unsubscribe = useCallback((id: string) => {
    for (const suffix of TRANSCRIPTION_EVENT_SUFFIXES) off(transcriptionEventName(id, suffix));
  }, []);

  const start = useCallback(
    async (filePath: string) => {
      const id = await TranscribeFile(filePath, '');
      dispatch({ type: 'start', id, filePath });
      on(transcriptionEventName(id, 'progress'), (data) => dispatch({ type: 'progress', id, data }));
      on(transcriptionEventName(id, 'segment'), (data) => dispatch({ type: 'segment', id, data }));
      on(transcriptionEventName(id, 'frame'), (data) => dispatch({ type: 'frame', id, data }));
      on(transcriptionEventName(id, 'complete'), (data) => {
        dispatch({ type: 'complete', id, data });
        unsubscribe(id);
      });
      on(transcriptionEventName(id, 'error'), (data) => {
        dispatch({ type: 'error', id, data });
        unsubscribe(id);
      });
      on(transcriptionEventName(id, 'cancelled'), () => {
        dispatch({ type: 'cancelled', id });
        unsubscribe(id);
      });
      return id;
    },
    [unsubscribe],
  );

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
    () => ({ ...state, start, cancel, dismissFailed, removeRunning, consumeFinished }),
    [state, start, cancel, dismissFailed, removeRunning, consumeFinished],
  );
  return <ActiveTranscriptionsContext.Provider value={value}>{children}</ActiveTranscriptionsContext.Provider>;
}

export function useActiveTranscriptions(): ActiveTranscriptionsValue {
  const ctx = useContext(ActiveTranscriptionsContext);
  if (!ctx) throw new Error('useActiveTranscriptions outside ActiveTranscriptionsProvider');
  return ctx;
}
