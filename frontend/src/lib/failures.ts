import { errorCause, errorText } from './errors';

/** A failure shown to the person: what was being done (a dictionary key) and why it failed. */
export interface FailureNotice {
  readonly id: number;
  readonly whatKey: string;
  readonly cause: string;
}

type Listener = (notice: FailureNotice) => void;

const listeners = new Set<Listener>();
let nextId = 1;

/** Logs a failure whose only consequence is a lost convenience (nothing to show the person). */
export function logFailure(what: string, err: unknown): void {
  console.warn(`${what}: ${errorText(err)}`);
}

/** Logs a failure and shows it as a notice with its cause. whatKey names the action in the
 *  dictionaries ("failure.openLink", ...). */
export function reportFailure(whatKey: string, err: unknown): void {
  const cause = errorCause(errorText(err));
  console.error(`${whatKey}: ${cause}`);
  const notice: FailureNotice = { id: nextId++, whatKey, cause };
  for (const listener of listeners) listener(notice);
}

/** Receives every reported failure; returns its own removal. */
export function onFailure(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** The notices on screen: at most `MAX_NOTICES`, newest last; a repeat of one on screen (same
 *  action, same cause) replaces it instead of stacking. */
export const MAX_NOTICES = 3;

export type NoticesAction = { type: 'add'; notice: FailureNotice } | { type: 'dismiss'; id: number };

export function noticesReducer(state: readonly FailureNotice[], action: NoticesAction): readonly FailureNotice[] {
  switch (action.type) {
    case 'add': {
      const { notice } = action;
      const others = state.filter((n) => n.whatKey !== notice.whatKey || n.cause !== notice.cause);
      return [...others, notice].slice(-MAX_NOTICES);
    }
    case 'dismiss':
      return state.filter((n) => n.id !== action.id);
  }
}

/** A rejection handler that logs the failure and answers `value` in its place, for views that
 *  show what they could read and an empty state for the rest. */
export function loggedFallback<T>(what: string, value: T): (err: unknown) => T {
  return (err) => {
    logFailure(what, err);
    return value;
  };
}
