// Smaller application-wide stores: sidebar layout, version and update, model download, shown transcript.
import { createContext, useCallback, useContext, useEffect, useMemo, useReducer, useRef, useState, type ReactNode } from 'react';
import { CheckForUpdate, GetAppVersion, GetTranscriptionHistory, OpenUpdateDownload, on } from '@/bridge';
import type { TimedText, UpdateInfo } from '@/bridge/types';
import { modelPullReducer, type ModelPull } from '@/lib/modelPull';

/* Sidebar */

const SidebarContext = createContext<{ collapsed: boolean; setCollapsed: (v: boolean) => void }>({ collapsed: false, setCollapsed: () => {} });

export function SidebarLayoutProvider({ children }: { children: ReactNode }) {
  const [collapsed, setCollapsed] = useState(false);
  const value = useMemo(() => ({ collapsed, setCollapsed }), [collapsed]);
  return <SidebarContext.Provider value={value}>{children}</SidebarContext.Provider>;
}

export const useSidebarLayout = () => useContext(SidebarContext);

/* Version and update */

interface UpdateValue {
  version: string;
  update: UpdateInfo | null;
  openDownload: () => void;
}

const UpdateContext = createContext<UpdateValue>({ version: '…', update: null, openDownload: () => {} });

export function UpdateProvider({ children }: { children: ReactNode }) {
  const [version, setVersion] = useState('…');
  const [update, setUpdate] = useState<UpdateInfo | null>(null);

  useEffect(() => {
    GetAppVersion().then((v) => v && setVersion(v), () => {});
    CheckForUpdate().then((u) => setUpdate(u?.hasUpdate ? u : null), () => {});
  }, []);

  const openDownload = useCallback(() => {
    if (update?.downloadUrl) OpenUpdateDownload(update.downloadUrl).catch(() => {});
  }, [update]);

  const value = useMemo(() => ({ version, update, openDownload }), [version, update, openDownload]);
  return <UpdateContext.Provider value={value}>{children}</UpdateContext.Provider>;
}

export const useUpdate = () => useContext(UpdateContext);

/* Model download */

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

/* Transcript shown by the workspace */

export interface ShownTranscript {
  fullText: string;
  words: TimedText[];
  phrases: TimedText[];
  segments: TimedText[];
  language: string;
  detectedLanguage: string;
  durationMs: number;
  historyId: string;
  sourcePath: string;
  createdAt: string;
}

interface TranscriptionValue {
  transcript: ShownTranscript | null;
  hydrateFromHistory: (id: string) => Promise<ShownTranscript | null>;
  clear: () => void;
}

const TranscriptionContext = createContext<TranscriptionValue>({ transcript: null, hydrateFromHistory: async () => null, clear: () => {} });

export function TranscriptionProvider({ children }: { children: ReactNode }) {
  const [transcript, setTranscript] = useState<ShownTranscript | null>(null);

  const hydrateFromHistory = useCallback(async (id: string) => {
    const detail = await GetTranscriptionHistory(id);
    const tr = detail?.transcription;
    if (!tr || !detail.sourceFilePath) return null;
    const shown: ShownTranscript = {
      fullText: tr.fullText ?? '',
      words: tr.words ?? [],
      phrases: tr.phrases ?? [],
      segments: tr.segments ?? [],
      language: tr.language ?? '',
      detectedLanguage: tr.detectedLanguage ?? '',
      durationMs: tr.durationMs ?? 0,
      historyId: detail.id,
      sourcePath: detail.sourceFilePath,
      createdAt: detail.createdAt,
    };
    setTranscript(shown);
    return shown;
  }, []);

  const clear = useCallback(() => setTranscript(null), []);
  const value = useMemo(() => ({ transcript, hydrateFromHistory, clear }), [transcript, hydrateFromHistory, clear]);
  return <TranscriptionContext.Provider value={value}>{children}</TranscriptionContext.Provider>;
}

export const useTranscription = () => useContext(TranscriptionContext);
