export * from './methods';
export * from './types';
export type * from './events';
export { on, withToken, connectEvents, dispatchLocal, whenEventsOpen } from './transport';

/** Marker in a picker's error text when no native dialog can open (a browser against serve). */
export const DIALOG_UNAVAILABLE = 'BRISKLET_DIALOG_UNAVAILABLE';

export function isDialogUnavailable(err: unknown): boolean {
  const text = err instanceof Error ? err.message : String(err ?? '');
  return text.includes(DIALOG_UNAVAILABLE);
}
