// The speech-model download shown in Settings and in the first-run dialog, driven by the
// "whisper:model:*" events, and the texts of its progress line.

export interface SpeechDownload {
  model: string;
  percent: number; // -1 while the size is unknown
  downloadedBytes: number;
  totalBytes: number;
  bytesPerSecond: number;
  secondsLeft: number; // -1 when unknown
  done: boolean;
  path: string;
  error: string;
  cancelled: boolean;
}

export type SpeechDownloadAction =
  | { type: 'start'; data: unknown }
  | { type: 'progress'; data: unknown }
  | { type: 'complete'; data: unknown }
  | { type: 'error'; data: unknown }
  | { type: 'clear' };

const rec = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' ? (v as Record<string, unknown>) : {});
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

function fresh(model: string): SpeechDownload {
  return { model, percent: -1, downloadedBytes: 0, totalBytes: 0, bytesPerSecond: 0, secondsLeft: -1, done: false, path: '', error: '', cancelled: false };
}

export function speechDownloadReducer(state: SpeechDownload | null, action: SpeechDownloadAction): SpeechDownload | null {
  switch (action.type) {
    case 'start':
      return fresh(text(rec(action.data).model));
    case 'progress': {
      const d = rec(action.data);
      const base = state && state.model === text(d.model) ? state : fresh(text(d.model));
      return {
        ...base,
        percent: num(d.percent, -1),
        downloadedBytes: num(d.downloadedBytes, 0),
        totalBytes: num(d.totalBytes, 0),
        bytesPerSecond: num(d.bytesPerSecond, 0),
        secondsLeft: num(d.secondsLeft, -1),
      };
    }
    case 'complete': {
      const d = rec(action.data);
      const base = state ?? fresh(text(d.model));
      return { ...base, done: true, percent: 100, secondsLeft: 0, path: text(d.path) };
    }
    case 'error': {
      const d = rec(action.data);
      const base = state ?? fresh(text(d.model));
      return { ...base, error: text(d.message).trim() || 'unknown error', cancelled: d.cancelled === true };
    }
    case 'clear':
      return null;
  }
}

/** "75 MB", "1.5 GB", "512 kB" (decimal units, as download sizes are published). */
export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return '—';
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(bytes >= 1e10 ? 0 : 1)} GB`;
  if (bytes >= 1e6) return `${Math.round(bytes / 1e6)} MB`;
  if (bytes >= 1e3) return `${Math.round(bytes / 1e3)} kB`;
  return `${Math.round(bytes)} B`;
}

/** "1:05:03", "4:07", "0:09"; "—" when unknown. */
export function formatTimeLeft(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '—';
  const s = Math.ceil(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${sec}` : `${m}:${sec}`;
}

/** What stops a transcription from starting: the program, the model, or nothing. */
export interface SpeechReadiness {
  cliMissing: boolean;
  /** whisper-cli is there but did not answer as expected (it runs, or fails, but is not absent). */
  cliBroken: boolean;
  modelMissing: boolean;
  /** A model file is configured and there, but it is not a speech model. */
  modelInvalid: boolean;
  cliError: string;
  modelError: string;
}

export function speechReadiness(
  speech: { name: string; ok: boolean; error?: string; errorKind?: string }[] | null | undefined,
): SpeechReadiness {
  const cli = speech?.find((d) => d.name === 'whisper-cli');
  const model = speech?.find((d) => d.name === 'whisper-model');
  return {
    // An older back end that does not report them is not second-guessed.
    cliMissing: !!cli && !cli.ok,
    cliBroken: !!cli && !cli.ok && !!cli.errorKind && cli.errorKind !== 'not_installed',
    modelMissing: !!model && !model.ok,
    modelInvalid: !!model && !model.ok && model.errorKind === 'invalid_output',
    cliError: cli?.error ?? '',
    modelError: model?.error ?? '',
  };
}
