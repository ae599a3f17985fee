// Whether the full-screen cut editor is open, so that floating notices can keep clear of its side panel.
import { useEffect, useSyncExternalStore } from 'react';

/** The width of the editor's side panel (the inspector), in rem. */
export const INSPECTOR_WIDTH_REM = 19.5;

let openCount = 0;
const listeners = new Set<() => void>();

function emit() {
  for (const l of listeners) l();
}

/** Marks the editor open while the calling component is mounted. */
export function useMarkEditorOpen() {
  useEffect(() => {
    openCount++;
    emit();
    return () => {
      openCount--;
      emit();
    };
  }, []);
}

function subscribe(l: () => void) {
  listeners.add(l);
  return () => listeners.delete(l);
}

export function useEditorOpen(): boolean {
  return useSyncExternalStore(
    subscribe,
    () => openCount > 0,
    () => false,
  );
}
