// State of the transcriptions started from this window, driven by their job events.
import type { TranscriptionEventName, TranscriptionEventSuffix } from '@/bridge/events';

export type RunningStatus = 'transcribing' | 'error' | 'cancelled';

export interface RunningTranscription {
  id: string;
  filePath: string;
  progress: number;
  liveSegments: string[];
  status: RunningStatus;
  error: string;
  frameBase64: string;
  /** Window of a long recording being recognised (from 1) and their number; 0 for one window. */
  window: number;
  windowCount: number;
}

export interface FailedTranscription {
  id: string;
  filePath: string;
  error: string;
}

export interface TranscriptionsState {
  running: RunningTranscription[];
  finished: Record<string, string | null>;
  failed: FailedTranscription[];
}

export const LIVE_SEGMENT_LIMIT = 12;
export const UNKNOWN_ERROR = 'unknown error';

export type TranscriptionAction =
  | { type: 'start'; id: string; filePath: string }
  | { type: 'progress'; id: string; data: unknown }
  | { type: 'segment'; id: string; data: unknown }
  | { type: 'frame'; id: string; data: unknown }
  | { type: 'complete'; id: string; data: unknown }
  | { type: 'error'; id: string; data: unknown }
  | { type: 'cancelled'; id: string }
  | { type: 'dismissFailed'; id: string }
  | { type: 'removeRunning'; id: string }
  | { type: 'consumeFinished'; id: string };

export const initialTranscriptions: TranscriptionsState = { running: [], finished: {}, failed: [] };

/** Name of one of a job's events: "transcription:" + id + ":" + suffix. */
export function transcriptionEventName<S extends TranscriptionEventSuffix>(id: string, suffix: S): TranscriptionEventName<S> {
  return `transcription:${id}:${suffix}`;
}

function field(data: unknown, name: string): unknown {
  return data && typeof data === 'object' ? (data as Record<string, unknown>)[name] : undefined;
}

function update(state: TranscriptionsState, id: string, fn: (t: RunningTranscription) => RunningTranscription): TranscriptionsState {
  if (!state.running.some((t) => t.id === id)) return state;
  return { ...state, running: state.running.map((t) => (t.id === id ? fn(t) : t)) };
}

export function transcriptionsReducer(state: TranscriptionsState, action: TranscriptionAction): TranscriptionsState {
  switch (action.type) {
    case 'start': {
      const entry: RunningTranscription = {
        id: action.id, filePath: action.filePath, progress: 0, liveSegments: [], status: 'transcribing', error: '', frameBase64: '', window: 0, windowCount: 0,
      };
      return { ...state, running: [...state.running.filter((t) => t.id !== action.id), entry] };
    }
    case 'progress': {
      const p = Number(field(action.data, 'progress'));
      if (!Number.isFinite(p)) return state;
      const window = Number(field(action.data, 'window'));
      const count = Number(field(action.data, 'windowCount'));
      const windows = Number.isInteger(window) && Number.isInteger(count) && window >= 1 && window <= count ? { window, windowCount: count } : {};
      return update(state, action.id, (t) => ({ ...t, progress: Math.max(0, Math.min(100, p)), ...windows }));
    }
    case 'segment': {
      const text = field(action.data, 'text');
      if (typeof text !== 'string') return state;
      return update(state, action.id, (t) => ({ ...t, liveSegments: [...t.liveSegments, text].slice(-LIVE_SEGMENT_LIMIT) }));
    }
    case 'frame': {
      const frame = field(action.data, 'frameBase64');
      if (typeof frame !== 'string') return state;
      return update(state, action.id, (t) => ({ ...t, frameBase64: frame }));
    }
    case 'complete': {
      const raw = field(action.data, 'historyRecordId');
      const historyId = typeof raw === 'string' && raw.trim() !== '' ? raw.trim() : null;
      // A successful import answers the earlier failures: their bar goes away.
      return {
        ...state,
        running: state.running.filter((t) => t.id !== action.id),
        finished: { ...state.finished, [action.id]: historyId },
        failed: historyId ? [] : state.failed,
      };
    }
    case 'error': {
      const raw = field(action.data, 'error');
      const error = typeof raw === 'string' && raw.trim() !== '' ? raw : UNKNOWN_ERROR;
      const entry = state.running.find((t) => t.id === action.id);
      const next = update(state, action.id, (t) => ({ ...t, status: 'error', error }));
      return {
        ...next,
        failed: [...next.failed.filter((f) => f.id !== action.id), { id: action.id, filePath: entry?.filePath ?? '', error }],
      };
    }
    case 'cancelled':
      return update(state, action.id, (t) => ({ ...t, status: 'cancelled' }));
    case 'dismissFailed':
      return { ...state, failed: state.failed.filter((f) => f.id !== action.id) };
    case 'removeRunning':
      return { ...state, running: state.running.filter((t) => t.id !== action.id) };
    case 'consumeFinished': {
      if (!(action.id in state.finished)) return state;
      const finished = { ...state.finished };
      delete finished[action.id];
      return { ...state, finished };
    }
  }
}
