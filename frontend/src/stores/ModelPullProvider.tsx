// The embedding-model download of the back end, followed through its "ollama:pull:*" events.
import { createContext, useCallback, useContext, useEffect, useMemo, useReducer, useRef, type ReactNode } from 'react';
import { on } from '@/bridge';
import { modelPullReducer, type ModelPull } from '@/lib/modelPull';

interface ModelPullValue {
  pull: ModelPull | null;
  onComplete: (cb: () => void) => void;
  dismiss: () => void;
}

const ModelPullContext = createContext<ModelPullValue>({ pull: null, onComplete: () => {}, dismiss: () => {} });

export function ModelPullProvider({ children }: { children: ReactNode }) {
  const [pull, dispatch] = useReducer(modelPullReducer, null);
  const callbacks = useRef<(() => void)[]>([]);

  useEffect(() => {
    let hideTimer: ReturnType<typeof setTimeout> | undefined;
    const stops = [
      on('ollama:pull:start', (data) => dispatch({ type: 'start', data })),
      on('ollama:pull:progress', (data) => dispatch({ type: 'progress', data })),
      on('ollama:pull:complete', () => {
        dispatch({ type: 'complete' });
        const pending = callbacks.current;
        callbacks.current = [];
        for (const cb of pending) cb();
        clearTimeout(hideTimer);
        hideTimer = setTimeout(() => dispatch({ type: 'clear' }), 3000);
      }),
      on('ollama:pull:error', (data) => dispatch({ type: 'error', data })),
    ];
    return () => {
      clearTimeout(hideTimer);
      for (const stop of stops) stop();
    };
  }, []);

  const onComplete = useCallback((cb: () => void) => {
    callbacks.current.push(cb);
  }, []);
  const dismiss = useCallback(() => dispatch({ type: 'clear' }), []);
  const value = useMemo(() => ({ pull, onComplete, dismiss }), [pull, onComplete, dismiss]);
  return <ModelPullContext.Provider value={value}>{children}</ModelPullContext.Provider>;
}

export const useModelPull = () => useContext(ModelPullContext);
