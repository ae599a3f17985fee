// The one speech-model download of the back end, shared by every view that shows it. The
// "whisper:model:*" events are subscribed once for the life of the page, so a view that closes
// never unsubscribes another one.
import { useSyncExternalStore } from 'react';
import { on } from '@/bridge';
import { speechDownloadReducer, type SpeechDownload, type SpeechDownloadAction } from '@/lib/speechModels';

let state: SpeechDownload | null = null;
const listeners = new Set<() => void>();
let subscribed = false;

function dispatch(action: SpeechDownloadAction) {
  state = speechDownloadReducer(state, action);
  for (const l of [...listeners]) l();
}

function ensureSubscribed() {
  if (subscribed) return;
  subscribed = true;
  on('whisper:model:start', (data) => dispatch({ type: 'start', data }));
  on('whisper:model:progress', (data) => dispatch({ type: 'progress', data }));
  on('whisper:model:complete', (data) => dispatch({ type: 'complete', data }));
  on('whisper:model:error', (data) => dispatch({ type: 'error', data }));
}

function subscribe(listener: () => void) {
  ensureSubscribed();
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useSpeechDownload(): SpeechDownload | null {
  return useSyncExternalStore(subscribe, () => state);
}

/** Forgets a finished or failed download (the next one starts clean). */
export function clearSpeechDownload() {
  dispatch({ type: 'clear' });
}
