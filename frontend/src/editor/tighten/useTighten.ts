// The editor's Tighten preview: asks for a proposal whenever the choices, the range or the cut's
// removals change (after a short pause), and drops answers to older requests.
import { useEffect, useReducer, useRef } from 'react';
import { ProposeRemovals } from '@/bridge';
import type { Removal } from '@/lib/cutEditorState';
import { errorText } from '@/lib/errors';
import { initialTightenState, tightenReducer, type TightenChoices } from '@/lib/tighten';

const PREVIEW_DELAY_MS = 250;

export function useTighten(input: { historyId: string; startMs: number; endMs: number; removals: readonly Removal[] }) {
  const [state, dispatch] = useReducer(tightenReducer, undefined, () => initialTightenState());
  const sequence = useRef(0);
  const { historyId, startMs, endMs, removals } = input;
  const { pace, fillers, repeats } = state.choices;
  const existing = removals.map((r) => ({ startMs: Math.round(r.startMs), endMs: Math.round(r.endMs) }));
  const existingKey = JSON.stringify(existing);

  useEffect(() => {
    if (!historyId || endMs <= startMs) return;
    const timer = setTimeout(() => {
      const request = ++sequence.current;
      dispatch({ type: 'request', request });
      const options = { pace, fillers, repeats, removals: JSON.parse(existingKey) as typeof existing };
      ProposeRemovals(historyId, Math.round(startMs), Math.round(endMs), options).then(
        (proposal) => dispatch({ type: 'answer', request, proposal }),
        (err) => dispatch({ type: 'fail', request, error: errorText(err) }),
      );
    }, PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [historyId, startMs, endMs, existingKey, pace, fillers, repeats]);

  return {
    state,
    choose: (patch: Partial<TightenChoices>) => dispatch({ type: 'choose', patch }),
    applied: () => dispatch({ type: 'applied' }),
  };
}
