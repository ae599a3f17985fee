// The transcript the workspace shows, read from the history.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { GetTranscriptionHistory } from '@/bridge';
import type { TimedText } from '@/bridge/types';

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
