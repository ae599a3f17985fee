// "Tighten": the choices, the preview of a proposal and its application as ordinary removals, for
// the cut editor and for all drafts at once.
import type { ProposedRemovalsView, TightenPace } from '@/bridge/types';
import type { CutEditorState, Removal } from '@/lib/cutEditorState';
import { mergeRemovals } from '@/editor/lib/removals';

export interface TightenChoices {
  pace: TightenPace;
  fillers: boolean;
  repeats: boolean;
}

export const TIGHTEN_PACES: readonly TightenPace[] = ['natural', 'fast', 'extra-fast'];
export const DEFAULT_TIGHTEN_CHOICES: TightenChoices = { pace: 'natural', fillers: true, repeats: false };

/** What the control shows; requests are numbered by the caller so an answer to an older one is ignored. */
export type TightenStatus =
  | { kind: 'idle' }
  | { kind: 'loading'; request: number }
  | { kind: 'ready'; proposal: ProposedRemovalsView }
  | { kind: 'error'; error: string };

export interface TightenState {
  choices: TightenChoices;
  status: TightenStatus;
}

export type TightenAction =
  | { type: 'choose'; patch: Partial<TightenChoices> }
  | { type: 'request'; request: number }
  | { type: 'answer'; request: number; proposal: ProposedRemovalsView }
  | { type: 'fail'; request: number; error: string }
  | { type: 'applied' };

export const initialTightenState = (choices: TightenChoices = DEFAULT_TIGHTEN_CHOICES): TightenState => ({
  choices,
  status: { kind: 'idle' },
});

export function tightenReducer(state: TightenState, action: TightenAction): TightenState {
  switch (action.type) {
    case 'choose':
      return { ...state, choices: { ...state.choices, ...action.patch }, status: { kind: 'idle' } };
    case 'request':
      return { ...state, status: { kind: 'loading', request: action.request } };
    case 'answer':
      if (state.status.kind !== 'loading' || state.status.request !== action.request) return state;
      return { ...state, status: { kind: 'ready', proposal: action.proposal } };
    case 'fail':
      if (state.status.kind !== 'loading' || state.status.request !== action.request) return state;
      return { ...state, status: { kind: 'error', error: action.error } };
    case 'applied':
      return { ...state, status: { kind: 'idle' } };
  }
}

/** The cut's removals with the proposal added, each new span labelled with its reason. */
export function withProposal(current: readonly Removal[], proposal: ProposedRemovalsView): Removal[] {
  const added = proposal.removals
    .filter((r) => Number.isFinite(r.startMs) && Number.isFinite(r.endMs) && r.endMs > r.startMs)
    .map((r): Removal => ({ startMs: r.startMs, endMs: r.endMs, reason: r.reason }));
  return mergeRemovals([...current, ...added]);
}

/** An editor state tightened by a proposal; the rest of the state is kept as it is. */
export function tightenedState(state: CutEditorState, proposal: ProposedRemovalsView): CutEditorState {
  return { ...state, removals: withProposal(state.removals, proposal) };
}

/** Seconds with one decimal: 3240 -> "3.2". */
export function savedSeconds(ms: number): string {
  return (Math.max(0, Number.isFinite(ms) ? ms : 0) / 1000).toFixed(1);
}

/** Outcome of "Tighten all drafts": tightened rows, rows that failed, and the time saved. */
export interface TightenAllSummary {
  tightened: number;
  failed: number;
  savedMs: number;
  firstError: string;
}

export function summarise(results: readonly ({ ok: true; savedMs: number } | { ok: false; error: string })[]): TightenAllSummary {
  const out: TightenAllSummary = { tightened: 0, failed: 0, savedMs: 0, firstError: '' };
  for (const r of results) {
    if (r.ok) {
      out.tightened += 1;
      out.savedMs += r.savedMs;
    } else {
      out.failed += 1;
      if (!out.firstError) out.firstError = r.error;
    }
  }
  return out;
}
