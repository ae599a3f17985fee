// Single-key shortcuts of a screen: keys pressed anywhere in the window without Ctrl, Cmd or Alt,
// outside the fields where keys type (text, and the letters that pick an option of a list).
import { useEffect, useRef } from 'react';
import { isTextEntry } from '@/lib/undoHistory';

/** Whether keys pressed at `el` are typing, not shortcuts. */
export function isTypingTarget(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  return isTextEntry(el as HTMLInputElement) || el.tagName === 'SELECT';
}

/**
 * Calls `handler` for every such key while mounted; the latest handler runs, so it may read fresh
 * state. A handler returns true when it took the key, which then does nothing else. A key a
 * focused control already handled (its default prevented) is left alone.
 */
export function useShortcutKeys(handler: (e: KeyboardEvent) => boolean) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.ctrlKey || e.metaKey || e.altKey || isTypingTarget(e.target)) return;
      if (latest.current(e)) e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
