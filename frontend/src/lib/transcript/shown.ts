// The transcript the workspace shows, taken from the stored record the workspace loaded.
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

/** The shown transcript of a record, or null when the record has no transcription or source. */
export function toShown(detail: HistoryDetailView | null): ShownTranscript | null {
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
