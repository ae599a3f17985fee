// Named events of the back end and the payload each one carries. Payloads are as sent; the
// stores still read them defensively, since the stream is plain JSON.
import type { CutJobResult, SpeechModelProgress, TranscriptionView } from './types';

export interface CutProgressEvent {
  historyRecordId: string;
  jobId: string;
  platform: string;
  current: number;
  total: number;
  stage: string;
  outputPath: string;
  /** Share of the whole job done, 0 to 100, rising within each encode. */
  percent?: number;
  /** Estimated time left; absent while unknown. */
  timeLeftMs?: number;
}

export interface CutJobDoneEvent {
  jobId: string;
  historyRecordId: string;
  sourceFileName: string;
  results: CutJobResult[] | null;
  anySucceeded: boolean;
  allSucceeded: boolean;
}

export interface CutJobCancelledEvent {
  jobId: string;
  historyRecordId: string;
}

export interface SpeechModelStartEvent {
  model: string;
  /** Published size, rounded; the progress events carry the exact one. */
  totalBytes: number;
}

export interface SpeechModelCompleteEvent {
  model: string;
  path: string;
}

export interface SpeechModelErrorEvent {
  model: string;
  message: string;
  cancelled: boolean;
}

export interface ModelPullStartEvent {
  model: string;
}

export interface ModelPullProgressEvent {
  status: string;
  percent: number;
  downloadedMB: number;
  totalMB: number;
}

export interface ModelPullErrorEvent {
  model: string;
  message: string;
}

/** Progress of a focus proposal, 0..100. */
export interface ReframeProgressEvent {
  historyRecordId: string;
  progress: number;
}

/** Events of one transcription job, named "transcription:<job id>:<suffix>". */
export interface TranscriptionJobEvents {
  /** window and windowCount only while a long recording is recognised in several windows. */
  progress: { progress: number; status: string; window?: number; windowCount?: number };
  segment: { text: string };
  frame: { frameBase64: string };
  complete: TranscriptionView;
  error: { error: string };
  cancelled: null;
}

export type TranscriptionEventSuffix = keyof TranscriptionJobEvents;

export type TranscriptionEventName<S extends TranscriptionEventSuffix = TranscriptionEventSuffix> = `transcription:${string}:${S}`;

type TranscriptionEvents = {
  [S in TranscriptionEventSuffix as TranscriptionEventName<S>]: TranscriptionJobEvents[S];
};

/** Every event name with its payload; events without data carry null. */
export interface BridgeEvents extends TranscriptionEvents {
  'cut:progress': CutProgressEvent;
  'cut:job:done': CutJobDoneEvent;
  'cut:job:cancelled': CutJobCancelledEvent;
  'reframe:progress': ReframeProgressEvent;
  'whisper:model:start': SpeechModelStartEvent;
  'whisper:model:progress': SpeechModelProgress;
  'whisper:model:complete': SpeechModelCompleteEvent;
  'whisper:model:error': SpeechModelErrorEvent;
  'ollama:pull:start': ModelPullStartEvent;
  'ollama:pull:progress': ModelPullProgressEvent;
  'ollama:pull:complete': ModelPullStartEvent;
  'ollama:pull:error': ModelPullErrorEvent;
  /** The program's window is closing: save what is unsaved now. */
  'app:save-before-close': null;
}

export type BridgeEventName = keyof BridgeEvents & string;

export type BridgeEventListener<N extends BridgeEventName> = (data: BridgeEvents[N]) => void;
