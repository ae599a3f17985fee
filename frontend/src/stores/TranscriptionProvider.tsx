// The transcript the workspace shows, read from the history.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { GetTranscriptionHistory } from '@/bridge';
import type { HistoryDetailView, TimedText } from '@/bridge/types';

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
  /** The stored record's revision, which transcript edits are made against. */
  revision: string;
}

interface TranscriptionValue {
  transcript: ShownTranscript | null;
  hydrateFromHistory: (id: string) => Promise<ShownTranscript | null>;
  /** Shows a record the back end returned (after a transcript edit). */
  showDetail: (detail: HistoryDetailView) => void;
  clear: () => void;
}

const TranscriptionContext = createContext<TranscriptionValue>({
  transcript: null,
  hydrateFromHistory: async () => null,
  showDetail: () => {},
  clear: () => {},
});

function toShown(detail: HistoryDetailView | null): ShownTranscript | null {
  const tr = detail?.transcription;
  if (!detail || !tr || !detail.sourceFilePath) return null;
  return {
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
    revision: detail.revision ?? '',
  };
}

export function TranscriptionProvider({ children }: { children: ReactNode }) {
  const [transcript, setTranscript] = useState<ShownTranscript | null>(null);

  const hydrateFromHistory = useCallback(async (id: string) => {
    const shown = toShown(await GetTranscriptionHistory(id));
    if (!shown) return null;
    setTranscript(shown);
    return shown;
  }, []);
  const showDetail = useCallback((detail: HistoryDetailView) => {
    const shown = toShown(detail);
    if (shown) setTranscript(shown);
  }, []);

  const clear = useCallback(() => setTranscript(null), []);
  const value = useMemo(() => ({ transcript, hydrateFromHistory, showDetail, clear }), [transcript, hydrateFromHistory, showDetail, clear]);
  return <TranscriptionContext.Provider value={value}>{children}</TranscriptionContext.Provider>;
}

export const useTranscription = () => useContext(TranscriptionContext);
