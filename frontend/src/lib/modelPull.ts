// The embedding-model download shown in the banner, driven by the "ollama:pull:*" events.

export interface ModelPull {
  model: string;
  status: string;
  percent: number;
  downloadedMB: number;
  totalMB: number;
  done: boolean;
  error: string;
}

export const UNKNOWN_ERROR_PT = 'Erro desconhecido';

export type ModelPullAction =
  | { type: 'start'; data: unknown }
  | { type: 'progress'; data: unknown }
  | { type: 'complete' }
  | { type: 'error'; data: unknown }
  | { type: 'clear' };

const rec = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' ? (v as Record<string, unknown>) : {});
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

export function modelPullReducer(state: ModelPull | null, action: ModelPullAction): ModelPull | null {
  switch (action.type) {
    case 'start':
      return { model: String(rec(action.data).model ?? ''), status: '', percent: -1, downloadedMB: 0, totalMB: 0, done: false, error: '' };
    case 'progress': {
      const d = rec(action.data);
      const base = state ?? { model: '', status: '', percent: -1, downloadedMB: 0, totalMB: 0, done: false, error: '' };
      return {
        ...base,
        status: typeof d.status === 'string' ? d.status : base.status,
        percent: num(d.percent, -1),
        downloadedMB: num(d.downloadedMB, 0),
        totalMB: num(d.totalMB, 0),
      };
    }
    case 'complete':
      return state ? { ...state, done: true, percent: 100 } : state;
    case 'error': {
      const msg = rec(action.data).message;
      const error = typeof msg === 'string' && msg.trim() !== '' ? msg : UNKNOWN_ERROR_PT;
      return state ? { ...state, error } : { model: '', status: '', percent: -1, downloadedMB: 0, totalMB: 0, done: false, error };
    }
    case 'clear':
      return null;
  }
}
