// "Tighten all drafts": one proposal per row, added to each row's editor state, with an undo that
// puts back the states as they were before the run.
import { useCallback, useRef, useState } from 'react';
import { ProposeRemovals } from '@/bridge';
import type { CutEditorState } from '@/lib/cutEditorState';
import { errorText } from '@/lib/errors';
import { summarise, tightenedState, type TightenAllSummary, type TightenChoices } from '@/lib/tighten';
import type { EditorStates } from '@/lib/workspace/editorStates';
import { rowKey, type CutRow } from '@/lib/workspace/rows';

export type TightenDraftsStatus = { kind: 'idle' } | { kind: 'running' } | { kind: 'done'; summary: TightenAllSummary; canUndo: boolean };

export function useTightenDrafts(historyId: string, states: EditorStates<CutEditorState>, newState: (row: CutRow) => CutEditorState) {
  const [status, setStatus] = useState<TightenDraftsStatus>({ kind: 'idle' });
  const before = useRef<Map<string, CutEditorState>>(new Map());

  const run = useCallback(
    async (rows: readonly CutRow[], choices: TightenChoices) => {
      setStatus({ kind: 'running' });
      const saved = new Map<string, CutEditorState>();
      const results: ({ ok: true; savedMs: number } | { ok: false; error: string })[] = [];
      for (const row of rows) {
        const key = rowKey(row);
        const state = states.stateForOpening(key, () => newState(row));
        const removals = state.removals.map((r) => ({ startMs: Math.round(r.startMs), endMs: Math.round(r.endMs) }));
        try {
          const proposal = await ProposeRemovals(historyId, Math.round(row.startMs), Math.round(row.endMs), { ...choices, removals });
          if (proposal.removals.length > 0) {
            saved.set(key, state);
            states.change(key, tightenedState(state, proposal));
          }
          results.push({ ok: true, savedMs: proposal.savedMs });
        } catch (err) {
          results.push({ ok: false, error: errorText(err) });
        }
      }
      states.flush();
      before.current = saved;
      setStatus({ kind: 'done', summary: summarise(results), canUndo: saved.size > 0 });
    },
    [historyId, states, newState],
  );

  const undo = useCallback(() => {
    for (const [key, state] of before.current) states.change(key, state);
    states.flush();
    before.current = new Map();
    setStatus((s) => (s.kind === 'done' ? { ...s, canUndo: false } : s));
  }, [states]);

  return { status, run, undo, reset: () => setStatus({ kind: 'idle' }) };
}
