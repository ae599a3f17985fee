// Undo and redo over any document with a pure reducer: each recorded edit is one step named by
// a label; edits sharing a coalescing key join one open step until it is sealed (the end of a
// drag or of a slider movement), so a drag is one step however many moves it took.

/** A snapshot and the name of the step that leads away from it (past) or to it (future). */
export interface HistoryStep<D, L> {
  doc: D;
  label: L;
}

export interface History<D, L> {
  /** Oldest first; the last entry is the state before the latest step. */
  past: HistoryStep<D, L>[];
  present: D;
  /** Nearest first: future[0] is what Redo restores. */
  future: HistoryStep<D, L>[];
  /** Coalescing key of the latest step while it can still take more edits. */
  open: string | null;
}

export type HistoryAction<A> =
  /** A user's edit: a new step, or part of the open step when `coalesce` names it. */
  | { type: 'record'; action: A; coalesce?: string }
  /** A fact the program learned: changes the present only, never a step. */
  | { type: 'learn'; action: A }
  /** A fact true of every snapshot (a file's length): applied to the present and every step. */
  | { type: 'learnEverywhere'; action: A }
  /** Closes the open step: the next edit starts a new one. */
  | { type: 'seal' }
  | { type: 'undo' }
  | { type: 'redo' };

/** Steps kept; older ones are forgotten. */
export const HISTORY_LIMIT = 300;

export function startHistory<D, L>(doc: D): History<D, L> {
  return { past: [], present: doc, future: [], open: null };
}

export interface HistoryRules<D, A, L> {
  /** The document's reducer; returns the same document when an action changes nothing. */
  reduce(doc: D, action: A): D;
  /** The name of the step `action` makes from `before`. */
  label(before: D, action: A): L;
  limit?: number;
}

export function historyReducer<D, A, L>(rules: HistoryRules<D, A, L>) {
  const limit = Math.max(1, rules.limit ?? HISTORY_LIMIT);
  return (h: History<D, L>, a: HistoryAction<A>): History<D, L> => {
    switch (a.type) {
      case 'record': {
        const next = rules.reduce(h.present, a.action);
        if (next === h.present) return h;
        if (a.coalesce !== undefined && a.coalesce === h.open && h.past.length > 0) {
          return { ...h, present: next, future: [] };
        }
        const past = [...h.past, { doc: h.present, label: rules.label(h.present, a.action) }];
        return { past: past.length > limit ? past.slice(past.length - limit) : past, present: next, future: [], open: a.coalesce ?? null };
      }
      case 'learn': {
        const next = rules.reduce(h.present, a.action);
        return next === h.present ? h : { ...h, present: next };
      }
      case 'learnEverywhere': {
        const step = (s: HistoryStep<D, L>) => ({ ...s, doc: rules.reduce(s.doc, a.action) });
        const next = rules.reduce(h.present, a.action);
        return { ...h, past: h.past.map(step), present: next, future: h.future.map(step) };
      }
      case 'seal':
        return h.open === null ? h : { ...h, open: null };
      case 'undo': {
        const last = h.past[h.past.length - 1];
        if (!last) return h.open === null ? h : { ...h, open: null };
        return { past: h.past.slice(0, -1), present: last.doc, future: [{ doc: h.present, label: last.label }, ...h.future], open: null };
      }
      case 'redo': {
        const [first, ...rest] = h.future;
        if (!first) return h.open === null ? h : { ...h, open: null };
        return { past: [...h.past, { doc: h.present, label: first.label }], present: first.doc, future: rest, open: null };
      }
    }
  };
}

/** Names of the steps Undo and Redo would take; null when there is none. */
export function nextSteps<D, L>(h: History<D, L>): { undo: L | null; redo: L | null } {
  return { undo: h.past[h.past.length - 1]?.label ?? null, redo: h.future[0]?.label ?? null };
}

export type HistoryKey = 'undo' | 'redo';

/**
 * Ctrl/Cmd+Z undoes; Ctrl/Cmd+Shift+Z and Ctrl+Y redo. Alt with any of them is something else.
 * `key` is KeyboardEvent.key (layout-aware: the key that types "z").
 */
export function historyKey(e: { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }): HistoryKey | null {
  if (e.altKey || !(e.ctrlKey || e.metaKey)) return null;
  const key = e.key.toLowerCase();
  if (key === 'z') return e.shiftKey ? 'redo' : 'undo';
  if (key === 'y' && e.ctrlKey && !e.shiftKey) return 'redo';
  return null;
}

const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'image', 'radio', 'range', 'reset', 'submit']);

/** Whether keys typed at `el` belong to a text field (which has its own undo and shortcuts). */
export function isTextEntry(el: { tagName?: string; isContentEditable?: boolean; type?: string } | null): boolean {
  if (!el) return false;
  if (el.isContentEditable) return true;
  const tag = (el.tagName ?? '').toUpperCase();
  if (tag === 'TEXTAREA') return true;
  return tag === 'INPUT' && !NON_TEXT_INPUTS.has((el.type ?? 'text').toLowerCase());
}
