// The editor's document with its undo history: one reducer, the keys that undo and redo, and the
// sealing of coalesced steps when a press ends or a field is left.
import { useCallback, useEffect, useMemo, useReducer } from 'react';
import { reduceEditorDocument, stepOf, type EditorAction, type EditorDocument, type EditorEdit, type EditorFact, type StepKind } from '@/lib/editorDocument';
import { historyKey, historyReducer, isTextEntry, nextSteps, startHistory, type History } from '@/lib/undoHistory';

const reduceHistory = historyReducer<EditorDocument, EditorAction, StepKind>({
  reduce: reduceEditorDocument,
  label: (before, action) => stepOf(before, action as EditorEdit),
});

export interface EditorHistory {
  doc: EditorDocument;
  /** Records an edit; edits with the same `coalesce` key join one step until the press ends. */
  edit(e: EditorEdit, coalesce?: string): void;
  /** A fact about the present document (fetched caption blocks). */
  learn(f: EditorFact): void;
  /** A fact about every snapshot (a probed file length). */
  learnEverywhere(f: EditorFact): void;
  undo(): void;
  redo(): void;
  undoStep: StepKind | null;
  redoStep: StepKind | null;
}

export function useEditorHistory(open: () => EditorDocument): EditorHistory {
  const [history, dispatch] = useReducer(reduceHistory, undefined, (): History<EditorDocument, StepKind> => startHistory(open()));

  // While a drag or slider is making a step, a press ending anywhere or focus leaving a field
  // closes it. Presses are caught before the page's handlers, which may stop them; focus after
  // them, so that a field's commit on leaving still joins its step. Listening only then keeps
  // every other press from dispatching (a reducer dispatch always renders the editor once).
  const stepOpen = history.open !== null;
  useEffect(() => {
    if (!stepOpen) return;
    const seal = () => dispatch({ type: 'seal' });
    window.addEventListener('pointerup', seal, true);
    window.addEventListener('pointercancel', seal, true);
    window.addEventListener('focusout', seal);
    return () => {
      window.removeEventListener('pointerup', seal, true);
      window.removeEventListener('pointercancel', seal, true);
      window.removeEventListener('focusout', seal);
    };
  }, [stepOpen]);

  // Ctrl/Cmd+Z, Ctrl/Cmd+Shift+Z and Ctrl+Y, except where a text field has its own undo.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const which = historyKey(e);
      if (!which || isTextEntry(e.target as HTMLInputElement | null)) return;
      e.preventDefault();
      dispatch({ type: which });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const edit = useCallback((e: EditorEdit, coalesce?: string) => dispatch({ type: 'record', action: e, coalesce }), []);
  const learn = useCallback((f: EditorFact) => dispatch({ type: 'learn', action: f }), []);
  const learnEverywhere = useCallback((f: EditorFact) => dispatch({ type: 'learnEverywhere', action: f }), []);
  const undo = useCallback(() => dispatch({ type: 'undo' }), []);
  const redo = useCallback(() => dispatch({ type: 'redo' }), []);
  const steps = nextSteps(history);

  return useMemo(
    () => ({ doc: history.present, edit, learn, learnEverywhere, undo, redo, undoStep: steps.undo, redoStep: steps.redo }),
    [history.present, edit, learn, learnEverywhere, undo, redo, steps.undo, steps.redo],
  );
}
